// Mapping a fitted picture onto the 128 palette colours.
//
// Without dithering every pixel takes its nearest palette entry, with the quantizer's search
// and tie rule (the lowest index among the nearest), so the result is the quantizer's own.
//   floyd    Floyd-Steinberg error diffusion, left to right on every line: each pixel's error
//            goes 7/16 to the right, 3/16, 5/16 and 1/16 to the line below;
//   ordered  an 8 x 8 Bayer threshold added before the search, up to half a luminance step
//            (16 of 255) either way.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/nearest_colour.h"
#include "gtia9/picture_file.h"

namespace gtia9 {

enum class Dither { None, Floyd, Ordered };

// One palette index per pixel, row by row. `nearest` is built from `palette`.
std::vector<uint8_t> MapToPalette(const RgbPicture& picture, const gtia::Palette& palette,
                                  gtia::NearestColourCache& nearest, Dither dither);

}  // namespace gtia9
