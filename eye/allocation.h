// Choosing the colours the registers hold on every line: line 0's nine, then each later line's
// two changes, for the least cost over the line and (weighed less) the few lines below it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "eye/census.h"
#include "eye/eye_slicer.h"

namespace gtia::eye {

struct AllocationRule {
  int pairCandidates = 32;                           // colours tried in pairs, 2..128
  std::array<int32_t, 4> lookaheadWeights{8, 4, 2};  // in 1/16 of the line's own weight; 0 ends
};

struct Allocation {
  std::array<uint8_t, 9> initialColours{};
  std::vector<LineChanges> changes;  // lines 1 .. height - 1
  std::vector<uint8_t> lineColours;  // 9 per line: the registers' palette indices as shown
};

// With Border::Fixed, register 8 holds one colour on every line, no record names it, and
// registers 0..7 are chosen around it: of the BorderCandidates colours that are the nearest (least
// cost) for the most pixels, the one whose allocation costs least.
Allocation AllocateRegisters(const Census& census, const AllocationRule& rule, Border border = Border::Changing);

// A fixed border's colour serves every line without a register spent or changed for it, so it
// is sought among the colours that are the nearest for the most pixels; which of those serves
// best shows only in the allocation around it, so each of the first few is tried.
inline constexpr size_t BorderCandidateCount = 2;
// The palette indices that `nearestFor` (pixels, or their weight, per palette index) gives most,
// BorderCandidateCount of them at the most, most first, ties to the lower index; one that is the
// nearest for no pixel only when none is.
std::vector<uint8_t> BorderCandidates(const std::array<double, PaletteSize>& nearestFor);

// A later line's two records for its `changes` (0..2) changes, which are made to `colours`: a
// slot with nothing to change holds a fill record, register 0 rewritten with the colour it holds
// at that moment (after slot 0).
LineChanges RecordChanges(int changes, const std::array<uint8_t, 2>& registerNumber,
                          const std::array<uint8_t, 2>& colour, std::array<uint8_t, 9>& colours);

}  // namespace gtia::eye
