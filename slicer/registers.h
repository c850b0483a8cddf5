// Colour registers from line to line.
//
// Line 0 puts its (merged) colours into registers 0..8. Every later line keeps the colours that
// a register of the line above already held, in that register (at most CarryLimit of them),
// merges the rest down to MaxChangesPerLine new colours, places those in the lowest free
// registers, and records its changes, always MaxChangesPerLine of them, in sliced.dli.
//
// With a fixed border (data.border), the border's colour leads line 0's merged list and takes
// register 8, the others registers 0..7; every later line carries it in register 8 before any
// other colour, so it counts against CarryLimit, is never merged away and never changes, and the
// new colours find their free registers among 0..7.
#pragma once

#include <cstdint>

#include "slicer/slice_lines.h"
#include "slicer/working_data.h"

namespace gtia {

// Line 0, after the first-line merge: registers 0..n-1 take the ranked colours (with a fixed
// border: the first register 8, the rest 0..n-2) and every pixel its register; then the sink has
// the initial registers. A pixel whose colour has no register goes to the sink's ColourMissing
// and keeps its output pixel.
void AllocateFirstLineRegisters(SlicerData& data, SliceSink& sink);

// Line y >= 1: carry, candidate list, later-line merge, new colours, pixel mapping, refill and
// the line's two change records, handed to the sink as they are made. Stops with
// NoFreeRegister when a new colour finds no free register and with PixelWithoutRegister when a
// pixel's colour is in no register.
SliceEnding AllocateLaterLineRegisters(SlicerData& data, int16_t y, SliceSink& sink);

}  // namespace gtia
