/*
 * Dithers a picture line by line, each line limited to its own short list of palette colours. The
 * palette is turned into linear light once; each pixel then takes the nearest listed colour, and
 * its remaining error is shared out between two rows of sums, one for the current line and one for
 * the next. Those sums steer later choices, so the order in which pixels are visited is part of
 * the result.
 */
#include "eye/diffusion.h"

#include <algorithm>

#include "colour/linear_light.h"

namespace gtia::eye {

namespace {

using Light = std::array<int32_t, 3>;  // red, green, blue, 0..LinearWhite

// The position of the candidate nearest to `wanted`; ties go to the first.
size_t NearestCandidate(std::span<const Light> candidates, const Light& wanted) {
  size_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (size_t i = 0; i < candidates.size(); ++i) {
    int64_t distance = 0;
    for (size_t k = 0; k < 3; ++k) {
      const int64_t d = wanted[k] - candidates[i][k];
      distance += d * d;
    }
    if (distance < bestDistance) bestDistance = distance, best = i;
  }
  return best;
}

}  // namespace

std::vector<uint8_t> DiffuseWithinChoices(const RgbPicture& picture, const Palette& palette,
                                          std::span<const uint8_t> choices, int choicesPerLine, size_t lineStride,
                                          const DiffusionRule& rule) {
  const auto width = static_cast<size_t>(picture.width);
  const auto height = static_cast<size_t>(picture.height);
  std::vector<uint8_t> chosen(width * height);
  std::array<Light, PaletteSize> light{};
  for (size_t i = 0; i < PaletteSize; ++i) {
    const Colour& colour = palette.entries[i];
    light[i] = {LinearOfSrgb(static_cast<uint8_t>(colour.red)), LinearOfSrgb(static_cast<uint8_t>(colour.green)),
                LinearOfSrgb(static_cast<uint8_t>(colour.blue))};
  }
  // Errors of this line and the next, with a pixel of margin at either end.
  std::vector<Light> here(width + 2), below(width + 2);
  std::vector<Light> candidates(static_cast<size_t>(choicesPerLine));
  // At least 1, so that an all-zero kernel passes on nothing instead of dividing by zero.
  const int32_t total = std::max(1, rule.kernel[0] + rule.kernel[1] + rule.kernel[2] + rule.kernel[3]);
  for (size_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i] = light[choices[y * lineStride + i]];
    // What the last line sent down becomes this line's incoming error; the used row is then
    // cleared to collect for the line after.
    std::swap(here, below);
    std::fill(below.begin(), below.end(), Light{});
    const bool forward = y % 2 == 0;
    for (size_t step = 0; step < width; ++step) {
      const size_t x = forward ? step : width - 1 - step;
      // Error sent past an edge lands in entry 0 or width + 1, which no pixel reads, so it is
      // dropped.
      const size_t at = x + 1;  // in the error rows
      const size_t ahead = forward ? at + 1 : at - 1, behind = forward ? at - 1 : at + 1;
      const uint8_t* pixel = picture.Pixel(static_cast<int>(x), static_cast<int>(y));
      Light wanted{};
      // The clamp keeps piled-up error from asking for light no colour could give, and the error
      // passed on is measured from the clamped value.
      for (size_t k = 0; k < 3; ++k) wanted[k] = std::clamp(LinearOfSrgb(pixel[k]) + here[at][k], 0, LinearWhite);
      const size_t best = NearestCandidate(candidates, wanted);
      chosen[y * width + x] = static_cast<uint8_t>(best);
      for (size_t k = 0; k < 3; ++k) {
        const int32_t error = wanted[k] - candidates[best][k];
        here[ahead][k] += error * rule.kernel[0] / total;
        // With kernel {4, 2, 8, 2}, nextLineShare 8 and an error of 160, 40 goes ahead and 80 is
        // carried, split 10, 40 and 10; the other 60 is dropped.
        const int32_t carried = error * rule.nextLineShare / 16;
        below[behind][k] += carried * rule.kernel[1] / total;
        below[at][k] += carried * rule.kernel[2] / total;
        below[ahead][k] += carried * rule.kernel[3] / total;
      }
    }
  }
  return chosen;
}

}  // namespace gtia::eye
