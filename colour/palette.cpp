/*
 * Finds the nearest entry by measuring the colour against each one in index order.
 */
#include "colour/palette.h"

namespace gtia {

int32_t SquaredDistance(const Colour& a, const Colour& b) {
  const int32_t blue = a.blue - b.blue, green = a.green - b.green, red = a.red - b.red;
  return blue * blue + green * green + red * red;
}

int NearestPaletteEntry(const Palette& palette, const Colour& colour) {
  // Above 3 * 255 * 255 = 195075, the largest distance between 0..255 colours, so entry 0 replaces
  // it.
  int32_t bestDistance = 200000;
  int bestIndex = 0;
  for (int i = 0; i < PaletteSize; ++i) {
    const int32_t distance = SquaredDistance(palette.entries[static_cast<size_t>(i)], colour);
    if (distance < bestDistance) {
      bestDistance = distance;
      bestIndex = i;
    }
  }
  return bestIndex;
}

}  // namespace gtia
