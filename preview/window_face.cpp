// The window: a 320 x 200 texture of the shown colours, stretched over a 4:3 area (so each
// screen pixel is 1.2 times as tall as wide, the shape of the 320 x 200 mode on a 4:3 screen) in a window of
// a whole multiple of 320 x 240, letterboxed when the user gives the window another shape.
#include "preview/window_face.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "preview/screen_colours.h"
#include "preview/sdl_video.h"

namespace gtia {
namespace {

constexpr int ShapeWidth = 320, ShapeHeight = 240;  // 4:3
constexpr int LargestScale = 3;
// A line is drawn in microseconds; presenting a frame for each would make the run as slow as
// the display. A new frame at most this often still shows the picture growing.
constexpr uint64_t FrameBudgetMs = 15;
// How long the key wait sleeps on the window before it looks at the terminal again.
constexpr int KeyPollMs = 30;

// The program's key input during the key wait: one key at a time, unechoed, on a terminal;
// restored however the wait ends. Ctrl-C is read as a key too, so that stopping the program
// from the terminal ends the wait the ordinary way and leaves the terminal as it was.
class TerminalKeys {
 public:
  // Started in the background (`morrit &`), touching the terminal would stop the program and
  // freeze its window: the window alone ends the wait then.
  explicit TerminalKeys(int fd) : fd_(fd), watching_(fd >= 0 && !IsBackgroundTerminal(fd)), raw_(fd) {}

  // True when a key has been typed, which is consumed. At the end of the input (a pipe or file
  // that is used up) the window alone ends the wait.
  bool KeyTyped() {
    if (!watching_) return false;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return false;
    // One key may arrive as several bytes (an arrow key's escape sequence): take them all.
    char keys[64];
    const ssize_t got = ::read(fd_, keys, sizeof keys);
    if (got > 0) return true;
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    watching_ = false;
    return false;
  }

 private:
  int fd_;
  bool watching_;
  RawTerminal raw_;
};

class WindowFace : public PreviewFace {
 public:
  WindowFace(const SdlFunctions& sdl, SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture)
      : sdl_(sdl), window_(window), renderer_(renderer), texture_(texture) {}
  ~WindowFace() override { Closed(); }
  WindowFace(const WindowFace&) = delete;
  WindowFace& operator=(const WindowFace&) = delete;

  void Opened(const Screen& screen) override {
    if (window_ == nullptr) return;
    sdl_.ShowWindow(window_);
    Present(screen);
  }
  void ColourChanged(const Screen& screen, int) override { PresentSoon(screen); }
  void LineDrawn(const Screen& screen, int) override { PresentSoon(screen); }

  bool WaitForKey(Program& program, const Screen& screen) override {
    if (window_ == nullptr) return PreviewFace::WaitForKey(program, screen);
    Present(screen);
    TerminalKeys terminal(program.KeyInput());
    for (;;) {
      SDL_Event event;
      bool redraw = false;
      // Keys pressed while the lines were drawn are still queued and end the wait at once.
      for (bool got = sdl_.WaitEventTimeout(&event, KeyPollMs) != 0; got;
           got = sdl_.PollEvent(&event) != 0) {
        if (EndsKeyWait(event)) return true;
        redraw = redraw || NeedsRedraw(event);
      }
      if (redraw) Present(screen);
      if (terminal.KeyTyped()) return true;
    }
  }

  // The window goes; SDL itself stays set up until the process ends, which follows at once.
  // Its shutdown would unload the X11 and D-Bus libraries it loaded, and their own leftovers
  // would then show as leaks of no known origin under LeakSanitizer.
  void Closed() noexcept override {
    if (window_ == nullptr) return;
    sdl_.DestroyTexture(texture_);
    sdl_.DestroyRenderer(renderer_);
    sdl_.DestroyWindow(window_);
    sdl_.PumpEvents();  // lets the display see the window go now, not at the process end
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }

 private:
  void PresentSoon(const Screen& screen) noexcept {
    if (window_ == nullptr) return;
    if (sdl_.GetTicks64() - lastPresent_ >= FrameBudgetMs) Present(screen);
  }

  void Present(const Screen& screen) noexcept {
    // Window events are read (and left queued for the key wait) so the window stays responsive.
    sdl_.PumpEvents();
    ShowPixels(screen, shown_);
    sdl_.UpdateTexture(texture_, nullptr, shown_.data(), ScreenWidth * 3);
    sdl_.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl_.RenderClear(renderer_);
    sdl_.RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl_.RenderPresent(renderer_);
    lastPresent_ = sdl_.GetTicks64();
  }

  const SdlFunctions& sdl_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  std::array<uint8_t, ShownPixelBytes> shown_{};
  uint64_t lastPresent_ = 0;
};

// The largest whole multiple of 320 x 240 that leaves a margin on the display, at most 3.
int WindowScale(const SdlFunctions& sdl) {
  SDL_Rect usable{};
  if (sdl.GetDisplayUsableBounds(0, &usable) != 0) return LargestScale;
  int scale = LargestScale;
  while (scale > 1 && (ShapeWidth * scale * 10 > usable.w * 9 || ShapeHeight * scale * 10 > usable.h * 9)) {
    --scale;
  }
  return scale;
}

}  // namespace

std::unique_ptr<PreviewFace> MakeWindowFace() {
  const auto started = StartVideo();
  if (!started) return nullptr;
  const SdlFunctions& sdl = **started;
  const int scale = WindowScale(sdl);
  SDL_Window* window = sdl.CreateWindow("morrit", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        ShapeWidth * scale, ShapeHeight * scale,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  // Any renderer: SDL falls back to drawing in software when the display has no acceleration.
  SDL_Renderer* renderer = window != nullptr ? sdl.CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = nullptr;
  if (renderer != nullptr && sdl.RenderSetLogicalSize(renderer, ShapeWidth, ShapeHeight) == 0) {
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, ScreenWidth,
                                ScreenHeight);
  }
  if (texture == nullptr) {
    if (renderer != nullptr) sdl.DestroyRenderer(renderer);
    if (window != nullptr) sdl.DestroyWindow(window);
    sdl.Quit();
    return nullptr;
  }
  return std::make_unique<WindowFace>(sdl, window, renderer, texture);
}

}  // namespace gtia
