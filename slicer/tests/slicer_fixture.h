// Pictures and palettes for the slicer's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "colour/palette.h"
#include "tests/support/test_support.h"

namespace gtia::testing {

// bc128.bin: the 4-byte header, then `pixels` as they are (fewer or more than width x height).
Bytes MakeIndexedPicture(int16_t width, int16_t height, const Bytes& pixels);
// A full picture whose pixel (x, y) is `index(x, y)`.
Bytes MakeIndexedPicture(int16_t width, int16_t height, const std::function<uint8_t(int x, int y)>& index);

// A palette of 128 distinct colours on a grid of step 40, no two closer than 40 x 40, so that
// nothing merges below a threshold of 1600.
Palette FarApartPalette();

}  // namespace gtia::testing
