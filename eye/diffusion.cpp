#include "eye/diffusion.h"

#include <algorithm>
#include <cmath>

#include "colour/linear_light.h"

namespace gtia::eye {

DiffusionColour DiffusionColourOf(uint8_t red, uint8_t green, uint8_t blue) {
  DiffusionColour colour;
  colour.linear = {LinearOfSrgb(red), LinearOfSrgb(green), LinearOfSrgb(blue)};
  colour.lab = LabOfSrgb(red, green, blue);
  colour.chroma = std::sqrt(colour.lab.a * colour.lab.a + colour.lab.b * colour.lab.b);
  const double sc = 1 + 0.045 * colour.chroma, sh = 1 + 0.015 * colour.chroma;
  colour.chromaScale = 1 / (sc * sc);
  colour.hueScale = 1 / (sh * sh);
  return colour;
}

// SquaredDifference94 of colour_difference.h with the square roots taken once per colour.
double SquaredDifference94(const DiffusionColour& reference, const DiffusionColour& shown) {
  const double dl = reference.lab.lightness - shown.lab.lightness, dc = reference.chroma - shown.chroma;
  const double da = reference.lab.a - shown.lab.a, db = reference.lab.b - shown.lab.b;
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  return dl * dl + dc * dc * reference.chromaScale + dh2 * reference.hueScale;
}

namespace {

// The position of the candidate nearest to `wanted` (linear red, green, blue, within
// 0..LinearWhite), the pull toward the pixel's own colour counted in; ties go to the first.
int NearestCandidate(std::span<const DiffusionColour> candidates, const std::array<int32_t, 3>& wanted,
                     const DiffusionColour& pixel, const DiffusionRule& rule) {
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

LineDiffusion StartLineDiffusion(const RgbPicture& picture) {
  LineDiffusion state;
  state.below.assign(static_cast<size_t>(picture.width) + 2, {});
  return state;
}

void DiffuseLine(const RgbPicture& picture, int y, std::span<const DiffusionColour> candidates, const DiffusionRule& rule,
                 LineDiffusion& state, DiffusedLine& line) {
  const auto width = static_cast<size_t>(picture.width);
  if (state.pixelsOf != y) {
    state.pixels.resize(width);
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* pixel = picture.Pixel(static_cast<int>(x), y);
      state.pixels[x] = DiffusionColourOf(pixel[0], pixel[1], pixel[2]);
    }
    state.pixelsOf = y;
  }
  // The errors sent to this line, with a pixel of margin at either end; what is sent along the
  // line is added to them as it goes.
  std::vector<std::array<int32_t, 3>> here = state.below;
  line.below.assign(width + 2, {});
  line.chosen.resize(width);
  line.squaredError = 0;
  line.ownDifference = 0;
  const int32_t total = std::max(1, rule.kernel[0] + rule.kernel[1] + rule.kernel[2] + rule.kernel[3]);
  const bool forward = y % 2 == 0;
  for (size_t step = 0; step < width; ++step) {
    const size_t x = forward ? step : width - 1 - step;
    const size_t at = x + 1;  // in the error rows
    const size_t ahead = forward ? at + 1 : at - 1, behind = forward ? at - 1 : at + 1;
    const DiffusionColour& own = state.pixels[x];
    std::array<int32_t, 3> wanted{};
    for (size_t k = 0; k < 3; ++k) wanted[k] = std::clamp(own.linear[k] + here[at][k], 0, LinearWhite);
    const int best = NearestCandidate(candidates, wanted, own, rule);
    const DiffusionColour& shown = candidates[static_cast<size_t>(best)];
    line.chosen[x] = static_cast<uint8_t>(best);
    line.ownDifference += SquaredDifference94(own, shown);
    for (size_t k = 0; k < 3; ++k) {
      const int32_t error = wanted[k] - shown.linear[k];
      const double d = error / double{LinearWhite};
      line.squaredError += d * d;
      here[ahead][k] += error * rule.kernel[0] / total;
      const int32_t carried = error * rule.nextLineShare / 16;
      line.below[behind][k] += carried * rule.kernel[1] / total;
      line.below[at][k] += carried * rule.kernel[2] / total;
      line.below[ahead][k] += carried * rule.kernel[3] / total;
    }
  }
}

std::vector<uint8_t> DiffuseWithinChoices(const RgbPicture& picture, const Palette& palette,
                                          std::span<const uint8_t> choices, int choicesPerLine, size_t lineStride,
                                          const DiffusionRule& rule) {
  const auto width = static_cast<size_t>(picture.width);
  const auto height = static_cast<size_t>(picture.height);
  std::vector<uint8_t> chosen(width * height);
  std::array<DiffusionColour, PaletteSize> colours{};
  for (size_t i = 0; i < PaletteSize; ++i) {
    const Colour& colour = palette.entries[i];
    colours[i] = DiffusionColourOf(static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green),
                                   static_cast<uint8_t>(colour.blue));
  }
  std::vector<DiffusionColour> candidates(static_cast<size_t>(choicesPerLine));
  LineDiffusion state = StartLineDiffusion(picture);
  DiffusedLine line;
  for (size_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i] = colours[choices[y * lineStride + i]];
    DiffuseLine(picture, static_cast<int>(y), candidates, rule, state, line);
    std::swap(state.below, line.below);
    std::copy(line.chosen.begin(), line.chosen.end(), chosen.begin() + static_cast<std::ptrdiff_t>(y * width));
  }
  return chosen;
}

}  // namespace gtia::eye
