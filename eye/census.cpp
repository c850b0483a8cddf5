/*
 * Turns a picture into colour counts per line and a table of costs against the palette. The
 * distinct colours are gathered and sorted first, and a colour's place in that list becomes its
 * key. The same key picks its row of costs and names it in the line entries, so the list must be
 * complete before either is filled.
 */
#include "eye/census.h"

#include <algorithm>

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
      // A key is listed on its first sighting in the line: keys 3, 1, 3 give the entries (1, 1)
      // and (3, 2).
      if (counts[key]++ == 0) seen.push_back(key);
    }
    std::sort(seen.begin(), seen.end());
    for (const uint32_t key : seen) {
      census.entries.push_back({key, counts[key]});
      // Zeroing just the keys seen leaves the whole table at zero for the next line.
      counts[key] = 0;
    }
    census.lineStart.push_back(census.entries.size());
  }
}

// The cost of showing `colour` as each palette colour.
void CostsOf(const Colour& colour, const Palette& palette, int32_t* costs) {
  for (size_t c = 0; c < PaletteSize; ++c) costs[c] = SquaredDistance(colour, palette.entries[c]);
}

}  // namespace

Census CensusOfColours(const RgbPicture& picture, const Palette& palette) {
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
  for (size_t key = 0; key < colours.size(); ++key) {
    // The low byte goes first: Colour starts with blue, while packing put red on top.
    const Colour colour{static_cast<int16_t>(colours[key] & 0xFF), static_cast<int16_t>((colours[key] >> 8) & 0xFF),
                        static_cast<int16_t>(colours[key] >> 16)};
    CostsOf(colour, palette, &census.costs[key * PaletteSize]);
  }
  CountLines(census, picture.width, picture.height, static_cast<uint32_t>(colours.size()), [&](int x, int y) {
    // An exact hit, since every pixel's colour is in the list.
    return static_cast<uint32_t>(std::lower_bound(colours.begin(), colours.end(), packed(x, y)) - colours.begin());
  });
  return census;
}

}  // namespace gtia::eye
