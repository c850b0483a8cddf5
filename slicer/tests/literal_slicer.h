// The slicer written out step by step, each rule as it reads, with no shortcut: every merge pass
// at every threshold, the ranking as a scan over all counts, the candidate list by comparison.
// Slow, and only for checking the real one against.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "slicer/working_data.h"
#include "tests/support/test_support.h"

namespace gtia::testing {

// The merge procedure pass by pass, rewriting the line at every merge.
int16_t LiteralMerge(ColourList& list, int16_t protectedCount, int16_t targetCount,
                     std::span<int16_t> linePixels, const DistanceTable& distances);

struct LiteralSlice {
  int status = 0;             // 1 after "bakana", "WTF." or a free register 0 in a fill record
  std::string console;        // the "is missing", "bakana" and "WTF." lines
  Bytes packedPixels, initialRegisters, changeTable;
  std::vector<uint8_t> screen = std::vector<uint8_t>(320 * 200, 0);
};

// Slices a picture that the slicer accepts (width 0..192, height 0..257, pixels 0..127).
LiteralSlice SliceLiterally(const Palette& palette, const Bytes& indexedPicture);

}  // namespace gtia::testing
