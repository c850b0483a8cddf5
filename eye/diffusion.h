// Error diffusion in linear light over a choice of palette colours per line: the step that
// makes the target (all 128 colours, nothing lost between lines) and the final picture (each
// line's nine register colours, part of the error carried to the next line).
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
  // Each pixel takes the colour nearest in linear light to what it wants (its own light and the
  // error it has been sent). The pull is how much the candidate's squared CIE94 difference from
  // the pixel's own colour counts beside that, in 1/256 of a squared difference of 100 against
  // a squared distance of white.
  int32_t pull = 0;
};

// Line L may take the colours choices[L * lineStride .. L * lineStride + choicesPerLine - 1]
// (palette indices; lineStride 0 gives every line the same). Returns, for every pixel row by row,
// the position of its colour in its line's choices; ties go to the first.
std::vector<uint8_t> DiffuseWithinChoices(const RgbPicture& picture, const Palette& palette,
                                          std::span<const uint8_t> choices, int choicesPerLine, size_t lineStride,
                                          const DiffusionRule& rule);

}  // namespace gtia::eye
