// What each line asks of its registers: its pixels' colours with their counts, and the cost of
// showing each of those colours as each palette colour: the squared distance of their sRGB
// values, what the plain error counts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"

namespace gtia::eye {

struct CensusEntry {
  uint32_t key = 0;    // a row of Census::costs
  uint32_t count = 0;  // pixels of the line with that colour
};

struct Census {
  int height = 0;
  std::vector<int32_t> costs;          // key x PaletteSize + palette index
  std::vector<CensusEntry> entries;    // line by line, keys ascending within a line
  std::vector<size_t> lineStart;       // height + 1 offsets into entries

  std::span<const CensusEntry> Line(int line) const {
    return {entries.data() + lineStart[static_cast<size_t>(line)],
            lineStart[static_cast<size_t>(line) + 1] - lineStart[static_cast<size_t>(line)]};
  }
  const int32_t* CostsOf(uint32_t key) const { return costs.data() + static_cast<size_t>(key) * PaletteSize; }
};

// A picture's own colours: one key per distinct colour.
Census CensusOfColours(const RgbPicture& picture, const Palette& palette);

}  // namespace gtia::eye
