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

static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free,
              "the cells are words of the mapping");

NearestColourCache::NearestColourCache(const Palette& palette) {
  // Anonymous pages read as zero (Unknown) and cost nothing until touched.
  void* memory = ::mmap(nullptr, MappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  auto* bytes = static_cast<uint8_t*>(memory);
  cells_ = reinterpret_cast<std::atomic<uint32_t>*>(bytes);
  listed_ = bytes + CellCount * sizeof(uint32_t);
  searched_ = listed_ + CellCount * ListBytes;
  for (size_t i = 0; i < PaletteSize; ++i) {
    blue_[i] = palette.entries[i].blue;
    green_[i] = palette.entries[i].green;
    red_[i] = palette.entries[i].red;
  }
}

NearestColourCache::~NearestColourCache() { ::munmap(cells_, MappedBytes); }

namespace {

// Squared distance from a component value to the nearest and to the farthest value of the span
// [low, high]. Branch-free, so that the loops over all entries vectorise.
inline int32_t NearGap(int32_t value, int32_t low, int32_t high) {
  const int32_t gap = std::max(std::max(low - value, value - high), 0);
  return gap * gap;
}
inline int32_t FarGap(int32_t value, int32_t low, int32_t high) {
  const int32_t gap = std::max(value - low, high - value);
  return gap * gap;
}

// Fills `nearest` and `farthest` with each entry's squared distance to the nearest and to the
// farthest point of the cell at (blue, green, red) of the given side, and returns the smallest
// distance at which some entry reaches every point of the cell.
GTIA_VECTOR_CLONES int32_t CellReach(const int32_t* __restrict blues, const int32_t* __restrict greens,
                                     const int32_t* __restrict reds, int32_t blue, int32_t green, int32_t red,
                                     int32_t side, int32_t* __restrict nearest, int32_t* __restrict farthest) {
  const int32_t blueEnd = blue + side - 1, greenEnd = green + side - 1, redEnd = red + side - 1;
  int32_t reach = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < PaletteSize; ++i) {
    nearest[i] = NearGap(reds[i], red, redEnd) + NearGap(greens[i], green, greenEnd) + NearGap(blues[i], blue, blueEnd);
    farthest[i] = FarGap(reds[i], red, redEnd) + FarGap(greens[i], green, greenEnd) + FarGap(blues[i], blue, blueEnd);
    reach = std::min(reach, farthest[i]);
  }
  return reach;
}

// How many entries come within `reach` of the cell.
GTIA_VECTOR_CLONES int32_t CountWithin(const int32_t* __restrict nearest, int32_t reach) {
  int32_t count = 0;
  for (size_t i = 0; i < PaletteSize; ++i) count += nearest[i] <= reach ? 1 : 0;
  return count;
}

// The first entry whose farthest point of the cell is `reach` away: one that can be nearest.
GTIA_VECTOR_CLONES int32_t FirstReaching(const int32_t* __restrict farthest, int32_t reach) {
  int32_t first = PaletteSize;
  for (size_t i = 0; i < PaletteSize; ++i) first = std::min(first, farthest[i] == reach ? static_cast<int32_t>(i) : PaletteSize);
  return first;
}

// Fills `distance` with each entry's squared distance to the colour and returns the smallest.
GTIA_VECTOR_CLONES int32_t Distances(const int32_t* __restrict blues, const int32_t* __restrict greens,
                                     const int32_t* __restrict reds, int32_t blue, int32_t green, int32_t red,
                                     int32_t* __restrict distance) {
  int32_t best = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < PaletteSize; ++i) {
    const int32_t b = blues[i] - blue, g = greens[i] - green, r = reds[i] - red;
    distance[i] = b * b + g * g + r * r;
    best = std::min(best, distance[i]);
  }
  return best;
}

}  // namespace

uint32_t NearestColourCache::BuildCell(uint32_t cell) {
  constexpr int32_t CellSide = 1 << CellShift;
  uint32_t state = Unknown;
  // One thread builds a cell; the others meanwhile take the long way, which gives the same answer.
  if (!cells_[cell].compare_exchange_strong(state, Building, std::memory_order_acquire)) return state;
  const auto corner = [cell](int blockAt, int cellAt) {
    return static_cast<int32_t>(((cell >> blockAt) & 7) << BlockShift | ((cell >> cellAt) & 7) << CellShift);
  };
  const int32_t red = corner(15, 6), green = corner(12, 3), blue = corner(9, 0);
  // Every colour of the cell lies within `reach` of the entry that is best at worst, so an entry
  // whose nearest point of the cell is farther than that can never be nearest or tied; and that
  // entry itself comes within `reach`, so it is the one when only one does.
  alignas(64) int32_t nearest[PaletteSize];
  alignas(64) int32_t farthest[PaletteSize];
  const int32_t reach =
      CellReach(blue_.data(), green_.data(), red_.data(), blue, green, red, CellSide, nearest, farthest);
  const int32_t count = CountWithin(nearest, reach);
  if (count == 1) {
    state = static_cast<uint32_t>(FirstReaching(farthest, reach)) + 1;
  } else if (count <= MaxListed) {
    uint8_t list[MaxListed];
    int listed = 0;
    for (size_t i = 0; i < PaletteSize; ++i) {
      if (nearest[i] <= reach) list[listed++] = static_cast<uint8_t>(i);  // ascending index order
    }
    const uint32_t place = lists_.fetch_add(1, std::memory_order_relaxed);
    uint8_t* kept = listed_ + size_t{place} * ListBytes;
    kept[0] = static_cast<uint8_t>(count);
    std::copy(list, list + count, kept + 1);
    state = place << KindBits | Listed;
  } else {
    state = searchedCells_.fetch_add(1, std::memory_order_relaxed) << KindBits | Searched;
  }
  cells_[cell].store(state, std::memory_order_release);
  return state;
}

int NearestColourCache::NearestListed(const uint8_t* list, uint8_t blue, uint8_t green, uint8_t red) const {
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

int NearestColourCache::Search(uint8_t* known, uint8_t blue, uint8_t green, uint8_t red) const {
  alignas(64) int32_t distance[PaletteSize];
  const int32_t best = Distances(blue_.data(), green_.data(), red_.data(), blue, green, red, distance);
  size_t index = 0;
  while (distance[index] != best) ++index;  // the lowest index at the smallest distance
  if (known != nullptr) __atomic_store_n(known, static_cast<uint8_t>(index + 1), __ATOMIC_RELAXED);
  return static_cast<int>(index);
}

}  // namespace gtia
