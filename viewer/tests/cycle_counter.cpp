/*
 * Interprets one 6502 instruction per call and counts its cycles. The opcode byte indexes a table
 * built at compile time, which gives the operation, the addressing mode and the base cycles. The
 * mode then yields the operand or address and the address of the following instruction, and the
 * operation changes registers, flags and memory. Penalties for pages and taken branches are added
 * along the way. The program counter is stored last, so calling again with the same Cpu and Memory
 * continues the program.
 */
#include "viewer/tests/cycle_counter.h"

#include <array>
#include <cstdio>

namespace gtia::testing {
namespace {

enum class Op {
  None, Adc, Bcc, Bcs, Beq, Bit, Bmi, Bne, Bpl, Clc, Cmp, Cpx, Cpy, Dex, Dey, Inx, Iny, Jmp, Jsr,
  Lda, Ldx, Ldy, Nop, Pha, Pla, Rti, Rts, Sta, Stx, Sty, Tax, Tay, Txa, Tya
};
enum class Mode { Implied, Immediate, Absolute, AbsoluteX, AbsoluteY, Relative };

struct Instruction {
  Op op = Op::None;
  Mode mode = Mode::Implied;
  int cycles = 0;  // without the page and branch penalties
};

// Opcodes without a put keep Op::None, which is how Execute tells that it has no timing for them.
constexpr std::array<Instruction, 256> Table() {
  std::array<Instruction, 256> t{};
  const auto put = [&t](int opcode, Op op, Mode mode, int cycles) { t[static_cast<size_t>(opcode)] = {op, mode, cycles}; };
  put(0x18, Op::Clc, Mode::Implied, 2);
  put(0x40, Op::Rti, Mode::Implied, 6);
  put(0x48, Op::Pha, Mode::Implied, 3);
  put(0x60, Op::Rts, Mode::Implied, 6);
  put(0x68, Op::Pla, Mode::Implied, 4);
  put(0x88, Op::Dey, Mode::Implied, 2);
  put(0x8A, Op::Txa, Mode::Implied, 2);
  put(0x98, Op::Tya, Mode::Implied, 2);
  put(0xA8, Op::Tay, Mode::Implied, 2);
  put(0xAA, Op::Tax, Mode::Implied, 2);
  put(0xC8, Op::Iny, Mode::Implied, 2);
  put(0xCA, Op::Dex, Mode::Implied, 2);
  put(0xE8, Op::Inx, Mode::Implied, 2);
  put(0xEA, Op::Nop, Mode::Implied, 2);
  put(0x69, Op::Adc, Mode::Immediate, 2);
  put(0xA0, Op::Ldy, Mode::Immediate, 2);
  put(0xA2, Op::Ldx, Mode::Immediate, 2);
  put(0xA9, Op::Lda, Mode::Immediate, 2);
  put(0xC0, Op::Cpy, Mode::Immediate, 2);
  put(0xC9, Op::Cmp, Mode::Immediate, 2);
  put(0xE0, Op::Cpx, Mode::Immediate, 2);
  put(0x4C, Op::Jmp, Mode::Absolute, 3);
  put(0x20, Op::Jsr, Mode::Absolute, 6);
  put(0x2C, Op::Bit, Mode::Absolute, 4);
  put(0x8C, Op::Sty, Mode::Absolute, 4);
  put(0x8D, Op::Sta, Mode::Absolute, 4);
  put(0x8E, Op::Stx, Mode::Absolute, 4);
  put(0xAC, Op::Ldy, Mode::Absolute, 4);
  put(0xAD, Op::Lda, Mode::Absolute, 4);
  put(0xAE, Op::Ldx, Mode::Absolute, 4);
  put(0xBD, Op::Lda, Mode::AbsoluteX, 4);
  put(0xB9, Op::Lda, Mode::AbsoluteY, 4);
  put(0xBE, Op::Ldx, Mode::AbsoluteY, 4);
  put(0x9D, Op::Sta, Mode::AbsoluteX, 5);  // a store takes its fifth cycle, page crossed or not
  put(0x99, Op::Sta, Mode::AbsoluteY, 5);
  put(0x10, Op::Bpl, Mode::Relative, 2);
  put(0x30, Op::Bmi, Mode::Relative, 2);
  put(0x90, Op::Bcc, Mode::Relative, 2);
  put(0xB0, Op::Bcs, Mode::Relative, 2);
  put(0xD0, Op::Bne, Mode::Relative, 2);
  put(0xF0, Op::Beq, Mode::Relative, 2);
  return t;
}
constexpr std::array<Instruction, 256> Instructions = Table();

// Low byte first, as the 6502 stores addresses. The second address wraps at 16 bits, so a word at
// $FFFF takes its high byte from $0000.
uint16_t Word(const Memory& memory, uint16_t at) {
  return static_cast<uint16_t>(memory[at] | memory[static_cast<uint16_t>(at + 1)] << 8);
}
bool SamePage(uint16_t a, uint16_t b) { return (a >> 8) == (b >> 8); }

}  // namespace

std::optional<Step> Execute(Cpu& cpu, Memory& memory, std::string& fault) {
  Step step;
  step.address = cpu.pc;
  step.opcode = memory[cpu.pc];
  const Instruction& in = Instructions[step.opcode];
  // Leaves before any register or memory changes, so cpu.pc still points at the refused opcode.
  if (in.op == Op::None) {
    char text[64];
    std::snprintf(text, sizeof text, "opcode $%02X at $%04X is not in the cycle table", step.opcode, cpu.pc);
    fault = text;
    return std::nullopt;
  }
  step.cycles = in.cycles;
  const uint16_t operandAt = static_cast<uint16_t>(cpu.pc + 1);
  uint16_t next = cpu.pc;
  uint16_t address = 0;
  uint8_t immediate = 0;
  switch (in.mode) {
    case Mode::Implied: next = static_cast<uint16_t>(cpu.pc + 1); break;
    case Mode::Immediate:
    case Mode::Relative:
      immediate = memory[operandAt];
      next = static_cast<uint16_t>(cpu.pc + 2);
      break;
    case Mode::Absolute:
    case Mode::AbsoluteX:
    case Mode::AbsoluteY: {
      const uint16_t base = Word(memory, operandAt);
      const uint8_t index = in.mode == Mode::AbsoluteX ? cpu.x : in.mode == Mode::AbsoluteY ? cpu.y : 0;
      address = static_cast<uint16_t>(base + index);
      // Only a read pays for the page: a store always takes the longer way.
      const bool read = in.op == Op::Lda || in.op == Op::Ldx || in.op == Op::Ldy;
      // Base $40F0 with index $20 gives $4110, on another page, so a load takes 5 cycles instead
      // of 4. Stores already have the fifth cycle in the table.
      if (in.mode != Mode::Absolute && read && !SamePage(base, address)) ++step.cycles;
      next = static_cast<uint16_t>(cpu.pc + 3);
      break;
    }
  }
  // Memory is read only when an operation calls this, so stores and jumps never read their target.
  const auto value = [&]() -> uint8_t { return in.mode == Mode::Immediate ? immediate : memory[address]; };
  const auto setNZ = [&cpu](uint8_t v) {
    cpu.zero = v == 0;
    cpu.negative = (v & 0x80) != 0;
  };
  const auto compare = [&](uint8_t reg) {
    const uint8_t v = value();
    // Carry set means that no borrow was needed: 5 against 7 clears it, and the difference $FE
    // sets negative.
    cpu.carry = reg >= v;
    setNZ(static_cast<uint8_t>(reg - v));
  };
  const auto branch = [&](bool taken) {
    if (!taken) return;
    // The offset is signed and counts from the instruction after the branch. A branch at $4010
    // with offset $FE goes from $4012 back to $4010, on the same page, for 3 cycles in all.
    const uint16_t target = static_cast<uint16_t>(next + static_cast<int8_t>(immediate));
    step.cycles += SamePage(next, target) ? 1 : 2;
    next = target;
  };
  // The stack pointer is the next free slot: push writes and then decrements, pull increments and
  // then reads. Being 8 bits wide, it wraps inside page 1.
  const auto push = [&](uint8_t v) { memory[static_cast<uint16_t>(0x100 + cpu.s--)] = v; };
  const auto pull = [&]() { return memory[static_cast<uint16_t>(0x100 + ++cpu.s)]; };
  const auto store = [&](uint8_t v) {
    memory[address] = v;
    step.written = address;
  };

  switch (in.op) {
    case Op::None: break;
    case Op::Adc: {
      // Summed as an int so that the ninth bit survives for the carry: $F0 + $20 gives $110,
      // leaving $10 in A with carry set.
      const int sum = cpu.a + value() + (cpu.carry ? 1 : 0);
      cpu.carry = sum > 0xFF;
      cpu.a = static_cast<uint8_t>(sum);
      setNZ(cpu.a);
      break;
    }
    case Op::Bcc: branch(!cpu.carry); break;
    case Op::Bcs: branch(cpu.carry); break;
    case Op::Beq: branch(cpu.zero); break;
    case Op::Bit:  // V is not modelled
      cpu.zero = (cpu.a & value()) == 0;
      cpu.negative = (value() & 0x80) != 0;
      break;
    case Op::Bmi: branch(cpu.negative); break;
    case Op::Bne: branch(!cpu.zero); break;
    case Op::Bpl: branch(!cpu.negative); break;
    case Op::Clc: cpu.carry = false; break;
    case Op::Cmp: compare(cpu.a); break;
    case Op::Cpx: compare(cpu.x); break;
    case Op::Cpy: compare(cpu.y); break;
    case Op::Dex: setNZ(--cpu.x); break;
    case Op::Dey: setNZ(--cpu.y); break;
    case Op::Inx: setNZ(++cpu.x); break;
    case Op::Iny: setNZ(++cpu.y); break;
    case Op::Jmp: next = address; break;
    case Op::Jsr: {
      // The address pushed is that of the last byte of the JSR, high byte first. A JSR at $4000
      // pushes $40 and $02, and RTS adds one to return to $4003.
      const uint16_t back = static_cast<uint16_t>(next - 1);
      push(static_cast<uint8_t>(back >> 8));
      push(static_cast<uint8_t>(back & 0xFF));
      next = address;
      break;
    }
    case Op::Lda: setNZ(cpu.a = value()); break;
    case Op::Ldx: setNZ(cpu.x = value()); break;
    case Op::Ldy: setNZ(cpu.y = value()); break;
    case Op::Nop: break;
    case Op::Pha: push(cpu.a); break;
    case Op::Pla: setNZ(cpu.a = pull()); break;
    case Op::Rti: {
      // The pulled byte is dropped: it only moves the stack pointer to the return address, and the
      // flags in cpu stay as the handler left them.
      pull();  // the flags
      const uint8_t low = pull();
      // Unlike RTS, adds nothing: the stacked address is itself the next instruction.
      next = static_cast<uint16_t>(low | pull() << 8);
      step.returned = true;
      break;
    }
    case Op::Rts: {
      // Pulled in a statement of its own, because C++ does not fix the order in which two pulls
      // within one expression would run.
      const uint8_t low = pull();
      next = static_cast<uint16_t>((low | pull() << 8) + 1);
      break;
    }
    case Op::Sta: store(cpu.a); break;
    case Op::Stx: store(cpu.x); break;
    case Op::Sty: store(cpu.y); break;
    case Op::Tax: setNZ(cpu.x = cpu.a); break;
    case Op::Tay: setNZ(cpu.y = cpu.a); break;
    case Op::Txa: setNZ(cpu.a = cpu.x); break;
    case Op::Tya: setNZ(cpu.a = cpu.y); break;
  }
  cpu.pc = next;
  return step;
}

}  // namespace gtia::testing
