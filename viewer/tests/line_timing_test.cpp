// The line loop's timing, counted from the assembled bytes (viewer_bytes.h) rather than run in
// an emulator that does not count cycles. The program's own set-up and the display-list
// interrupt run on the picture's memory in a 6502 cycle counter (cycle_counter.h), and every
// cycle of every instruction is laid on a model of the scan lines: a cycle that ANTIC takes for
// its DMA is one the CPU waits for, a write to WSYNC halts the CPU until its release, and every
// colour store must land where its change cannot show: after the last pixel of the line above,
// before the first pixel of its own line, and inside the horizontal blank (register 8 is the
// border, so a change of it outside the blank shows there).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>

#include "viewer/tests/cycle_counter.h"
#include "viewer/tests/fixtures.h"
#include "viewer/viewer_bytes.h"
#include "viewer/viewer_image.h"

namespace gtia::testing {
namespace {

// Where everything falls on a scan line. ANTIC counts a line in machine cycles 0..113; cycle c
// is colour clocks 2c and 2c + 1, the line 228 colour clocks. Sources:
//   (M)  Atari 400/800 Hardware Manual (1982), section II: the line's length, the playfield's
//        edges (as the player positions count them), what ANTIC fetches and how many bytes;
//   (C)  the 6502 data sheet: instruction and interrupt cycles;
//   (OS) the operating system's NMI handler;
//   (H)  ANTIC's cycle map as measured on the hardware: the horizontal blank, where in the line
//        each DMA cycle falls, the WSYNC release and the cycle of the interrupt.
// Where the sources differ by a cycle, or may be a cycle off, the check takes every figure
// (WsyncReleases, FetchLeads).
constexpr int CyclesPerLine = 114;                                    // (M)
constexpr int ColourClocksPerCycle = 2;                               // (M)
constexpr int ColourClocksPerLine = CyclesPerLine * ColourClocksPerCycle;
constexpr int HorizontalBlankStart = 222;  // (H) colour clock 222 of a line...
constexpr int HorizontalBlankEnd = 32;     // ...to 32 of the next (accounts differ by a colour clock
                                           // or two: the earliest end is taken)

struct Playfield {
  const char* name;
  int firstPixel, endPixel;  // colour clocks, the end not included (M): normal 48..207, wide 32..223
  int screenBytes;           // mode F: a byte to 4 colour clocks, fetched in 2 cycles (M)
};
constexpr Playfield Normal{"normal", 48, 208, 40};
constexpr Playfield Wide{"wide", 32, 224, 48};
// (H) A screen byte is fetched 6 cycles before its first pixel shows; the check takes a cycle
// either side too.
constexpr std::array<int, 3> FetchLeads = {5, 6, 7};

constexpr int DisplayListCycle = 1;                              // (H) the instruction byte
constexpr std::array<int, 2> DisplayListAddressCycles = {6, 7};  // (H) a load-memory-scan's or a jump's address
constexpr int RefreshCycle = 25, RefreshEvery = 4, RefreshCount = 9;  // (M) 9 a line; (H) from cycle 25,
                                                                      // later where a screen fetch has the cycle
// Missile DMA (cycle 0) and player DMA (2..5) are off while the picture shows.

// (H) The CPU's first cycle after a WSYNC halt; accounts put it at 104 or 105. A write to WSYNC
// must land before the release of its line, or the CPU waits for the next line's. So from one
// release to the next write, the loop has one line's cycles: 114, less whatever ANTIC takes of
// them, wherever in the line that falls.
constexpr std::array<int, 2> WsyncReleases = {104, 105};

constexpr int InterruptCycle = 8;       // (H) a display-list or vertical-blank NMI comes at cycle 8
constexpr int InterruptEntryCycles = 7 + 7 + 11;  // (C) the instruction in progress ends (7 at most),
                                                  // the interrupt is taken (7); (OS) BIT NMIST, BPL,
                                                  // JMP (VDSLST): 11
constexpr int FirstScanLine = 8;          // (M) of the display list
constexpr int VerticalBlankScanLine = 248;  // (M)

constexpr uint16_t Wsync = 0xD40A;
constexpr uint16_t FirstColourRegister = 0xD012, LastColourRegister = 0xD01A;
constexpr uint16_t FreeMemory = 0x4F00;  // between the viewer's tables and the .xex's screen

// The display as ANTIC reads it: which scan lines fetch what.
struct Screen {
  Playfield playfield;
  int top = 0, height = 0;  // picture line 0's scan line, and the picture's lines
  std::vector<int> memoryScanLines;
  int fetchLead = 6;        // one of FetchLeads
};

using LineCycles = std::array<bool, CyclesPerLine>;  // the cycles that ANTIC takes

LineCycles AnticCycles(const Screen& screen, int scanLine) {
  LineCycles taken{};
  if (scanLine >= VerticalBlankScanLine) {
    // Only the refresh, below.
  } else if (const int line = scanLine - screen.top; line >= 0 && line < screen.height) {
    taken[DisplayListCycle] = true;
    if (std::count(screen.memoryScanLines.begin(), screen.memoryScanLines.end(), line)) {
      for (const int c : DisplayListAddressCycles) taken[static_cast<size_t>(c)] = true;
    }
    const int firstFetch = screen.playfield.firstPixel / ColourClocksPerCycle - screen.fetchLead;
    for (int byte = 0; byte < screen.playfield.screenBytes; ++byte) taken[static_cast<size_t>(firstFetch + 2 * byte)] = true;
  } else if (line == screen.height) {  // the jump back, where it comes before the vertical blank
    taken[DisplayListCycle] = true;
    for (const int c : DisplayListAddressCycles) taken[static_cast<size_t>(c)] = true;
  } else {
    taken[DisplayListCycle] = true;  // a blank line's instruction (at most one a line)
  }
  int at = RefreshCycle;
  for (int i = 0; i < RefreshCount; ++i, at += RefreshEvery) {
    int c = at;
    while (c < CyclesPerLine && taken[static_cast<size_t>(c)]) ++c;
    if (c < CyclesPerLine) taken[static_cast<size_t>(c)] = true;
  }
  return taken;
}

struct Timing {
  std::string fault;                   // the first rule broken; empty when all hold
  int entryMargin = INT_MAX;           // cycles to spare before the interrupt's first WSYNC write
  int loopMargin = INT_MAX;            // least cycles to spare between a release and the next write
  int earliestStore = INT_MAX;         // the colour clock of a store's cycle, from the start of the
  int latestStore = INT_MIN;           //   line whose blank it is in: -2 is 226 of the line above
  int earlyMargin = INT_MAX;           // cycles from where the stores may start to the earliest
  int endScanLine = 0, endCycle = 0;   // the interrupt's last cycle
  int verticalBlankMargin = INT_MAX;   // cycles from there to the vertical blank's NMI
};

void Merge(Timing& worst, const Timing& t) {
  if (worst.fault.empty()) worst.fault = t.fault;
  worst.entryMargin = std::min(worst.entryMargin, t.entryMargin);
  worst.loopMargin = std::min(worst.loopMargin, t.loopMargin);
  worst.earliestStore = std::min(worst.earliestStore, t.earliestStore);
  worst.latestStore = std::max(worst.latestStore, t.latestStore);
  worst.earlyMargin = std::min(worst.earlyMargin, t.earlyMargin);
  if (t.endScanLine * CyclesPerLine + t.endCycle > worst.endScanLine * CyclesPerLine + worst.endCycle) {
    worst.endScanLine = t.endScanLine;
    worst.endCycle = t.endCycle;
  }
  worst.verticalBlankMargin = std::min(worst.verticalBlankMargin, t.verticalBlankMargin);
}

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

std::string ColourClockText(int fromLineStart) {
  return fromLineStart < 0 ? "colour clock " + std::to_string(ColourClocksPerLine + fromLineStart) + " of the line above"
                           : "colour clock " + std::to_string(fromLineStart) + " of its own line";
}

// Where a picture line's colour stores may land, in colour clocks from the line's start: inside
// the horizontal blank, after the line above's last pixel and before the line's first.
int WindowStart(const Playfield& playfield) {
  return std::max(HorizontalBlankStart, playfield.endPixel) - ColourClocksPerLine;
}
int WindowEnd(const Playfield& playfield) { return std::min(HorizontalBlankEnd, playfield.firstPixel); }

// Times the display-list interrupt over the picture in `memory` with the WSYNC release at
// cycle `release`.
Timing TimeLineKernel(Memory memory, const Screen& screen, int release) {
  Timing t;
  Cpu cpu;
  const auto nothing = [](const Step&) {};
  // PrepareChangeTables, called as the program calls it; returns to the sentinel pushed here.
  constexpr uint16_t Sentinel = 0xFFF0;
  memory[0x1FF] = static_cast<uint8_t>((Sentinel - 1) >> 8);
  memory[0x1FE] = static_cast<uint8_t>((Sentinel - 1) & 0xFF);
  cpu.s = 0xFD;
  if (!Run(cpu, memory, viewer_bytes::PrepareChangeTables, t.fault, nothing, Sentinel)) return t;

  const auto fail = [&t](const std::string& why) {
    if (t.fault.empty()) t.fault = why;
  };
  std::map<int, LineCycles> lines;
  const auto takenByAntic = [&](int64_t cycle) {
    const int scanLine = static_cast<int>(cycle / CyclesPerLine);
    auto found = lines.find(scanLine);
    if (found == lines.end()) found = lines.emplace(scanLine, AnticCycles(screen, scanLine)).first;
    return found->second[static_cast<size_t>(cycle % CyclesPerLine)];
  };
  // The CPU's cycles, one after another on the cycles that ANTIC leaves; `now` is the next one
  // it may have, counted from scan line 0's first.
  int64_t now = 0;
  int cpuCycles = 0;  // since the last release
  const auto runCycles = [&](int cycles) {
    int64_t last = now;
    for (int i = 0; i < cycles; ++i) {
      while (takenByAntic(now)) ++now;
      last = now++;
    }
    cpuCycles += cycles;
    return last;
  };

  // The interrupt's return address and flags, as the CPU pushes them.
  memory[0x1FF] = 0x12;
  memory[0x1FE] = 0x34;
  memory[0x1FD] = 0x00;
  cpu.s = 0xFC;

  const int interruptLine = screen.top - 1;
  now = int64_t{interruptLine} * CyclesPerLine + InterruptCycle;
  runCycles(InterruptEntryCycles);
  int releases = 0;
  int storeLine = -1;  // the scan line whose horizontal blank the next stores are for
  std::vector<int> storesOnLine(static_cast<size_t>(screen.height), 0);
  const int windowStart = WindowStart(screen.playfield), windowEnd = WindowEnd(screen.playfield);
  int64_t lastRelease = 0;

  const auto onStep = [&](const Step& step) {
    const int64_t last = runCycles(step.cycles);  // a store writes on its last cycle
    const int scanLine = static_cast<int>(last / CyclesPerLine), cycle = static_cast<int>(last % CyclesPerLine);
    if (step.written >= FirstColourRegister && step.written <= LastColourRegister) {
      const int pictureLine = storeLine - screen.top;
      if (releases == 0) {
        fail("a colour store before the first WSYNC");
      } else if (pictureLine > 0 && pictureLine < screen.height) {
        const int at = static_cast<int>(last * ColourClocksPerCycle - int64_t{storeLine} * ColourClocksPerLine);
        t.earliestStore = std::min(t.earliestStore, at);
        t.latestStore = std::max(t.latestStore, at);
        t.earlyMargin = std::min(t.earlyMargin, (at - windowStart) / ColourClocksPerCycle);
        ++storesOnLine[static_cast<size_t>(pictureLine)];
        const std::string where = "picture line " + std::to_string(pictureLine) + ": a colour store lands at " +
                                  ColourClockText(at);
        if (at < windowStart) {
          fail(where + ", before " + ColourClockText(windowStart) +
               ": a change of register 8 shows at the end of the line above");
        } else if (at + ColourClocksPerCycle > windowEnd) {
          fail(where + ", after the horizontal blank ends at " + ColourClockText(windowEnd));
        }
      }
    }
    if (step.written == Wsync) {
      int margin = release - 1 - cycle;
      if (releases > 0) {
        // Whatever ANTIC takes of the line from the release on, before the write or after.
        int antic = 0;
        for (int64_t c = lastRelease; c < lastRelease + CyclesPerLine; ++c) antic += takenByAntic(c);
        margin = std::min(margin, CyclesPerLine - cpuCycles - antic);
      }
      int& spare = releases == 0 ? t.entryMargin : t.loopMargin;
      spare = std::min(spare, margin);
      if (margin < 0) {
        fail("scan line " + std::to_string(scanLine) + ": WSYNC is written at cycle " + std::to_string(cycle) + ", " +
             std::to_string(-margin) + " cycles too late, so a line is lost");
      }
      now = std::max(now, int64_t{scanLine} * CyclesPerLine + release);
      lastRelease = int64_t{scanLine} * CyclesPerLine + release;
      cpuCycles = 0;
      storeLine = scanLine + 1;
      ++releases;
    }
    if (step.returned) {
      t.endScanLine = scanLine;
      t.endCycle = cycle;
      t.verticalBlankMargin =
          static_cast<int>(int64_t{VerticalBlankScanLine} * CyclesPerLine + InterruptCycle - 1 - last);
      if (t.verticalBlankMargin < 0) {
        fail("the interrupt may still run at scan line " + std::to_string(scanLine) + ", cycle " +
             std::to_string(cycle) + ": the vertical blank's interrupt comes at scan line 248, cycle " +
             std::to_string(InterruptCycle));
      }
    }
  };
  if (!Run(cpu, memory, viewer_bytes::LineKernel, t.fault, onStep)) return t;
  for (int y = 1; y < screen.height; ++y) {
    if (storesOnLine[static_cast<size_t>(y)] != 2) {
      fail("picture line " + std::to_string(y) + " gets " + std::to_string(storesOnLine[static_cast<size_t>(y)]) +
           " colour stores in the horizontal blank above it, not 2");
    }
  }
  return t;
}

struct Picture {
  DisplayFiles files;
  Memory memory{};
  Screen screen;
};

Picture LayOut(int width, int height) {
  Picture p;
  p.files = RandomDisplayFiles(width, height, static_cast<uint32_t>(width * 1000 + height));
  p.screen.playfield = width > 80 ? Wide : Normal;
  const auto image = BuildViewerImage(p.files, XexScreenStart);
  EXPECT_TRUE(image) << image.error().Message();
  if (image) {
    Load(p.memory, *image);
    const AnticView view = WalkDisplayList(p.memory, viewer_bytes::DisplayList, p.screen.playfield.screenBytes);
    p.screen.top = FirstScanLine + view.blankLines;
    p.screen.height = static_cast<int>(view.lines.size());
    p.screen.memoryScanLines = view.memoryScanLines;
  }
  return p;
}

// The worst of every WSYNC release and fetch position that the sources give.
Timing Time(const Picture& p) {
  Timing worst;
  for (const int release : WsyncReleases) {
    for (const int lead : FetchLeads) {
      Screen screen = p.screen;
      screen.fetchLead = lead;
      Merge(worst, TimeLineKernel(p.memory, screen, release));
    }
  }
  return worst;
}

// Every height the viewer accepts that has an interrupt, in both playfield widths.
TEST(LineTiming, EveryLineFitsAndTheInterruptEndsBeforeTheVerticalBlank) {
  for (const int width : {80, 96}) {
    Timing worst;
    for (int height = 2; height <= MaxViewerLines; ++height) {
      const Timing t = Time(LayOut(width, height));
      ASSERT_EQ(t.fault, "") << width << " x " << height;
      Merge(worst, t);
    }
    const Playfield& playfield = width > 80 ? Wide : Normal;
    std::cout << playfield.name << " playfield, heights 2.." << MaxViewerLines << ": the interrupt's first WSYNC with "
              << worst.entryMargin << " cycles to spare; the loop with " << worst.loopMargin
              << " to spare a line; colour stores from " << ColourClockText(worst.earliestStore) << " to "
              << ColourClockText(worst.latestStore) << " (their cycle's two colour clocks), inside "
              << ColourClocksPerLine + WindowStart(playfield) << ".." << WindowEnd(playfield) - 1 << ", "
              << worst.earlyMargin << " cycles after they may start; the interrupt is over by scan line " << worst.endScanLine
              << ", cycle " << worst.endCycle << ", at least " << worst.verticalBlankMargin
              << " cycles before the vertical blank's interrupt\n";
  }
}

// The same count must refuse a loop whose stores could show or that no longer fits: each case
// patches the assembled bytes, reaching into a subroutine in free memory through a JSR where
// the change needs more room.
struct PatchedCase {
  const char* name;
  int width;
  std::function<void(Memory&)> patch;
  const char* fault;  // a part of the fault expected; "" where the loop must still pass
};
void PrintTo(const PatchedCase& c, std::ostream* out) { *out << c.name; }

// The three NOPs before the stores; LineLoopEnd is the PLA TAY PLA after the loop's branch.
uint16_t WaitBeforeStores() { return static_cast<uint16_t>(viewer_bytes::StoreSlot0 - 3); }

void Put(Memory& memory, uint16_t at, std::initializer_list<uint8_t> bytes) {
  for (const uint8_t byte : bytes) memory[at++] = byte;
}
uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
uint8_t High(uint16_t word) { return static_cast<uint8_t>(word >> 8); }

// The wait before the stores, 6 cycles, made `cycles` long; a subroutine's call and return
// take 12 of them.
void WaitBeforeStoresFor(Memory& m, int cycles) {
  const uint16_t stores = static_cast<uint16_t>(WaitBeforeStores() + 3);
  switch (cycles) {
    case 3: Put(m, WaitBeforeStores(), {0x4C, Low(stores), High(stores)}); break;  // jmp to the stores
    case 4: Put(m, WaitBeforeStores(), {0x2C, Low(FreeMemory), High(FreeMemory)}); break;  // bit
    default:
      Put(m, WaitBeforeStores(), {0x20, Low(FreeMemory), High(FreeMemory)});  // jsr to nops and rts
      for (int i = 0; i < (cycles - 12) / 2; ++i) m[static_cast<uint16_t>(FreeMemory + i)] = 0xEA;
      m[static_cast<uint16_t>(FreeMemory + (cycles - 12) / 2)] = 0x60;
  }
}

const std::vector<PatchedCase>& PatchedCases() {
  static const std::vector<PatchedCase> cases = {
      // Earlier: the stores have 2 cycles to spare before the horizontal blank (normal
      // playfield); 1 or 2 before the wide playfield's last pixel, as its last fetch falls.
      {"ThreeCyclesEarlierNormal", 80, [](Memory& m) { WaitBeforeStoresFor(m, 3); }, "shows at the end of the line above"},
      {"ThreeCyclesEarlierWide", 96, [](Memory& m) { WaitBeforeStoresFor(m, 3); }, "shows at the end of the line above"},
      {"TwoCyclesEarlierNormal", 80, [](Memory& m) { WaitBeforeStoresFor(m, 4); }, ""},
      // Later: the normal playfield's loop still fits the line 12 cycles later, but its stores
      // land in the left border, which shows register 8. The wide playfield's land in the
      // picture 6 cycles later, before the loop would lose a line.
      {"TwelveCyclesLaterNormal", 80, [](Memory& m) { WaitBeforeStoresFor(m, 18); }, "after the horizontal blank"},
      {"EightCyclesLaterNormal", 80, [](Memory& m) { WaitBeforeStoresFor(m, 14); }, ""},
      {"SixCyclesLaterWide", 96, [](Memory& m) { WaitBeforeStoresFor(m, 12); }, "after the horizontal blank"},
      // The loop's first load made through a JSR: 12 cycles more, after the stores.
      {"TwelveCyclesMoreInTheLoads", 96,
       [](Memory& m) {
         Put(m, FreeMemory, {m[viewer_bytes::NextLine], m[viewer_bytes::NextLine + 1u], m[viewer_bytes::NextLine + 2u], 0x60});
         Put(m, viewer_bytes::NextLine, {0x20, Low(FreeMemory), High(FreeMemory)});
       },
       "cycles too late, so a line is lost"},
      // Waits for the last line's end and puts line 0's colours back from the picture header
      // itself, then pulls the registers as before.
      {"ColoursPutBackAfterTheLastLine", 96,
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
       "the vertical blank's interrupt comes at scan line 248"},
  };
  return cases;
}

const PatchedCase& Patched(const std::string& name) {
  for (const PatchedCase& c : PatchedCases()) {
    if (c.name == name) return c;
  }
  throw std::out_of_range(name);
}

class PatchedLoop : public ::testing::TestWithParam<PatchedCase> {};

TEST_P(PatchedLoop, IsHeldToTheLine) {
  Picture p = LayOut(GetParam().width, MaxViewerLines);
  ASSERT_EQ(Time(p).fault, "");
  ASSERT_TRUE(p.memory[WaitBeforeStores()] == 0xEA && p.memory[WaitBeforeStores() + 2u] == 0xEA) << "the NOPs moved";
  ASSERT_EQ(p.memory[viewer_bytes::LineLoopEnd], 0x68) << "the loop no longer ends with PLA";
  GetParam().patch(p.memory);
  const std::string fault = Time(p).fault;
  if (std::string(GetParam().fault).empty()) {
    EXPECT_EQ(fault, "");
  } else {
    EXPECT_NE(fault.find(GetParam().fault), std::string::npos) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Patches, PatchedLoop, ::testing::ValuesIn(PatchedCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The tallest pictures, under a loop that puts the colours back itself: only the tallest run
// into the vertical blank.
TEST(PatchedLoop, ColoursPutBackReachTheVerticalBlankOnlyForTheTallest) {
  std::vector<int> late;
  for (int height = 200; height <= MaxViewerLines; ++height) {
    Picture p = LayOut(80, height);
    Patched("ColoursPutBackAfterTheLastLine").patch(p.memory);
    if (!Time(p).fault.empty()) late.push_back(height);
  }
  EXPECT_EQ(late, (std::vector<int>{232, 238, 239}));
}

}  // namespace
}  // namespace gtia::testing
