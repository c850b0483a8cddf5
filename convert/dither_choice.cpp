/*
 * Counts how many pixels of a fitted picture match their neighbours and how many distinct colours
 * it holds, then judges from those counts whether it is artwork. FlatnessOf compares neighbours in
 * one pass and keeps each result at the left or upper pixel of the pair; a second pass combines
 * the results around each pixel. LooksFlat reads nothing but the counts, so it can be asked
 * without the picture.
 */
#include "convert/dither_choice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace gtia {

namespace {

// How two pixels compare: bit 0 the same colour, bit 1 within 3 levels in every component.
uint8_t Likeness(const uint8_t* a, const uint8_t* b) {
  bool same = true, close = true;
  for (size_t c = 0; c < 3; ++c) {
    const int difference = std::abs(int{a[c]} - int{b[c]});
    same = same && difference == 0;
    close = close && difference <= 3;
  }
  return static_cast<uint8_t>((same ? 1 : 0) | (close ? 2 : 0));
}

// The number of distinct 24-bit keys, sorted in two passes of 12 bits.
size_t DistinctKeys(std::vector<uint32_t>& keys) {
  // The low 12 bits must be sorted first: the second pass is stable, so keys with equal high
  // halves keep the order of their low halves. The caller's keys are left reordered.
  std::vector<uint32_t> sorted(keys.size());
  for (const int shift : {0, 12}) {
    std::vector<uint32_t> starts(size_t{1} << 12, 0);
    for (const uint32_t key : keys) ++starts[(key >> shift) & 0xFFF];
    uint32_t at = 0;
    // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2, and `at` ends at 5.
    for (uint32_t& start : starts) at += std::exchange(start, at);
    for (const uint32_t key : keys) sorted[starts[(key >> shift) & 0xFFF]++] = key;
    keys.swap(sorted);
  }
  return static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

}  // namespace

Flatness FlatnessOf(const RgbPicture& fitted) {
  if (fitted.width <= 0 || fitted.height <= 0) return {};
  const auto width = static_cast<size_t>(fitted.width), height = static_cast<size_t>(fitted.height);
  if (fitted.rgb.size() / 3 / width < height) return {};
  Flatness flatness;
  flatness.pixels = width * height;
  std::vector<uint32_t> colours(flatness.pixels);
  for (size_t i = 0; i < flatness.pixels; ++i) {
    const uint8_t* p = &fitted.rgb[3 * i];
    colours[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  // Each pair of neighbours is compared once: with the pixel to its right, and below.
  std::vector<uint8_t> right(flatness.pixels, 3), below(flatness.pixels, 3);
  // The last column of `right` and the last row of `below` keep their initial 3, so a neighbour
  // that does not exist counts as alike.
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = &fitted.rgb[3 * y * width];
    for (size_t x = 0; x + 1 < width; ++x) right[y * width + x] = Likeness(row + 3 * x, row + 3 * x + 3);
    if (y + 1 == height) continue;
    for (size_t x = 0; x < width; ++x) below[y * width + x] = Likeness(row + 3 * x, row + 3 * (x + width));
  }
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t at = y * width + x;
      // The comparisons with the left and upper pixels were stored at those pixels. The AND keeps
      // a bit only when every neighbour has it.
      const uint8_t all = static_cast<uint8_t>(right[at] & below[at] & (x > 0 ? right[at - 1] : 3) &
                                               (y > 0 ? below[at - width] : 3));
      flatness.flat += all & 1;
      flatness.nearlyFlat += all >> 1;
    }
  }
  flatness.colours = DistinctKeys(colours);
  return flatness;
}

bool LooksFlat(const Flatness& flatness) {
  // At 80 x 192, 15360 pixels, this lets through at most 1920 colours.
  if (flatness.pixels == 0 || 8 * flatness.colours > flatness.pixels) return false;
  return flatness.colours <= MaxArtworkColours || 2 * flatness.flat >= flatness.pixels ||
         10 * flatness.nearlyFlat >= 9 * flatness.pixels;
}

bool LooksFlat(const RgbPicture& fitted) { return LooksFlat(FlatnessOf(fitted)); }

}  // namespace gtia
