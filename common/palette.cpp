/*
 * Loads the 128 palette colours from the chart and finds the entry nearest to a colour by squared
 * distance. NearestPaletteEntry scans the entries on each call, while NearestColourCache copies
 * them by component and stores each searched answer in a table indexed by the packed 24-bit
 * colour. Both take the lower index on a tie, so their answers agree.
 */
#include "common/palette.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/file_access.h"

namespace gtia {

// A swatch is 6 pixel rows of 432 bytes high and 18 pixels, 54 bytes, wide. Index 0 is at 54 +
// 2592 * 15 = 38934, index 127 at 54 + 54 * 7 = 432.
int32_t ChartSampleOffset(int index) {
  const int row = index / 8, column = index % 8;
  const int fromBottom = 15 - row;
  return 54 + 2592 * fromBottom + 54 * column;
}

Palette ReadPaletteChart(Program& program, const std::function<void(int, const Colour&)>& onEntry) {
  Palette palette;
  OpenFile& chart = OpenExisting(program, PaletteChartName);
  for (int fromBottom = 0; fromBottom < 16; ++fromBottom) {
    for (int column = 0; column < 8; ++column) {
      const int index = (15 - fromBottom) * 8 + column;
      Colour& entry = palette.entries[static_cast<size_t>(index)];
      // The read at an offset moves the file's position on, so the next two reads take green and
      // red.
      entry.blue = ReadByte(chart, ChartSampleOffset(index));
      entry.green = ReadByte(chart);
      entry.red = ReadByte(chart);
      if (onEntry) onEntry(index, entry);
    }
  }
  Close(program, chart);
  return palette;
}

int32_t SquaredDistance(const Colour& a, const Colour& b) {
  const int32_t blue = a.blue - b.blue, green = a.green - b.green, red = a.red - b.red;
  return blue * blue + green * green + red * red;
}

int NearestPaletteEntry(const Palette& palette, const Colour& colour) {
  // Above the largest distance between colours in 0..255, 3 * 255 * 255 = 195075, so entry 0
  // always replaces it.
  int32_t bestDistance = 200000;
  int bestIndex = 0;
  for (int i = 0; i < PaletteSize; ++i) {
    const int32_t distance = SquaredDistance(palette.entries[static_cast<size_t>(i)], colour);
    if (distance < bestDistance) {
      bestDistance = distance;
      bestIndex = i;
    }
  }
  return bestIndex;
}

namespace {
constexpr size_t CacheEntries = size_t{1} << 24;
}

NearestColourCache::NearestColourCache(const Palette& palette) {
  // Anonymous pages read as zero and cost nothing until touched, so a picture's memory grows
  // with its distinct colours, not with its size.
  void* memory = ::mmap(nullptr, CacheEntries, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  table_ = static_cast<uint8_t*>(memory);
  for (int i = 0; i < PaletteSize; ++i) {
    const Colour& entry = palette.entries[static_cast<size_t>(i)];
    blue_[static_cast<size_t>(i)] = entry.blue;
    green_[static_cast<size_t>(i)] = entry.green;
    red_[static_cast<size_t>(i)] = entry.red;
  }
}

NearestColourCache::~NearestColourCache() { ::munmap(table_, CacheEntries); }

// The key holds red, green and blue from the high byte down and must be below 2^24, the table's
// length: 0x0A141E is red 10, green 20, blue 30.
int NearestColourCache::Search(uint32_t key) {
  const int32_t red = static_cast<int32_t>(key >> 16), green = static_cast<int32_t>((key >> 8) & 0xFF),
                blue = static_cast<int32_t>(key & 0xFF);
  alignas(64) int32_t distance[PaletteSize];
  for (size_t i = 0; i < PaletteSize; ++i) {
    const int32_t b = blue_[i] - blue, g = green_[i] - green, r = red_[i] - red;
    distance[i] = b * b + g * g + r * r;
  }
  int32_t best = distance[0];
  for (size_t i = 1; i < PaletteSize; ++i) best = distance[i] < best ? distance[i] : best;
  int index = 0;
  while (distance[index] != best) ++index;  // the lowest index at the smallest distance
  // Stored one higher because 0 marks a colour not yet searched; index 127 becomes 128, which
  // still fits a byte.
  table_[key] = static_cast<uint8_t>(index + 1);
  return index;
}

}  // namespace gtia
