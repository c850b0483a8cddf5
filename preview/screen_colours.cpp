/*
 * Converts the whole screen to 8-bit colour components, widening the 256 table entries once
 * instead of once for each of the 64000 pixels.
 */
#include "preview/screen_colours.h"

namespace gtia {

void ShowPixels(const Screen& screen, std::span<uint8_t, ShownPixelBytes> rgb) {
  std::array<Rgb, 256> shown{};
  for (size_t entry = 0; entry < shown.size(); ++entry) shown[entry] = WidenColour(screen.colourTable[entry]);
  size_t at = 0;
  for (const uint8_t pixel : screen.pixels) {
    // A pixel is one byte, so it cannot index past the 256 entries.
    const Rgb& colour = shown[pixel];
    rgb[at++] = colour.red;
    rgb[at++] = colour.green;
    rgb[at++] = colour.blue;
  }
}

std::vector<uint8_t> ShownPixels(const Screen& screen) {
  std::vector<uint8_t> rgb(ShownPixelBytes);
  ShowPixels(screen, std::span<uint8_t, ShownPixelBytes>(rgb.data(), ShownPixelBytes));
  return rgb;
}

}  // namespace gtia
