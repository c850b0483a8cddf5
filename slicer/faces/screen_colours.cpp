/*
 * Converts a screen's pixels to red, green, blue byte triples in pixel order; all 256 table
 * entries are widened once, so each 8-bit pixel needs only a lookup.
 */
#include "slicer/faces/screen_colours.h"

namespace gtia {

std::vector<uint8_t> ShownPixels(const Screen& screen) {
  std::array<Rgb, 256> shown{};
  for (size_t entry = 0; entry < shown.size(); ++entry) shown[entry] = WidenColour(screen.colourTable[entry]);
  std::vector<uint8_t> rgb(screen.pixels.size() * 3);
  size_t at = 0;
  for (const uint8_t pixel : screen.pixels) {
    const Rgb& colour = shown[pixel];
    rgb[at++] = colour.red;
    rgb[at++] = colour.green;
    rgb[at++] = colour.blue;
  }
  return rgb;
}

}  // namespace gtia
