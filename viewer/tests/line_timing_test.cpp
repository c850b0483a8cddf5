// The line loop's timing, counted from the assembled bytes (viewer_bytes.h) rather than run in
// an emulator that does not count cycles. The program's own set-up and the display-list
// interrupt run on the picture's memory in a 6502 cycle counter (cycle_counter.h), and the
// cycles between one WSYNC and the next, plus what ANTIC takes of them, are held against the
// scan line. Figures from the Atari 400/800 Hardware Manual (1982), section II:
//   - a scan line is 114 machine cycles; its horizontal blank, 40 of them, comes first;
//   - a write to WSYNC stops the CPU until 7 cycles before the next line begins;
//   - ANTIC takes a cycle for every byte it fetches: 9 for memory refresh on every line, one per
//     display-list byte (3 for an instruction with a load-memory-scan address), and in mode F one
//     screen byte per 4 colour clocks of playfield: 40 a line (normal playfield), 48 (wide);
//   - display-list and player/missile fetches fall in the horizontal blank.
// Where in the line the refresh and screen fetches fall is not known here, so the counts are
// bounds: between two WSYNC releases (114 cycles) ANTIC takes at most one line's refresh and
// screen bytes and the next line's display-list bytes, since every picture line fetches the
// same; a store after a release may be held back by every cycle left of the line above, the
// next line's display-list bytes, all 9 refresh cycles and the screen bytes of as much playfield
// as does not fit beside the horizontal blank (148 colour clocks): 3 of the normal playfield, 11
// of the wide one. The viewer turns player/missile DMA off. The interrupt is taken as coming at the start of the blank line above the picture; the
// CPU first ends the instruction it is in (at most 7 cycles), takes 7 for the interrupt and 11
// in the operating system's dispatch (BIT NMIST, BPL, JMP (VDSLST)).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iostream>
#include <stdexcept>

#include "viewer/tests/cycle_counter.h"
#include "viewer/tests/fixtures.h"
#include "viewer/viewer_bytes.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

constexpr int CyclesPerLine = 114;
constexpr int HorizontalBlankCycles = 40;
constexpr int WsyncRelease = CyclesPerLine - 7;  // the cycle of a line at which WSYNC lets go
constexpr int RefreshCycles = 9;
constexpr int ColourClocksOutsideBlank = 2 * (CyclesPerLine - HorizontalBlankCycles);
constexpr int ColourClocksPerScreenByte = 4;
constexpr int FirstScanLine = 8;  // of the display list
constexpr int VerticalBlankScanLine = 248;
constexpr int InterruptEntryCycles = 7 + 7 + 11;

constexpr uint16_t Wsync = 0xD40A;
constexpr uint16_t FirstColourRegister = 0xD012, LastColourRegister = 0xD01A;
constexpr uint16_t FreeMemory = 0x4F00;  // between the viewer's tables and the .xex's screen

struct Timing {
  std::string fault;                   // the first rule broken; empty when all hold
  int entryMargin = INT_MAX;           // spare cycles before the interrupt's first WSYNC
  int loopMargin = INT_MAX;            // least spare cycles between a release and the next WSYNC
  int earliestStore = INT_MAX;         // the cycle of the horizontal blank a colour store lands on
  int latestStore = INT_MIN;
  int endScanLine = 0, endCycle = 0;   // the latest cycle at which the interrupt is over
  int verticalBlankMargin = INT_MAX;   // cycles from there to the vertical blank
};

// Runs from `start` until it returns to `sentinel` (a subroutine) or an RTI (the interrupt),
// handing every step to `onStep`; false, with `fault` set, on an opcode outside the table or a
// run that does not end.
bool Run(Cpu& cpu, Memory& memory, uint16_t start, std::string& fault, const std::function<void(const Step&)>& onStep,
         uint16_t sentinel = 0) {
  cpu.pc = start;
  for (int steps = 0; steps < 1'000'000; ++steps) {
    if (sentinel != 0 && cpu.pc == sentinel) return true;
    const auto step = Execute(cpu, memory, fault);
    if (!step) return false;
    onStep(*step);
    if (step->returned) return true;
  }
  fault = "the code does not end";
  return false;
}

// Times the display-list interrupt over the picture in `memory`, whose display list ANTIC
// reads as `view`.
Timing TimeLineKernel(Memory memory, const AnticView& view, int screenBytes) {
  Timing t;
  Cpu cpu;
  const auto nothing = [](const Step&) {};
  // PrepareChangeTables, called as the program calls it; returns to the sentinel pushed here.
  constexpr uint16_t Sentinel = 0xFFF0;
  memory[0x1FF] = static_cast<uint8_t>((Sentinel - 1) >> 8);
  memory[0x1FE] = static_cast<uint8_t>((Sentinel - 1) & 0xFF);
  cpu.s = 0xFD;
  if (!Run(cpu, memory, viewer_bytes::PrepareChangeTables, t.fault, nothing, Sentinel)) return t;

  const int height = static_cast<int>(view.lines.size());
  const int top = FirstScanLine + view.blankLines;  // picture line 0's scan line
  const auto displayListBytes = [&](int scanLine) {
    const int line = scanLine - top;
    if (line >= height) return 3;  // the jump back
    return std::count(view.memoryScanLines.begin(), view.memoryScanLines.end(), line) ? 3 : 1;
  };
  const auto fail = [&t](const std::string& why) {
    if (t.fault.empty()) t.fault = why;
  };

  // The interrupt's return address and flags, as the CPU pushes them.
  cpu.s = 0xFF;
  memory[0x1FF] = 0x12;
  memory[0x1FE] = 0x34;
  memory[0x1FD] = 0x00;
  cpu.s = 0xFC;

  // A segment runs from a release (or the interrupt's start) to the next WSYNC write; its
  // cycles are counted from its first, together with the most that ANTIC can take of them.
  int line = top - 1;       // the scan line the segment starts on
  int startCycle = 0;       // the cycle of that line it starts at
  int cycles = InterruptEntryCycles;
  int dma = RefreshCycles + displayListBytes(line);
  bool afterRelease = false;
  std::vector<int> storesOnLine(static_cast<size_t>(height), 0);

  const auto onStep = [&](const Step& step) {
    const int lastCycle = cycles + step.cycles - 1;  // of this instruction, from the segment's start
    if (step.written >= FirstColourRegister && step.written <= LastColourRegister) {
      const int pictureLine = line + 1 - top;  // the line whose horizontal blank comes next
      if (!afterRelease) {
        fail("a colour store before the first WSYNC");
      } else if (pictureLine >= 0 && pictureLine < height) {
        const int earliest = startCycle + lastCycle - CyclesPerLine;
        const int held = (CyclesPerLine - startCycle) + displayListBytes(line + 1) + RefreshCycles +
                         std::max(0, screenBytes * ColourClocksPerScreenByte - ColourClocksOutsideBlank) /
                             ColourClocksPerScreenByte;
        const int latest = earliest + held;
        t.earliestStore = std::min(t.earliestStore, earliest);
        t.latestStore = std::max(t.latestStore, latest);
        ++storesOnLine[static_cast<size_t>(pictureLine)];
        if (earliest < 0) {
          fail("picture line " + std::to_string(pictureLine) + ": a colour store lands " + std::to_string(-earliest) +
               " cycles before the line above ends");
        } else if (latest >= HorizontalBlankCycles) {
          fail("picture line " + std::to_string(pictureLine) + ": a colour store may land at cycle " +
               std::to_string(latest) + ", after the horizontal blank");
        }
      }
    }
    cycles += step.cycles;
    if (step.written == Wsync) {
      // The write must come before the cycle at which WSYNC lets go on this line.
      const int writeCycle = startCycle + lastCycle + dma;
      const int lineEnd = afterRelease ? WsyncRelease + CyclesPerLine : WsyncRelease;
      const int margin = lineEnd - 1 - writeCycle;
      if (afterRelease) {
        t.loopMargin = std::min(t.loopMargin, margin);
      } else {
        t.entryMargin = margin;
      }
      if (margin < 0) {
        fail("scan line " + std::to_string(line) + ": WSYNC is written " + std::to_string(-margin) +
             " cycles too late, so a line is lost");
      }
      if (afterRelease) ++line;
      startCycle = WsyncRelease;
      cycles = 0;
      dma = RefreshCycles + screenBytes + displayListBytes(line + 1);
      afterRelease = true;
    }
    if (step.returned) {
      const int end = startCycle + cycles - 1 + dma;
      t.endScanLine = line + end / CyclesPerLine;
      t.endCycle = end % CyclesPerLine;
      t.verticalBlankMargin = (VerticalBlankScanLine - line) * CyclesPerLine - end - 1;
      if (t.verticalBlankMargin < 0) {
        fail("the interrupt may still run at scan line " + std::to_string(t.endScanLine) +
             ", cycle " + std::to_string(t.endCycle) + ": the vertical blank comes at scan line 248");
      }
    }
  };
  if (!Run(cpu, memory, viewer_bytes::LineKernel, t.fault, onStep)) return t;
  for (int y = 1; y < height; ++y) {
    if (storesOnLine[static_cast<size_t>(y)] != 2) {
      fail("picture line " + std::to_string(y) + " gets " + std::to_string(storesOnLine[static_cast<size_t>(y)]) +
           " colour stores in its horizontal blank, not 2");
    }
  }
  return t;
}

struct Picture {
  DisplayFiles files;
  Memory memory{};
  AnticView view;
  int screenBytes = 0;
};

Picture LayOut(int width, int height) {
  Picture p;
  p.files = RandomDisplayFiles(width, height, static_cast<uint32_t>(width * 1000 + height));
  p.screenBytes = width > 80 ? 48 : 40;
  const auto image = BuildViewerImage(p.files, XexScreenStart);
  EXPECT_TRUE(image) << image.error().Message();
  if (image) {
    Load(p.memory, *image);
    p.view = WalkDisplayList(p.memory, viewer_bytes::DisplayList, p.screenBytes);
  }
  return p;
}

// Every height the viewer accepts that has an interrupt, in both playfield widths.
TEST(LineTiming, EveryLineFitsAndTheInterruptEndsBeforeTheVerticalBlank) {
  for (const int width : {80, 96}) {
    Timing worst;
    int tallestEndLine = 0, tallestEndCycle = 0;
    for (int height = 2; height <= MaxViewerLines; ++height) {
      const Picture p = LayOut(width, height);
      const Timing t = TimeLineKernel(p.memory, p.view, p.screenBytes);
      ASSERT_EQ(t.fault, "") << width << " x " << height;
      worst.entryMargin = std::min(worst.entryMargin, t.entryMargin);
      worst.loopMargin = std::min(worst.loopMargin, t.loopMargin);
      worst.earliestStore = std::min(worst.earliestStore, t.earliestStore);
      worst.latestStore = std::max(worst.latestStore, t.latestStore);
      worst.verticalBlankMargin = std::min(worst.verticalBlankMargin, t.verticalBlankMargin);
      if (height == MaxViewerLines) {
        tallestEndLine = t.endScanLine;
        tallestEndCycle = t.endCycle;
      }
    }
    std::cout << (width > 80 ? "wide" : "normal") << " playfield, heights 2.." << MaxViewerLines
              << ": the interrupt's first WSYNC with " << worst.entryMargin << " cycles to spare; the loop with "
              << worst.loopMargin << " to spare a line; colour stores at cycles " << worst.earliestStore << ".."
              << worst.latestStore << " of the horizontal blank (0.." << HorizontalBlankCycles - 1
              << "); at " << MaxViewerLines << " lines the interrupt is over by scan line " << tallestEndLine
              << ", cycle " << tallestEndCycle << ", at least " << worst.verticalBlankMargin
              << " cycles before the vertical blank\n";
  }
}

// The same count must refuse a loop that no longer fits: each case patches the assembled bytes,
// reaching into a subroutine in free memory through a JSR where the change needs more room.
struct SlowedCase {
  const char* name;
  std::function<void(Memory&)> patch;
  const char* fault;
};
void PrintTo(const SlowedCase& c, std::ostream* out) { *out << c.name; }

// The three NOPs before the stores; LineLoopEnd is the PLA TAY PLA after the loop's branch.
uint16_t WaitBeforeStores() { return static_cast<uint16_t>(viewer_bytes::StoreSlot0 - 3); }

void Put(Memory& memory, uint16_t at, std::initializer_list<uint8_t> bytes) {
  for (const uint8_t byte : bytes) memory[at++] = byte;
}
uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
uint8_t High(uint16_t word) { return static_cast<uint8_t>(word >> 8); }

const std::vector<SlowedCase>& SlowedCases() {
  static const std::vector<SlowedCase> cases = {
      // JSR to an RTS takes 12 cycles where the NOPs took 6.
      {"SixCyclesMoreBeforeTheStores",
       [](Memory& m) {
         Put(m, WaitBeforeStores(), {0x20, Low(FreeMemory), High(FreeMemory)});
         Put(m, FreeMemory, {0x60});
       },
       "after the horizontal blank"},
      // The loop's first load made through a JSR: 12 cycles more, after the stores.
      {"TwelveCyclesMoreInTheLoads",
       [](Memory& m) {
         Put(m, FreeMemory, {m[viewer_bytes::NextLine], m[viewer_bytes::NextLine + 1u], m[viewer_bytes::NextLine + 2u], 0x60});
         Put(m, viewer_bytes::NextLine, {0x20, Low(FreeMemory), High(FreeMemory)});
       },
       "cycles too late, so a line is lost"},
      // A JMP to the next instruction: 3 cycles where the NOPs took 6.
      {"NoWaitBeforeTheStores",
       [](Memory& m) {
         const uint16_t stores = static_cast<uint16_t>(WaitBeforeStores() + 3);
         Put(m, WaitBeforeStores(), {0x4C, Low(stores), High(stores)});
       },
       "before the line above ends"},
      // Waits for the last line's end and puts line 0's colours back from the picture header
      // itself, then pulls the registers as before.
      {"ColoursPutBackAfterTheLastLine",
       [](Memory& m) {
         Put(m, viewer_bytes::LineLoopEnd, {0x20, Low(FreeMemory), High(FreeMemory)});
         const uint16_t colours = viewer_bytes::PictureHeader + 2, back = viewer_bytes::LineLoopEnd + 3;
         Put(m, FreeMemory,
             {0x8D, Low(Wsync), High(Wsync),                            // sta WSYNC
              0xA2, 0x08,                                               // ldx #8
              0xBD, Low(colours), High(colours),                        // lda InitialColours,x
              0x9D, Low(FirstColourRegister), High(FirstColourRegister),  // sta COLPM0,x
              0xCA, 0x10, 0xF7,                                         // dex, bpl
              0x68, 0x68,                                               // drop the JSR's return
              0x68, 0xA8, 0x68,                                         // pla, tay, pla
              0x4C, Low(back), High(back)});                            // on to TAX PLA RTI
       },
       "the vertical blank comes at scan line 248"},
  };
  return cases;
}

const SlowedCase& Slowed(const std::string& name) {
  for (const SlowedCase& c : SlowedCases()) {
    if (c.name == name) return c;
  }
  throw std::out_of_range(name);
}

class SlowedLoop : public ::testing::TestWithParam<SlowedCase> {};

TEST_P(SlowedLoop, FailsTheCount) {
  Picture p = LayOut(96, MaxViewerLines);
  ASSERT_EQ(TimeLineKernel(p.memory, p.view, p.screenBytes).fault, "");
  ASSERT_TRUE(p.memory[WaitBeforeStores()] == 0xEA && p.memory[WaitBeforeStores() + 2u] == 0xEA) << "the NOPs moved";
  ASSERT_EQ(p.memory[viewer_bytes::LineLoopEnd], 0x68) << "the loop no longer ends with PLA";
  GetParam().patch(p.memory);
  const Timing t = TimeLineKernel(p.memory, p.view, p.screenBytes);
  EXPECT_NE(t.fault.find(GetParam().fault), std::string::npos) << t.fault;
}

INSTANTIATE_TEST_SUITE_P(Patches, SlowedLoop, ::testing::ValuesIn(SlowedCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The tallest pictures, under a loop that puts the colours back itself: only those that reach
// scan line 246 or 247 run into the vertical blank.
TEST(SlowedLoop, ColoursPutBackReachTheVerticalBlankOnlyForTheTallest) {
  std::vector<int> late;
  for (int height = 200; height <= MaxViewerLines; ++height) {
    Picture p = LayOut(80, height);
    Slowed("ColoursPutBackAfterTheLastLine").patch(p.memory);
    if (!TimeLineKernel(p.memory, p.view, p.screenBytes).fault.empty()) late.push_back(height);
  }
  EXPECT_EQ(late, (std::vector<int>{232, 238, 239}));
}

}  // namespace
}  // namespace gtia::testing
