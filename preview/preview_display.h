// The slicer's preview: a 320 x 200 screen of one byte per pixel shown through a 256-entry
// colour table of 6-bit red, green and blue, the indexed display mode of the PC's VGA.
//
// The screen and colour table live here, in memory, so that tests can look at them. A face
// (a window, a terminal view, nothing) shows them to a person; the face never changes them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "common/program.h"

namespace gtia {

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;

struct DisplayColour {
  uint8_t red = 0, green = 0, blue = 0;  // 0..63 each
  friend bool operator==(const DisplayColour&, const DisplayColour&) = default;
};

struct Screen {
  std::array<uint8_t, ScreenWidth * ScreenHeight> pixels{};  // pixel (x, y) at y * 320 + x
  std::array<DisplayColour, 256> colourTable{};
};

// How the screen reaches a person. Each call is a notification; the screen is read-only here.
class PreviewFace {
 public:
  virtual ~PreviewFace() = default;
  virtual void Opened(const Screen&) {}
  virtual void ColourChanged(const Screen&, int /*entry*/) {}
  virtual void LineDrawn(const Screen&, int /*row*/) {}
  // Waits for a key press (in the face or on the program's key input). Returns false when the
  // key input ended without a key.
  virtual bool WaitForKey(Program& program, const Screen& screen);
  // The return to the start-up display mode: the window closes, the terminal is left clean.
  virtual void Closed() noexcept {}
};

// Owns the screen while the preview mode is on; restored (face closed) at every program end.
class PreviewDisplay : public Restorable {
 public:
  explicit PreviewDisplay(std::unique_ptr<PreviewFace> face = nullptr);
  ~PreviewDisplay() override;

  const Screen& GetScreen() const { return screen_; }

  // The platform's side of the display: mode switch, the colour table's two ports, the plot.
  void SetMode(Program& program);  // 320 x 200, all pixels 0, default colour table
  void WriteIndexPort(int value);
  void WriteDataPort(int value);  // red, then green, then blue of the selected entry
  void Plot(int x, int y, int colour);  // ignores points off the screen
  bool WaitForKey(Program& program);
  void Restore() noexcept override;

 private:
  Screen screen_;
  std::unique_ptr<PreviewFace> face_;
  Program* program_ = nullptr;
  bool inPreviewMode_ = false;
  int selectedEntry_ = 0;
  int componentIndex_ = 0;
  // The row being plotted; the face hears of a row once the plot moves on or the key wait
  // begins, so a line is announced once, complete.
  int pendingRow_ = -1;
  void AnnounceRow() noexcept;
};

// The colour table's power-on contents of the indexed mode (entries 128..255 keep them).
std::array<DisplayColour, 256> DefaultColourTable();

// The slicer's preview steps on that display.
//
// Switches to the preview mode; it is left again at every program end.
void EnterPreviewMode(Program& program, PreviewDisplay& display);
// Writes one entry of the colour table through its ports: the index, then red, green, blue.
// The components come in the palette's order, blue, green, red, each 0..63.
void SetDisplayColourEntry(PreviewDisplay& display, int16_t entry, int16_t blue, int16_t green,
                           int16_t red);
// Loads palette entry `index` (components 0..255) as its preview colour, each component / 4.
void LoadPreviewColour(PreviewDisplay& display, int16_t index, int16_t blue, int16_t green,
                       int16_t red);
// Draws line y: picture pixel x as four screen pixels 4x..4x+3 of row y in the palette index
// that its register holds. What falls off the screen is not drawn.
void DrawPreviewLine(PreviewDisplay& display, int16_t y, int16_t width,
                     std::span<const int16_t> outputPixels,
                     std::span<const int16_t, 16> registerColours);
// Waits for a key press, or for the end of the key input, and consumes the key.
void WaitForKey(Program& program, PreviewDisplay& display);

}  // namespace gtia
