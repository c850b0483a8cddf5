#include "preview/picture_window.h"

#include <SDL.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "preview/sdl_video.h"

namespace gtia {
namespace {

// The window's first size: the picture's own, or the largest of its shape within 90% of the
// display's usable area.
SDL_Point FirstWindowSize(const SdlFunctions& sdl, int width, int height) {
  SDL_Rect usable{};
  if (sdl.GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return {width, height};
  const double fit = std::min({1.0, 0.9 * usable.w / width, 0.9 * usable.h / height});
  return {std::max(1, static_cast<int>(width * fit)), std::max(1, static_cast<int>(height * fit))};
}

// The C library's character type is UTF-8 while the object lives. SDL gives the window its title
// in the property that window managers read as UTF-8 (_NET_WM_NAME), and in the old one
// (WM_NAME) in the right encoding, only then; in the "C" locale a program starts in, a title
// such as "kite \u2014 gtia9" would reach the title bar garbled.
class Utf8Characters {
 public:
  Utf8Characters() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr) return;
    previous_ = current;
    changed_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  }
  ~Utf8Characters() {
    if (changed_) std::setlocale(LC_CTYPE, previous_.c_str());
  }
  Utf8Characters(const Utf8Characters&) = delete;
  Utf8Characters& operator=(const Utf8Characters&) = delete;

 private:
  std::string previous_;
  bool changed_ = false;
};

Error CannotOpen(const SdlFunctions& sdl) { return Fail(std::string("no window can be opened: ") + sdl.GetError()); }

}  // namespace

Result<std::unique_ptr<PictureWindow>> PictureWindow::Open(const std::string& title, const RgbPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgb.size() / 3 / static_cast<size_t>(picture.width) < static_cast<size_t>(picture.height)) {
    return Fail("no window can be opened: the picture is empty");
  }
  const auto started = StartVideo();
  if (!started) return started.error();
  const SdlFunctions& sdl = **started;
  const SDL_Point size = FirstWindowSize(sdl, picture.width, picture.height);
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  {
    // The renderer may make the window again (for OpenGL), and with it the title.
    const Utf8Characters utf8;
    window = sdl.CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) return CannotOpen(sdl);
    // Any renderer: SDL falls back to drawing in software when the display has no acceleration.
    renderer = sdl.CreateRenderer(window, -1, 0);
  }
  // The logical size keeps the picture's shape at any window size and letterboxes the rest.
  SDL_Texture* texture = nullptr;
  if (renderer != nullptr && sdl.RenderSetLogicalSize(renderer, picture.width, picture.height) == 0) {
    texture = sdl.CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, picture.width,
                                picture.height);
  }
  if (texture == nullptr || sdl.SetTextureScaleMode(texture, SDL_ScaleModeNearest) != 0 ||
      sdl.UpdateTexture(texture, nullptr, picture.rgb.data(), 3 * picture.width) != 0) {
    const Error error = CannotOpen(sdl);
    if (texture != nullptr) sdl.DestroyTexture(texture);
    if (renderer != nullptr) sdl.DestroyRenderer(renderer);
    sdl.DestroyWindow(window);
    return error;
  }
  std::unique_ptr<PictureWindow> opened(new PictureWindow(sdl, window, renderer, texture));
  sdl.ShowWindow(window);
  opened->Present();
  return opened;
}

// The window goes; SDL itself stays set up until the process ends, as with morrit's window: its
// shutdown would unload the X11 and D-Bus libraries, whose leftovers LeakSanitizer would then
// report as leaks of no known origin.
PictureWindow::~PictureWindow() {
  sdl_.DestroyTexture(texture_);
  sdl_.DestroyRenderer(renderer_);
  sdl_.DestroyWindow(window_);
  sdl_.PumpEvents();  // lets the display see the window go now, not at the process end
}

void PictureWindow::WaitForClose() {
  for (;;) {
    SDL_Event event;
    // An error of the event queue leaves nothing to wait for.
    if (sdl_.WaitEvent(&event) == 0) return;
    bool redraw = false;
    do {
      if (EndsKeyWait(event)) return;
      redraw = redraw || NeedsRedraw(event);
    } while (sdl_.PollEvent(&event) != 0);
    if (redraw) Present();
  }
}

void PictureWindow::Present() {
  sdl_.SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_.RenderClear(renderer_);
  sdl_.RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl_.RenderPresent(renderer_);
}

}  // namespace gtia
