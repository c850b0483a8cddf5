// The 128-colour palette, read from the palette chart colors3.bmp.
//
// The chart is 16 rows (hue, from the top) by 8 columns (luminance / 2) of swatches. It is read
// as a 24-bit bottom-up BMP with its pixels at offset 54, and nothing but one 3-byte sample per
// swatch is read: for chart row R and column C, with B = 15 - R counted from the bottom,
//   offset 54 + 2592 * B + 54 * C: blue, green, red of palette entry R * 8 + C.
// That is the lower-left pixel of each 18 x 6 swatch of a 144 x 96 chart. Bytes past the end of
// the file read as 0, so a short chart gives black entries.
//
// Palette index i (0..127) is chart row i / 8, column i % 8; its colour byte, the value of a
// colour register, is i * 2 (hue in bits 4..7, luminance in bits 1..3).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "common/program.h"

namespace gtia {

inline constexpr int PaletteSize = 128;
inline constexpr const char* PaletteChartName = "colors3.bmp";

// Blue, green, red, each 0..255.
struct Colour {
  int16_t blue = 0, green = 0, red = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

struct Palette {
  std::array<Colour, PaletteSize> entries{};
};

// Byte offset of the sample of palette index i in the chart.
int32_t ChartSampleOffset(int index);

// Reads colors3.bmp from the current folder (refused when it does not exist). `onEntry` is
// called right after each entry is stored, in reading order (120..127 first, 0..7 last).
Palette ReadPaletteChart(Program& program,
                         const std::function<void(int index, const Colour&)>& onEntry = {});

int32_t SquaredDistance(const Colour& a, const Colour& b);

// The entry at the smallest squared distance; ties go to the lower index.
int NearestPaletteEntry(const Palette& palette, const Colour& colour);

// NearestPaletteEntry for many pixels: remembers every colour already seen, so a picture costs
// one search per distinct colour. Exact: the same answer as NearestPaletteEntry.
class NearestColourCache {
 public:
  explicit NearestColourCache(const Palette& palette);
  ~NearestColourCache();
  NearestColourCache(const NearestColourCache&) = delete;
  NearestColourCache& operator=(const NearestColourCache&) = delete;

  int Nearest(uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t key = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    const uint8_t known = table_[key];  // index + 1; 0 for a colour not seen yet
    return known != 0 ? known - 1 : Search(key);
  }

 private:
  int Search(uint32_t key);

  uint8_t* table_;  // 2^24 entries; only the pages of colours seen are ever touched
  // Components as 32-bit lanes, so the search over 128 entries vectorises.
  alignas(64) std::array<int32_t, PaletteSize> blue_{}, green_{}, red_{};
};

}  // namespace gtia
