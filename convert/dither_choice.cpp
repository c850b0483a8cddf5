#include "convert/dither_choice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gtia {

Flatness FlatnessOf(const RgbPicture& fitted) {
  if (fitted.width <= 0 || fitted.height <= 0) return {};
  const auto width = static_cast<size_t>(fitted.width), height = static_cast<size_t>(fitted.height);
  if (fitted.rgb.size() / 3 / width < height) return {};
  Flatness flatness;
  flatness.pixels = width * height;
  std::vector<uint32_t> colours(flatness.pixels);
  for (size_t i = 0; i < flatness.pixels; ++i) {
    const uint8_t* p = &fitted.rgb[3 * i];
    colours[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 3) return false;
    }
    return true;
  };
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t at = y * width + x;
      bool same = true, close = true;
      const auto compare = [&](size_t neighbour) {
        same = same && colours[neighbour] == colours[at];
        close = close && near(colours[neighbour], colours[at]);
      };
      if (x > 0) compare(at - 1);
      if (x + 1 < width) compare(at + 1);
      if (y > 0) compare(at - width);
      if (y + 1 < height) compare(at + width);
      flatness.flat += same;
      flatness.nearlyFlat += close;
    }
  }
  std::sort(colours.begin(), colours.end());
  flatness.colours = static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
  return flatness;
}

bool LooksFlat(const Flatness& flatness) {
  if (flatness.pixels == 0 || 8 * flatness.colours > flatness.pixels) return false;
  return flatness.colours <= MaxArtworkColours || 2 * flatness.flat >= flatness.pixels ||
         10 * flatness.nearlyFlat >= 9 * flatness.pixels;
}

bool LooksFlat(const RgbPicture& fitted) { return LooksFlat(FlatnessOf(fitted)); }

}  // namespace gtia
