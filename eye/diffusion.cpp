#include "eye/diffusion.h"

#include <algorithm>
#include <cmath>

#include "colour/colour_difference.h"
#include "colour/linear_light.h"

namespace gtia::eye {

namespace {

struct Candidate {
  std::array<int32_t, 3> linear;  // red, green, blue
  Lab lab;
  double chroma;
};

// The pixel's own colour, with what its CIE94 differences need.
struct Own {
  Lab lab;
  double chroma = 0, chromaScale = 1, hueScale = 1;  // 1 / S_C^2, 1 / S_H^2
};

// SquaredDifference94(own, candidate) with the square roots taken once per colour.
double SquaredDifference94(const Own& own, const Candidate& candidate) {
  const double dl = own.lab.lightness - candidate.lab.lightness, dc = own.chroma - candidate.chroma;
  const double da = own.lab.a - candidate.lab.a, db = own.lab.b - candidate.lab.b;
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  return dl * dl + dc * dc * own.chromaScale + dh2 * own.hueScale;
}

// The position of the candidate nearest to `wanted` (linear red, green, blue, within
// 0..LinearWhite), the pull toward the pixel's own colour counted in; ties go to the first.
int NearestCandidate(std::span<const Candidate> candidates, const std::array<int32_t, 3>& wanted, const Own& pixel,
                     const DiffusionRule& rule) {
  int best = 0;
  double bestDistance = 0;
  const double pull = rule.pull / 256.0 / 10000.0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    double distance = 0;
    for (size_t k = 0; k < 3; ++k) {
      const double d = (wanted[k] - candidates[i].linear[k]) / double{LinearWhite};
      distance += d * d;
    }
    if (pull > 0) distance += pull * SquaredDifference94(pixel, candidates[i]);
    if (i == 0 || distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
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
  std::array<Lab, PaletteSize> labs{};
  for (size_t i = 0; i < PaletteSize; ++i) {
    const Colour& colour = palette.entries[i];
    labs[i] = LabOfSrgb(static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green), static_cast<uint8_t>(colour.blue));
  }
  const int32_t total = std::max(1, rule.kernel[0] + rule.kernel[1] + rule.kernel[2] + rule.kernel[3]);
  for (size_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Colour& colour = palette.entries[choices[y * lineStride + i]];
      candidates[i].linear = {LinearOfSrgb(static_cast<uint8_t>(colour.red)), LinearOfSrgb(static_cast<uint8_t>(colour.green)),
                              LinearOfSrgb(static_cast<uint8_t>(colour.blue))};
      candidates[i].lab = labs[choices[y * lineStride + i]];
      candidates[i].chroma = std::sqrt(candidates[i].lab.a * candidates[i].lab.a + candidates[i].lab.b * candidates[i].lab.b);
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
      Own own;
      if (rule.pull > 0) {
        own.lab = LabOfSrgb(pixel[0], pixel[1], pixel[2]);
        own.chroma = std::sqrt(own.lab.a * own.lab.a + own.lab.b * own.lab.b);
        const double sc = 1 + 0.045 * own.chroma, sh = 1 + 0.015 * own.chroma;
        own.chromaScale = 1 / (sc * sc);
        own.hueScale = 1 / (sh * sh);
      }
      const int best = NearestCandidate(candidates, wanted, own, rule);
      chosen[y * width + x] = static_cast<uint8_t>(best);
      for (size_t k = 0; k < 3; ++k) {
        const int32_t error = wanted[k] - candidates[static_cast<size_t>(best)].linear[k];
        here[ahead][k] += error * rule.kernel[0] / total;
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
