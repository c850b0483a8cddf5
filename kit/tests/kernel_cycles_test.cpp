// The kernel's cycles around the picture, which docs/coder-kit.md's figures of what is left to a
// program come from: counted with the viewer's 6502 cycle counter on the kit as ca65 and ld65
// assemble it. ANTIC's DMA comes on top. Skipped, saying so, without cc65.
#include <gtest/gtest.h>

#include "kit/tests/kit_assembly.h"
#include "viewer/tests/cycle_counter.h"

namespace gtia::testing {
namespace {

constexpr uint16_t Wsync = 0xD40A;

TEST(KitKernel, TakesTheDocumentsCyclesBeforeItsFirstLineAndAfterItsLast) {
  if (!HaveCc65()) GTEST_SKIP() << "cc65 is not installed: the kit is not assembled";
  ScratchFolder scratch;
  const DisplayFiles files = RandomDisplayFiles(80, 192, 7);
  const auto kit = BuildCoderKit(files);
  ASSERT_TRUE(kit);
  WriteKit("asm", *kit);
  ASSERT_TRUE(RunIn("asm", "ca65 -g picture.s && ca65 -g show.s && ld65 -C picture.cfg -Ln labels -o picture.xex show.o picture.o"));
  const auto labels = ReadLabels("asm/labels");
  ASSERT_EQ(labels.count("PrepareChangeTables") + labels.count("LineKernel"), 2u);
  LoadedXex loaded = LoadXex(ReadFile("asm/picture.xex"));
  Memory& memory = loaded.memory;

  // PrepareChangeTables, called as StartPicture calls it, returning to a sentinel.
  constexpr uint16_t Sentinel = 0xFFF0;
  memory[0x1FF] = static_cast<uint8_t>((Sentinel - 1) >> 8);
  memory[0x1FE] = static_cast<uint8_t>((Sentinel - 1) & 0xFF);
  Cpu cpu;
  cpu.s = 0xFD;
  cpu.pc = labels.at("PrepareChangeTables");
  std::string fault;
  for (int steps = 0; cpu.pc != Sentinel; ++steps) {
    ASSERT_LT(steps, 100000) << "PrepareChangeTables does not return";
    ASSERT_TRUE(Execute(cpu, memory, fault)) << fault;
  }

  // The interrupt: the cycles to its first WSYNC store's end, and from the last one's end (the
  // processor goes on once the line above the last is drawn) to the end of its RTI.
  cpu.pc = labels.at("LineKernel");
  int cycles = 0, waits = 0, beforeFirstLine = 0, afterLastWait = 0;
  for (int steps = 0;; ++steps) {
    ASSERT_LT(steps, 1000000) << "the interrupt does not end";
    const auto step = Execute(cpu, memory, fault);
    ASSERT_TRUE(step) << fault;
    cycles += step->cycles;
    afterLastWait += step->cycles;
    if (step->written == Wsync) {
      if (++waits == 1) beforeFirstLine = cycles;
      afterLastWait = 0;
    }
    if (step->returned) break;
  }
  EXPECT_EQ(waits, files.height) << "one wait above the picture, one before every line after line 0";
  EXPECT_EQ(beforeFirstLine, 19);
  EXPECT_EQ(afterLastWait, 42);
}

}  // namespace
}  // namespace gtia::testing
