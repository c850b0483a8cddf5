// Colour registers from line to line.
//
// Line 0 puts its (merged) colours into registers 0..8. Every later line keeps the colours that
// a register of the line above already held, in that register (at most CarryLimit of them),
// merges the rest down to MaxChangesPerLine new colours, places those in the lowest free
// registers, and records its changes, always MaxChangesPerLine of them, in sliced.dli.
#pragma once

#include <cstdint>

#include "common/program.h"
#include "slicer/output_files.h"
#include "slicer/working_data.h"

namespace gtia {

// Line 0, after the first-line merge: registers 0..n-1 take the ranked colours, every pixel its
// register, and sliced.pal is written and closed. A pixel whose colour has no register prints
// "line  0 <index> is missing" and keeps its output pixel.
void AllocateFirstLineRegisters(Program& program, SlicerData& data, OutputFiles& files);

// Line y >= 1: carry, candidate list, later-line merge, new colours, pixel mapping, refill and
// the line's two change records. Ends the program with "bakana" when a new colour finds no
// free register and with "WTF." when a pixel's colour is in no register.
void AllocateLaterLineRegisters(SlicerData& data, int16_t y, OutputFiles& files);

}  // namespace gtia
