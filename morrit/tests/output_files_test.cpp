/*
 * Checks the three file writers byte by byte, without the line loop or a display. WriteFiles opens
 * the outputs in the current folder, hands them to the test's body and returns the exit status. A
 * ScratchFolder therefore has to exist before it is called, and the results are read back after it
 * returns, when the program has ended.
 */
#include "morrit/output_files.h"

#include <gtest/gtest.h>

#include "morrit/tests/morrit_fixture.h"
#include "tests/support/capturing_options.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ScratchFolder;

int WriteFiles(std::string& console, const std::function<void(Program&, OutputFiles&)>& body) {
  Program program(testing::CapturingOptions("MORRIT", 40, console));
  // Running the body inside RunProgram turns a fatal error into status 1 and console text, which
  // the refusal test relies on.
  return RunProgram(program, [&] {
    OutputFiles files = OpenOutputFiles(program);
    body(program, files);
  });
}

TEST(WritePackedLine, TwoPixelsPerByteAndAnOddLastPixelDropped) {
  ScratchFolder folder;
  std::string console;
  OutputPixels pixels{};
  for (int16_t x = 0; x < 5; ++x) pixels[static_cast<size_t>(x)] = static_cast<int16_t>(x + 1);
  EXPECT_EQ(WriteFiles(console, [&](Program&, OutputFiles& files) {
              WritePackedLine(files, pixels, 5);
              // Widths 1 and 0 add no bytes, so 0x82, from pixels 8 and 2, follows 0x34 directly.
              WritePackedLine(files, pixels, 1);
              WritePackedLine(files, pixels, 0);
              pixels[0] = 8;
              WritePackedLine(files, pixels, 2);
            }),
            0);
  EXPECT_EQ(ReadFile("sliced.bin"), (Bytes{0x12, 0x34, 0x82}));
}

TEST(WriteInitialRegisterFile, ColourBytesAndTwoForAFreeRegister) {
  ScratchFolder folder;
  std::string console;
  RegisterColours registers;
  registers.fill(FreeRegister);
  for (int r = 0; r < 5; ++r) registers[static_cast<size_t>(r)] = static_cast<int16_t>(10 * (r + 1));
  registers[9] = 99;  // registers 9..15 are never written
  EXPECT_EQ(WriteFiles(console, [&](Program& program, OutputFiles& files) {
              WriteInitialRegisterFile(program, files, registers);
              EXPECT_EQ(files.initialRegisters, nullptr);
              EXPECT_FALSE(program.IsOpen("sliced.pal"));
            }),
            0);
  EXPECT_EQ(ReadFile("sliced.pal"), (Bytes{20, 40, 60, 80, 100, 2, 2, 2, 2}));
}

TEST(WriteChangeRecord, SlotsAndLinesAtTheirOffsets) {
  ScratchFolder folder;
  std::string console;
  EXPECT_EQ(WriteFiles(console, [&](Program&, OutputFiles& files) {
              WriteChangeRecord(files, 0, 1, 3, 34);
              WriteChangeRecord(files, 1, 1, 0, 10);
              WriteChangeRecord(files, 0, 256, 8, 254);
            }),
            0);
  const Bytes dli = ReadFile("sliced.dli");
  ASSERT_EQ(dli.size(), 769u);
  EXPECT_EQ(dli[0], 3);
  EXPECT_EQ(dli[256], 34);
  EXPECT_EQ(dli[512], 0);
  EXPECT_EQ(dli[768], 10);
  EXPECT_EQ(dli[255], 8);
  EXPECT_EQ(dli[511], 254);
  EXPECT_EQ(dli[1], 0);  // never written
}

TEST(WriteChangeRecord, FreeRegisterColourEndsAfterTheRegisterByte) {
  ScratchFolder folder;
  std::string console;
  EXPECT_EQ(WriteFiles(console, [&](Program&, OutputFiles& files) { WriteChangeRecord(files, 0, 1, 0, -2); }), 1);
  EXPECT_NE(console.find("\r\nIllegal function call in module MORRIT"), std::string::npos) << console;
  // Register number 0 went to offset 0 before the colour was refused, so one byte remains.
  EXPECT_EQ(ReadFile("sliced.dli"), (Bytes{0}));
}

}  // namespace
}  // namespace gtia
