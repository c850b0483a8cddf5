// The nearest palette entry of every pixel of a picture, fast.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "colour/palette.h"

namespace gtia {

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
    // Threads may fill the same colour at once: always with the same value. (The builtin, not
    // std::atomic_ref, which the WebAssembly build's C++ library lacks; the code is the same.)
    const uint8_t known = __atomic_load_n(&colours_[key], __ATOMIC_RELAXED);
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

  static constexpr size_t CellCount = size_t{1} << (3 * CellBits);
  static constexpr size_t ColourCount = size_t{1} << 24;
  static constexpr size_t MappedBytes = CellCount * (1 + 1 + MaxListed) + ColourCount;
  // In one anonymous mapping, which reads as zero where it was never written.
  std::atomic<uint8_t>* cells_;  // 64 x 64 x 64 cells
  uint8_t* listed_;              // per Listed cell: count, then 2 to 8 entries
  uint8_t* colours_;             // 2^24 colours: index + 1, 0 unknown
  // Components as 32-bit lanes, so the loops over all 128 entries vectorise.
  alignas(64) std::array<int32_t, PaletteSize> blue_{}, green_{}, red_{};
};

}  // namespace gtia
