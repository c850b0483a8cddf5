// Error diffusion in linear light over a choice of palette colours per line: the start of the
// refinement, within each line's nine register colours, part of the error carried to the next
// line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"

namespace gtia::eye {

struct DiffusionRule {
  // Shares of a pixel's error, out of their sum: to the next pixel along the line, and
  // below-behind, below and below-ahead on the next line. Lines run in alternate directions
  // (serpentine).
  std::array<int32_t, 4> kernel = {4, 2, 8, 2};
  int32_t nextLineShare = 16;  // the part, in 1/16, of the shares below that is carried
};

// Line L may take the colours choices[L * lineStride .. L * lineStride + choicesPerLine - 1]
// (palette indices; lineStride 0 gives every line the same). Each pixel takes the colour nearest
// in linear light to what it wants (its own light and the error it has been sent). Returns, for
// every pixel row by row, the position of its colour in its line's choices; ties go to the first.
std::vector<uint8_t> DiffuseWithinChoices(const RgbPicture& picture, const Palette& palette,
                                          std::span<const uint8_t> choices, int choicesPerLine, size_t lineStride,
                                          const DiffusionRule& rule);

}  // namespace gtia::eye
