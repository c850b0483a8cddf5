#include "colour/nearest_colour.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "common/vector_clones.h"

namespace gtia {

// The loops over all 128 entries run several times faster in wide vector registers.

namespace {
constexpr size_t ColourCount = size_t{1} << 24;
constexpr size_t CellCount = size_t{1} << (3 * (8 - 2));
}  // namespace

NearestColourCache::NearestColourCache(const Palette& palette)
    : cells_(std::make_unique<std::atomic<uint8_t>[]>(CellCount)),
      // Left unset, as make_unique_for_overwrite would (which the WebAssembly build's library lacks).
      listed_(new uint8_t[CellCount * (MaxListed + 1)]) {
  // Anonymous pages read as zero (Unknown) and cost nothing until touched.
  void* memory = ::mmap(nullptr, ColourCount, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  colours_ = static_cast<uint8_t*>(memory);
  for (size_t i = 0; i < PaletteSize; ++i) {
    blue_[i] = palette.entries[i].blue;
    green_[i] = palette.entries[i].green;
    red_[i] = palette.entries[i].red;
  }
}

NearestColourCache::~NearestColourCache() { ::munmap(colours_, ColourCount); }

namespace {

// Squared distance from a component value to the nearest and to the farthest value of the span
// [low, low + side - 1].
int32_t NearGap(int32_t value, int32_t low, int32_t side) {
  const int32_t gap = std::max({low - value, value - (low + side - 1), 0});
  return gap * gap;
}
int32_t FarGap(int32_t value, int32_t low, int32_t side) {
  const int32_t gap = std::max(value - low, low + side - 1 - value);
  return gap * gap;
}

// Fills `nearest` with each entry's squared distance to the nearest point of the cell at
// (blue, green, red) of the given side, and returns the smallest distance at which some entry
// reaches every point of the cell.
GTIA_VECTOR_CLONES int32_t CellReach(const int32_t* blues, const int32_t* greens, const int32_t* reds, int32_t blue,
                                     int32_t green, int32_t red, int32_t side, int32_t* nearest) {
  int32_t farthest = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < PaletteSize; ++i) {
    nearest[i] = NearGap(reds[i], red, side) + NearGap(greens[i], green, side) + NearGap(blues[i], blue, side);
    farthest = std::min(farthest, FarGap(reds[i], red, side) + FarGap(greens[i], green, side) + FarGap(blues[i], blue, side));
  }
  return farthest;
}

// Fills `distance` with each entry's squared distance to the colour and returns the smallest.
GTIA_VECTOR_CLONES int32_t Distances(const int32_t* blues, const int32_t* greens, const int32_t* reds, int32_t blue,
                                     int32_t green, int32_t red, int32_t* distance) {
  int32_t best = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < PaletteSize; ++i) {
    const int32_t b = blues[i] - blue, g = greens[i] - green, r = reds[i] - red;
    distance[i] = b * b + g * g + r * r;
    best = std::min(best, distance[i]);
  }
  return best;
}

}  // namespace

uint8_t NearestColourCache::BuildCell(uint32_t cell) {
  constexpr int32_t CellSide = 1 << CellShift;
  uint8_t state = Unknown;
  // One thread builds a cell; the others meanwhile take the long way, which gives the same answer.
  if (!cells_[cell].compare_exchange_strong(state, Building, std::memory_order_acquire)) return state;
  constexpr uint32_t mask = (1u << CellBits) - 1;
  const int32_t red = static_cast<int32_t>(cell >> (2 * CellBits)) << CellShift,
                green = static_cast<int32_t>((cell >> CellBits) & mask) << CellShift,
                blue = static_cast<int32_t>(cell & mask) << CellShift;
  // Every colour of the cell lies within `farthest` of the entry that is best at worst, so an
  // entry whose nearest point of the cell is farther than that can never be nearest or tied.
  alignas(64) int32_t nearest[PaletteSize];
  const int32_t farthest = CellReach(blue_.data(), green_.data(), red_.data(), blue, green, red, CellSide, nearest);
  uint8_t* list = listed_.get() + size_t{cell} * (MaxListed + 1);
  int count = 0;
  for (size_t i = 0; i < PaletteSize; ++i) {
    if (nearest[i] > farthest) continue;
    if (count < MaxListed) list[1 + count] = static_cast<uint8_t>(i);  // ascending index order
    ++count;
  }
  list[0] = static_cast<uint8_t>(std::min(count, MaxListed));
  state = count == 1 ? static_cast<uint8_t>(list[1] + 1) : count <= MaxListed ? Listed : Searched;
  cells_[cell].store(state, std::memory_order_release);
  return state;
}

int NearestColourCache::NearestListed(uint32_t cell, uint8_t blue, uint8_t green, uint8_t red) const {
  const uint8_t* list = listed_.get() + size_t{cell} * (MaxListed + 1);
  int32_t best = std::numeric_limits<int32_t>::max();
  int index = 0;
  for (int i = 1; i <= list[0]; ++i) {
    const size_t entry = list[i];
    const int32_t b = blue_[entry] - blue, g = green_[entry] - green, r = red_[entry] - red;
    const int32_t distance = b * b + g * g + r * r;
    if (distance < best) {  // strict: the earlier, lower index keeps a tie
      best = distance;
      index = static_cast<int>(entry);
    }
  }
  return index;
}

int NearestColourCache::Search(uint32_t key) {
  const int32_t red = static_cast<int32_t>(key >> 16), green = static_cast<int32_t>((key >> 8) & 0xFF),
                blue = static_cast<int32_t>(key & 0xFF);
  alignas(64) int32_t distance[PaletteSize];
  const int32_t best = Distances(blue_.data(), green_.data(), red_.data(), blue, green, red, distance);
  size_t index = 0;
  while (distance[index] != best) ++index;  // the lowest index at the smallest distance
  __atomic_store_n(&colours_[key], static_cast<uint8_t>(index + 1), __ATOMIC_RELAXED);
  return static_cast<int>(index);
}

}  // namespace gtia
