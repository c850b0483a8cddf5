#include "eye/census.h"

#include <algorithm>
#include <array>

#include "colour/colour_difference.h"

namespace gtia::eye {

namespace {

// Counts the keys of each line: `keyOf(x, y)` names the key of a pixel, below `keys`.
template <typename KeyOf>
void CountLines(Census& census, int width, int height, uint32_t keys, KeyOf keyOf) {
  std::vector<uint32_t> counts(keys);
  std::vector<uint32_t> seen;
  census.height = height;
  census.lineStart.assign(1, 0);
  for (int y = 0; y < height; ++y) {
    seen.clear();
    for (int x = 0; x < width; ++x) {
      const uint32_t key = keyOf(x, y);
      if (counts[key]++ == 0) seen.push_back(key);
    }
    std::sort(seen.begin(), seen.end());
    for (const uint32_t key : seen) {
      census.entries.push_back({key, counts[key]});
      counts[key] = 0;
    }
    census.lineStart.push_back(census.entries.size());
  }
}

Lab LabOf(const Colour& colour) {
  return LabOfSrgb(static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green), static_cast<uint8_t>(colour.blue));
}

// The cost of showing `colour` as each palette colour.
void CostsOf(const Colour& colour, const Palette& palette, const std::array<Lab, PaletteSize>& labs, CostMetric metric,
             int32_t* costs) {
  const Lab own = metric == CostMetric::Cie94 ? LabOf(colour) : Lab{};
  for (size_t c = 0; c < PaletteSize; ++c)
    costs[c] = metric == CostMetric::Srgb ? SquaredDistance(colour, palette.entries[c])
                                          : static_cast<int32_t>(16 * SquaredDifference94(own, labs[c]) + 0.5);
}

std::array<Lab, PaletteSize> PaletteLabs(const Palette& palette) {
  std::array<Lab, PaletteSize> labs{};
  for (size_t c = 0; c < PaletteSize; ++c) labs[c] = LabOf(palette.entries[c]);
  return labs;
}

}  // namespace

Census CensusOfIndices(std::span<const uint8_t> indices, int width, int height, const Palette& palette,
                       CostMetric metric) {
  Census census;
  census.costs.resize(PaletteSize * PaletteSize);
  const std::array<Lab, PaletteSize> labs = PaletteLabs(palette);
  for (size_t a = 0; a < PaletteSize; ++a) CostsOf(palette.entries[a], palette, labs, metric, &census.costs[a * PaletteSize]);
  CountLines(census, width, height, PaletteSize, [&](int x, int y) {
    return uint32_t{indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]};
  });
  return census;
}

Census CensusOfColours(const RgbPicture& picture, const Palette& palette, CostMetric metric) {
  const auto packed = [&](int x, int y) {
    const uint8_t* pixel = picture.Pixel(x, y);
    return (uint32_t{pixel[0]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[2];
  };
  std::vector<uint32_t> colours;
  colours.reserve(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) colours.push_back(packed(x, y));
  std::sort(colours.begin(), colours.end());
  colours.erase(std::unique(colours.begin(), colours.end()), colours.end());

  Census census;
  census.costs.resize(colours.size() * PaletteSize);
  const std::array<Lab, PaletteSize> labs = PaletteLabs(palette);
  for (size_t key = 0; key < colours.size(); ++key) {
    const Colour colour{static_cast<int16_t>(colours[key] & 0xFF), static_cast<int16_t>((colours[key] >> 8) & 0xFF),
                        static_cast<int16_t>(colours[key] >> 16)};
    CostsOf(colour, palette, labs, metric, &census.costs[key * PaletteSize]);
  }
  CountLines(census, picture.width, picture.height, static_cast<uint32_t>(colours.size()), [&](int x, int y) {
    return static_cast<uint32_t>(std::lower_bound(colours.begin(), colours.end(), packed(x, y)) - colours.begin());
  });
  return census;
}

}  // namespace gtia::eye
