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
#include <atomic>
#include <memory>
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

// NearestPaletteEntry for many pixels, exact (ties included) and fast on photographs. The colour
// cube is cut into 4 x 4 x 4 cells, and each cell, when first met, works out which entries can
// be nearest anywhere in it:
//   - only one (the usual case): the cell answers for all its colours;
//   - a few: each colour is measured against those few only;
//   - many: each colour is searched once and remembered in a table of all 2^24 colours, whose
//     pages are touched only for the colours seen.
// Nearest may be called from several threads at once.
class NearestColourCache {
 public:
  explicit NearestColourCache(const Palette& palette);
  ~NearestColourCache();
  NearestColourCache(const NearestColourCache&) = delete;
  NearestColourCache& operator=(const NearestColourCache&) = delete;

  int Nearest(uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t cell = (uint32_t{red} >> CellShift << (2 * CellBits)) | (uint32_t{green} >> CellShift << CellBits) |
                          (uint32_t{blue} >> CellShift);
    uint8_t state = cells_[cell].load(std::memory_order_acquire);
    if (state == Unknown) state = BuildCell(cell);
    if (state <= PaletteSize) return state - 1;
    if (state == Listed) return NearestListed(cell, blue, green, red);
    const uint32_t key = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    // Threads may fill the same colour at once: always with the same value.
    const uint8_t known = std::atomic_ref<uint8_t>(colours_[key]).load(std::memory_order_relaxed);
    return known != 0 ? known - 1 : Search(key);
  }

 private:
  // A cell's state: its one entry as index + 1, or one of these.
  static constexpr uint8_t Unknown = 0, Listed = 0xFD, Building = 0xFE, Searched = 0xFF;
  static constexpr int MaxListed = 8;
  static constexpr int CellShift = 2;             // cells of 4 x 4 x 4 colours
  static constexpr int CellBits = 8 - CellShift;  // cells along each component
  uint8_t BuildCell(uint32_t cell);
  int NearestListed(uint32_t cell, uint8_t blue, uint8_t green, uint8_t red) const;
  int Search(uint32_t key);

  std::unique_ptr<std::atomic<uint8_t>[]> cells_;  // 64 x 64 x 64 cells
  std::unique_ptr<uint8_t[]> listed_;              // per cell: count, then up to 8 entries
  uint8_t* colours_;                                // 2^24 colours: index + 1, 0 unknown
  // Components as 32-bit lanes, so the loops over all 128 entries vectorise.
  alignas(64) std::array<int32_t, PaletteSize> blue_{}, green_{}, red_{};
};

}  // namespace gtia
