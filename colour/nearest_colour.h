// The nearest palette entry of every pixel of a picture, fast.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "colour/palette.h"

namespace gtia {

// NearestPaletteEntry for many pixels, exact (ties included) and fast on photographs. The colour
// cube is cut into 4 x 4 x 4 cells, and each cell, when first met, works out which entries can
// be nearest anywhere in it:
//   - only one (the usual case): the cell answers for all its colours;
//   - a few: each colour is measured against those few only;
//   - many: each of its 64 colours is searched once and remembered.
// A picture's colours gather in a few parts of the cube, and each page of memory costs a fault
// when first touched: so the cells lie in blocks of 8 x 8 x 8, and the lists and the remembered
// colours are handed out one after the other, as the cells need them.
// Nearest may be called from several threads at once.
class NearestColourCache {
 public:
  explicit NearestColourCache(const Palette& palette);
  ~NearestColourCache();
  NearestColourCache(const NearestColourCache&) = delete;
  NearestColourCache& operator=(const NearestColourCache&) = delete;

  int Nearest(uint8_t blue, uint8_t green, uint8_t red) {
    const uint32_t cell = CellOf(blue, green, red);
    uint32_t state = cells_[cell].load(std::memory_order_acquire);
    if (state == Unknown) state = BuildCell(cell);
    const uint32_t kind = state & KindMask;
    if (kind <= PaletteSize) return static_cast<int>(kind) - 1;
    if (kind == Listed) return NearestListed(listed_ + size_t{state >> KindBits} * ListBytes, blue, green, red);
    if (kind == Building) return Search(nullptr, blue, green, red);  // another thread builds it
    // Threads may fill the same colour at once: always with the same value. (The builtin, not
    // std::atomic_ref, which the WebAssembly build's C++ library lacks; the code is the same.)
    uint8_t* known = searched_ + size_t{state >> KindBits} * CellColours +
                     ((uint32_t{red} & CellMask) << (2 * CellShift) | (uint32_t{green} & CellMask) << CellShift |
                      (uint32_t{blue} & CellMask));
    const uint8_t index = __atomic_load_n(known, __ATOMIC_RELAXED);
    return index != 0 ? index - 1 : Search(known, blue, green, red);
  }

 private:
  // A cell's state: its kind in the low byte (its one entry as index + 1, or one of these), and
  // above it, the place of its list or of its colours.
  static constexpr uint32_t Unknown = 0, Listed = 0xFD, Building = 0xFE, Searched = 0xFF;
  static constexpr int KindBits = 8;
  static constexpr uint32_t KindMask = (1u << KindBits) - 1;
  static constexpr int MaxListed = 8;
  static constexpr size_t ListBytes = 1 + MaxListed;  // count, then the entries
  static constexpr int CellShift = 2;                  // cells of 4 x 4 x 4 colours
  static constexpr uint32_t CellMask = (1u << CellShift) - 1;
  static constexpr size_t CellColours = size_t{1} << (3 * CellShift);
  static constexpr size_t CellCount = size_t{1} << (3 * (8 - CellShift));
  static constexpr int BlockShift = 5;  // blocks of 8 x 8 x 8 cells
  static constexpr size_t MappedBytes = CellCount * (sizeof(uint32_t) + ListBytes + CellColours);

  // Block by block: the block's 3 x 3 bits, then the cell's within it.
  static uint32_t CellOf(uint32_t blue, uint32_t green, uint32_t red) {
    return (red >> BlockShift) << 15 | (green >> BlockShift) << 12 | (blue >> BlockShift) << 9 |
           ((red >> CellShift) & 7) << 6 | ((green >> CellShift) & 7) << 3 | ((blue >> CellShift) & 7);
  }
  uint32_t BuildCell(uint32_t cell);
  int NearestListed(const uint8_t* list, uint8_t blue, uint8_t green, uint8_t red) const;
  // The nearest entry, remembered at `known` when it is given.
  int Search(uint8_t* known, uint8_t blue, uint8_t green, uint8_t red) const;

  // In one anonymous mapping, which reads as zero where it was never written.
  std::atomic<uint32_t>* cells_;  // 64 x 64 x 64 cells
  uint8_t* listed_;               // the lists, one after the other
  uint8_t* searched_;             // the 64 colours of each Searched cell: index + 1, 0 unknown
  std::atomic<uint32_t> lists_{0}, searchedCells_{0};  // handed out so far
  // Components as 32-bit lanes, so the loops over all 128 entries vectorise.
  alignas(64) std::array<int32_t, PaletteSize> blue_{}, green_{}, red_{};
};

}  // namespace gtia
