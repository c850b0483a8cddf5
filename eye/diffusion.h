// Error diffusion in linear light over a choice of palette colours per line: the step that
// makes the target (all 128 colours, nothing lost between lines) and the final picture (each
// line's nine register colours, part of the error carried to the next line). The allocation also
// diffuses one line at a time with each set of colours it weighs (LineDiffusion), so that it
// chooses the registers for the picture the diffusion will make.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "colour/colour_difference.h"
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

// A colour as the diffusion weighs it: its light, and what its CIE94 differences need.
struct DiffusionColour {
  std::array<int32_t, 3> linear{};  // red, green, blue, 0..LinearWhite
  Lab lab;
  double chroma = 0;
  double chromaScale = 1, hueScale = 1;  // 1 / S_C^2 and 1 / S_H^2 when the colour is the reference
};
DiffusionColour DiffusionColourOf(uint8_t red, uint8_t green, uint8_t blue);

// The squared CIE94 difference of `shown` from `reference`.
double SquaredDifference94(const DiffusionColour& reference, const DiffusionColour& shown);

// The diffusion of a picture line by line, as DiffuseWithinChoices makes it: the errors sent on
// to the next line are kept between lines, so a line may be diffused with several choices of
// colours before one is kept.
struct LineDiffusion {
  std::vector<std::array<int32_t, 3>> below;  // the error sent to the next line, a pixel of margin at each end
  std::vector<DiffusionColour> pixels;        // the own colours of line `pixelsOf`
  int pixelsOf = -1;
};

// What one line's diffusion gives: the errors it sends on, each pixel's choice and how far the
// line falls short: the sum over its pixels of the squared error in linear light (white 1) and,
// apart, of each pixel's squared CIE94 difference from its own colour.
struct DiffusedLine {
  std::vector<std::array<int32_t, 3>> below;
  std::vector<uint8_t> chosen;
  double squaredError = 0, ownDifference = 0;
};

// Makes the state before line 0 of `picture`.
LineDiffusion StartLineDiffusion(const RgbPicture& picture);
// Diffuses line y of `picture` with `candidates` (the colours it may take, in order) from the
// errors of `state`; the state's errors are left as they were (keep a line by taking its
// `below` into the state).
void DiffuseLine(const RgbPicture& picture, int y, std::span<const DiffusionColour> candidates, const DiffusionRule& rule,
                 LineDiffusion& state, DiffusedLine& line);

}  // namespace gtia::eye
