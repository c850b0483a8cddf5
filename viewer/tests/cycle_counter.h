// The 6502 instructions that the viewer's line loop and its set-up use, with the number of
// machine cycles each takes, run on a copy of the Atari's memory. The cycle table is the
// processor's own: an indexed read that crosses a page costs one cycle more, a taken branch one
// more, and one more again when it lands on another page than the instruction after it. Every
// store writes on its last cycle. Decimal mode is not modelled: the viewer clears it first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/tests/fixtures.h"

namespace gtia::testing {

struct Cpu {
  uint16_t pc = 0;
  uint8_t a = 0, x = 0, y = 0, s = 0xFF;
  bool negative = false, zero = false, carry = false;
};

struct Step {
  uint16_t address = 0;     // of the instruction
  uint8_t opcode = 0;
  int cycles = 0;
  int written = -1;         // the address a store wrote, on its last cycle; -1 for none
  bool returned = false;    // an RTI: the interrupt is over
};

// Runs the instruction at cpu.pc. Returns nothing for an opcode outside the table, whose
// cycles this counter cannot know; `fault` then says which and where.
std::optional<Step> Execute(Cpu& cpu, Memory& memory, std::string& fault);

}  // namespace gtia::testing
