// Pictures and palettes for the slicer's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>
#include <vector>

#include "colour/palette.h"
#include "tests/support/test_support.h"

#include "slicer/census_merge.h"

namespace gtia::testing {

// bc128.bin: the 4-byte header, then `pixels` as they are (fewer or more than width x height).
Bytes MakeIndexedPicture(int16_t width, int16_t height, const Bytes& pixels);
// A full picture whose pixel (x, y) is `index(x, y)`.
Bytes MakeIndexedPicture(int16_t width, int16_t height, const std::function<uint8_t(int x, int y)>& index);

// A palette of 128 distinct colours on a grid of step 40, no two closer than 40 x 40, so that
// nothing merges below a threshold of 1600.
Palette FarApartPalette();

// A list of colours and their pixel counts, from (colour, count) pairs, and back.
ColourList MakeList(const std::vector<std::pair<int16_t, int16_t>>& entries);
std::vector<std::pair<int16_t, int16_t>> Entries(const ColourList& list);

}  // namespace gtia::testing
