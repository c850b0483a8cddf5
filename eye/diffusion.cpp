#include "eye/diffusion.h"

#include <algorithm>

#include "eye/light.h"

namespace gtia::eye {

namespace {

struct Candidate {
  std::array<int32_t, 3> linear;  // red, green, blue
  std::array<int32_t, 3> srgb;
};

// The position of the candidate nearest to `wanted` (linear red, green, blue, within 0..LinearWhite).
int NearestCandidate(std::span<const Candidate> candidates, const std::array<int32_t, 3>& wanted, ChoiceMetric metric) {
  int best = 0;
  if (metric == ChoiceMetric::Srgb) {
    const std::array<int32_t, 3> encoded = {SrgbOfLinear(wanted[0]), SrgbOfLinear(wanted[1]), SrgbOfLinear(wanted[2])};
    int32_t bestDistance = INT32_MAX;
    for (size_t i = 0; i < candidates.size(); ++i) {
      int32_t distance = 0;
      for (size_t k = 0; k < 3; ++k) {
        const int32_t d = encoded[k] - candidates[i].srgb[k];
        distance += d * d;
      }
      if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
    }
  } else {
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < candidates.size(); ++i) {
      int64_t distance = 0;
      for (size_t k = 0; k < 3; ++k) {
        const int64_t d = wanted[k] - candidates[i].linear[k];
        distance += d * d;
      }
      if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
    }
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
  // Errors of this line and the next, with a pixel of margin at either end.
  std::vector<std::array<int32_t, 3>> here(width + 2), below(width + 2);
  std::vector<Candidate> candidates(static_cast<size_t>(choicesPerLine));
  for (size_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Colour& colour = palette.entries[choices[y * lineStride + i]];
      candidates[i].srgb = {colour.red, colour.green, colour.blue};
      for (size_t k = 0; k < 3; ++k) candidates[i].linear[k] = LinearOfSrgb(static_cast<uint8_t>(candidates[i].srgb[k]));
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), std::array<int32_t, 3>{});
    const bool forward = y % 2 == 0;
    for (size_t step = 0; step < width; ++step) {
      const size_t x = forward ? step : width - 1 - step;
      const size_t at = x + 1;  // in the error rows
      const size_t ahead = forward ? at + 1 : at - 1, behind = forward ? at - 1 : at + 1;
      const uint8_t* pixel = picture.Pixel(static_cast<int>(x), static_cast<int>(y));
      std::array<int32_t, 3> wanted{};
      for (size_t k = 0; k < 3; ++k) wanted[k] = std::clamp(LinearOfSrgb(pixel[k]) + here[at][k], 0, LinearWhite);
      const int best = NearestCandidate(candidates, wanted, rule.metric);
      chosen[y * width + x] = static_cast<uint8_t>(best);
      for (size_t k = 0; k < 3; ++k) {
        const int32_t error = wanted[k] - candidates[static_cast<size_t>(best)].linear[k];
        here[ahead][k] += error * rule.kernel[0] / 16;
        const int32_t carried = error * rule.nextLineShare / 16;
        below[behind][k] += carried * rule.kernel[1] / 16;
        below[at][k] += carried * rule.kernel[2] / 16;
        below[ahead][k] += carried * rule.kernel[3] / 16;
      }
    }
  }
  return chosen;
}

}  // namespace gtia::eye
