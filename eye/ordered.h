// Ordered dithering within each line's nine colours: every pixel is shown as a fixed pattern of
// the two colours whose mix in linear light comes nearest to it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"

namespace gtia::eye {

// lineColours holds 9 palette indices per line; returns a register number 0..8 per pixel.
std::vector<uint8_t> OrderedWithinLines(const RgbPicture& picture, const Palette& palette,
                                        std::span<const uint8_t> lineColours);

}  // namespace gtia::eye
