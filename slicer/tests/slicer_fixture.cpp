/*
 * Builds small inputs for slicer tests: picture bytes, a palette whose colours lie far apart, and
 * colour lists converted to and from plain pairs that are easy to compare.
 */
#include "slicer/tests/slicer_fixture.h"

#include <algorithm>

namespace gtia::testing {

Bytes MakeIndexedPicture(int16_t width, int16_t height, const Bytes& pixels) {
  Bytes bytes(4 + pixels.size());
  // Both sizes are stored low byte first: a width of 300 becomes 44, 1.
  bytes[0] = static_cast<uint8_t>(width & 0xFF);
  bytes[1] = static_cast<uint8_t>((width >> 8) & 0xFF);
  bytes[2] = static_cast<uint8_t>(height & 0xFF);
  bytes[3] = static_cast<uint8_t>((height >> 8) & 0xFF);
  std::copy(pixels.begin(), pixels.end(), bytes.begin() + 4);
  return bytes;
}

Bytes MakeIndexedPicture(int16_t width, int16_t height, const std::function<uint8_t(int, int)>& index) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(index(x, y));
  }
  return MakeIndexedPicture(width, height, pixels);
}

Palette FarApartPalette() {
  Palette palette;
  // Components 0, 40, ..., 240 (7 levels) cover 343 colours; take 128 of them spread out.
  for (int i = 0; i < PaletteSize; ++i) {
    // 83 shares no factor with 343, so the 128 codes all differ. Their base-7 digits pick the
    // components: i = 5 gives code 72, digits 2, 3, 1, and so 80, 120, 40.
    const int code = (i * 83) % 343;
    palette.entries[static_cast<size_t>(i)] = Colour{static_cast<int16_t>((code % 7) * 40),
                                                     static_cast<int16_t>((code / 7 % 7) * 40),
                                                     static_cast<int16_t>((code / 49) * 40)};
  }
  return palette;
}

// Holds at most PaletteSize pairs, kept in the order given without sorting.
ColourList MakeList(const std::vector<std::pair<int16_t, int16_t>>& entries) {
  ColourList list;
  for (const auto& [colour, count] : entries) {
    list.colours[static_cast<size_t>(list.length)] = colour;
    list.counts[static_cast<size_t>(list.length)] = count;
    ++list.length;
  }
  return list;
}

std::vector<std::pair<int16_t, int16_t>> Entries(const ColourList& list) {
  std::vector<std::pair<int16_t, int16_t>> entries;
  // Stops at the list's length, so leftovers behind it never reach a comparison.
  for (int i = 0; i < list.length; ++i) {
    entries.emplace_back(list.colours[static_cast<size_t>(i)], list.counts[static_cast<size_t>(i)]);
  }
  return entries;
}

}  // namespace gtia::testing
