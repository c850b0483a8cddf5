#include "eye/ordered.h"

#include <array>

#include "colour/linear_light.h"

namespace gtia::eye {

namespace {

// A 4 x 4 Bayer matrix: the pixel takes the second colour of its pair where the mix asks for
// more of it (in 1/16) than the threshold.
constexpr std::array<std::array<int32_t, 4>, 4> Threshold = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
// Pairs of colours far apart make a coarse pattern: their squared distance counts this many
// 1/16 against the mix's error (from 1/4 on, no pixel midway between two colours is mixed).
constexpr int64_t SpreadPenalty = 2;

}  // namespace

std::vector<uint8_t> OrderedWithinLines(const RgbPicture& picture, const Palette& palette,
                                        std::span<const uint8_t> lineColours) {
  const auto width = static_cast<size_t>(picture.width);
  std::vector<uint8_t> registers(width * static_cast<size_t>(picture.height));
  std::array<std::array<int64_t, 3>, 9> linear{};
  for (int y = 0; y < picture.height; ++y) {
    for (size_t r = 0; r < 9; ++r) {
      const Colour& colour = palette.entries[lineColours[static_cast<size_t>(y) * 9 + r]];
      linear[r] = {LinearOfSrgb(static_cast<uint8_t>(colour.red)), LinearOfSrgb(static_cast<uint8_t>(colour.green)),
                   LinearOfSrgb(static_cast<uint8_t>(colour.blue))};
    }
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* pixel = picture.Pixel(x, y);
      const std::array<int64_t, 3> wanted = {LinearOfSrgb(pixel[0]), LinearOfSrgb(pixel[1]), LinearOfSrgb(pixel[2])};
      int64_t bestScore = INT64_MAX;
      size_t bestA = 0, bestB = 0;
      int64_t bestMix = 0;
      for (size_t a = 0; a < 9; ++a) {
        for (size_t b = a; b < 9; ++b) {
          // The share of b (in 1/16) that brings the mix nearest to the pixel.
          int64_t along = 0, spread = 0;
          for (size_t k = 0; k < 3; ++k) {
            const int64_t step = linear[b][k] - linear[a][k];
            along += (wanted[k] - linear[a][k]) * step;
            spread += step * step;
          }
          int64_t mix = spread == 0 ? 0 : (16 * along + spread / 2) / spread;
          mix = mix < 0 ? 0 : (mix > 16 ? 16 : mix);
          int64_t error = 0;
          for (size_t k = 0; k < 3; ++k) {
            const int64_t d = 16 * wanted[k] - ((16 - mix) * linear[a][k] + mix * linear[b][k]);
            error += d * d;
          }
          // Pairs with no mix need no pattern: no spread counted.
          const int64_t score = error + (mix == 0 || mix == 16 ? 0 : SpreadPenalty * 16 * spread);  // error is x 256
          if (score < bestScore) bestScore = score, bestA = a, bestB = b, bestMix = mix;
        }
      }
      const int32_t threshold = Threshold[static_cast<size_t>(y) % 4][static_cast<size_t>(x) % 4];
      registers[static_cast<size_t>(y) * width + static_cast<size_t>(x)] =
          static_cast<uint8_t>(threshold < bestMix ? bestB : bestA);
    }
  }
  return registers;
}

}  // namespace gtia::eye
