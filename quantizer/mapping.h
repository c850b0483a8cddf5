// Mapping a fitted picture onto the 128 palette colours.
//
// Without dithering (None, and Default) every pixel takes its nearest palette entry, with the
// quantizer's search and tie rule (the lowest index among the nearest), so the result is the
// quantizer's own.
//   Diffuse  Floyd-Steinberg error diffusion, left to right on every line: each pixel's error
//            goes 7/16 to the right, 3/16, 5/16 and 1/16 to the line below;
//   Ordered  an 8 x 8 Bayer threshold added before the search, up to half a luminance step
//            (16 of 255) either way.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/nearest_colour.h"
#include "colour/dither.h"
#include "common/rgb_picture.h"

namespace gtia {

// One palette index per pixel, row by row. `nearest` is built from `palette`.
std::vector<uint8_t> MapToPalette(const RgbPicture& picture, const Palette& palette,
                                  NearestColourCache& nearest, Dither dither);

}  // namespace gtia
