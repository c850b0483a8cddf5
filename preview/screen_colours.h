// The screen as a person sees it: every pixel through the colour table, with the table's 6-bit
// components widened to the 8 bits of today's displays. The window, the terminal view and the
// PNG screenshot all show these same colours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "preview/half_blocks.h"
#include "preview/preview_display.h"

namespace gtia {

// 0..63 to 0..255, evenly spread: 0 stays 0 and 63 becomes 255. Only the 6 significant bits
// of the component count, as on the colour table's data port.
constexpr uint8_t WidenComponent(uint8_t component) {
  return static_cast<uint8_t>(((component & 63) * 255 + 31) / 63);
}

constexpr Rgb WidenColour(const DisplayColour& colour) {
  return Rgb{WidenComponent(colour.red), WidenComponent(colour.green), WidenComponent(colour.blue)};
}

// The shown colour of screen pixel (x, y), 0 <= x < 320, 0 <= y < 200.
inline Rgb ShownColour(const Screen& screen, int x, int y) {
  const auto at = static_cast<size_t>(y * ScreenWidth + x);
  return WidenColour(screen.colourTable[screen.pixels[at]]);
}

inline constexpr size_t ShownPixelBytes = size_t{ScreenWidth} * ScreenHeight * 3;

// Red, green, blue bytes of every pixel, rows from the top, into `rgb`; allocates nothing, so
// that a face may call it from the display's drawing, which must not throw.
void ShowPixels(const Screen& screen, std::span<uint8_t, ShownPixelBytes> rgb);
std::vector<uint8_t> ShownPixels(const Screen& screen);

}  // namespace gtia
