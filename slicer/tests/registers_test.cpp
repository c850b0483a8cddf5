#include "slicer/registers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "morrit/output_files.h"
#include "slicer/census_merge.h"
#include "slicer/tests/slicer_fixture.h"
#include "tests/support/capturing_options.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ScratchFolder;

// One line's allocation run as a program of its own, in a scratch folder.
struct Allocation {
  int status = -1;
  std::string console;
  SlicerData data;
  Bytes initialRegisters, changeTable;
};

void SetLine(SlicerData& data, const std::vector<int16_t>& pixels) {
  data.width = static_cast<int16_t>(pixels.size());
  data.lineCensus.fill(0);
  data.candidates.counts.fill(0);
  for (size_t x = 0; x < pixels.size(); ++x) {
    data.linePixels[x] = pixels[x];
    if (pixels[x] >= 0 && pixels[x] < PaletteSize) ++data.lineCensus[static_cast<size_t>(pixels[x])];
  }
  RankLineColours(data.lineCensus, data.rankedColours);
}

DistanceTable DistancesOf(const Palette& palette) {
  DistanceTable table;
  for (int i = 0; i < PaletteSize; ++i) {
    for (int j = 0; j < PaletteSize; ++j) {
      table.Set(i, j, SquaredDistance(palette.entries[static_cast<size_t>(i)], palette.entries[static_cast<size_t>(j)]));
    }
  }
  return table;
}

// Line 0 with pixels `first`, then, if `later` is given, line 1 with those pixels.
Allocation Allocate(const std::vector<int16_t>& first, const std::vector<int16_t>* later = nullptr,
                    const RegisterColours* registersAbove = nullptr,
                    const std::vector<std::tuple<int, int, int32_t>>& near = {}) {
  ScratchFolder folder;
  Allocation result;
  result.data.distances = DistancesOf(testing::FarApartPalette());
  for (const auto& [a, b, d] : near) {
    result.data.distances.Set(a, b, d);
    result.data.distances.Set(b, a, d);
  }
  {
    Program program(testing::CapturingOptions("MORRIT", 40, result.console));
    result.status = RunProgram(program, [&] {
      OutputFiles files = OpenOutputFiles(program);
      OutputFilesSink sink(program, files, nullptr);
      SetLine(result.data, first);
      MergeFirstLine(result.data.rankedColours, std::span<int16_t>(result.data.linePixels).first(first.size()),
                     result.data.distances);
      AllocateFirstLineRegisters(result.data, sink);
      if (later != nullptr) {
        if (registersAbove != nullptr) result.data.registerColours = *registersAbove;
        SetLine(result.data, *later);
        const SliceEnding ending = AllocateLaterLineRegisters(result.data, 1, sink);
        if (ending != SliceEnding::Completed) Refuse(EndingMessage(ending));
      }
    });
  }
  result.initialRegisters = ReadFile("sliced.pal");
  result.changeTable = ReadFile("sliced.dli");
  return result;
}

RegisterColours Registers(std::vector<int16_t> nine) {
  RegisterColours registers;
  registers.fill(FreeRegister);
  for (size_t r = 0; r < nine.size(); ++r) registers[r] = nine[r];
  return registers;
}

std::vector<int16_t> OutputOf(const Allocation& a) {
  return std::vector<int16_t>(a.data.outputPixels.begin(), a.data.outputPixels.begin() + a.data.width);
}

// Line 1's two records: register and colour byte of slot 0, then of slot 1.
std::vector<int> Records(const Allocation& a) {
  if (a.changeTable.size() < 769) return {};
  return {a.changeTable[0], a.changeTable[256], a.changeTable[512], a.changeTable[768]};
}

TEST(AllocateFirstLineRegisters, RankedColoursTakeRegistersInOrder) {
  const Allocation a = Allocate({10, 20, 20, 30, 20, 10});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.data.registerColours, Registers({20, 10, 30}));
  EXPECT_EQ(OutputOf(a), (std::vector<int16_t>{1, 0, 0, 2, 0, 1}));
  EXPECT_EQ(a.initialRegisters, (Bytes{40, 20, 60, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(a.console, "");
}

TEST(AllocateFirstLineRegisters, PixelWithoutRegisterIsReportedAndKeepsItsOutputPixel) {
  // A value above 127 has no census entry, so it is ranked nowhere; the slicer refuses such a
  // file, and this is the only way to meet it.
  const Allocation a = Allocate({5, 200, 5, 300});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.console, "line  0   200 is missing\r\nline  0   300 is missing\r\n");
  EXPECT_EQ(OutputOf(a), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(a.initialRegisters, (Bytes{10, 2, 2, 2, 2, 2, 2, 2, 2}));
}

struct LaterCase {
  const char* name;
  RegisterColours above;          // registers as the line above left them
  std::vector<int16_t> pixels;    // line 1
  RegisterColours registers;      // after line 1
  std::vector<int16_t> output;    // line 1's output pixels
  std::vector<int> records;       // slot 0 register, colour byte; slot 1 register, colour byte
  std::vector<std::tuple<int, int, int32_t>> near = {};  // pairs closer than the far-apart palette
};
void PrintTo(const LaterCase& c, std::ostream* os) { *os << c.name; }

class LaterLines : public ::testing::TestWithParam<LaterCase> {};

TEST_P(LaterLines, CarryPlaceRefillAndRecord) {
  const LaterCase& c = GetParam();
  const std::vector<int16_t> first = {1};
  const Allocation a = Allocate(first, &c.pixels, &c.above, c.near);
  ASSERT_EQ(a.status, 0) << a.console;
  EXPECT_EQ(a.data.registerColours, c.registers);
  EXPECT_EQ(OutputOf(a), c.output);
  EXPECT_EQ(Records(a), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterLines,
    ::testing::Values(
        // Index 17 goes into the free register 3; register 0 holds 5, so slot 1 is the fill record.
        LaterCase{"OneChangeThenFill", Registers({5, 6, 7, -1}), {5, 17, 6, 7, 17},
                  Registers({5, 6, 7, 17}), {0, 3, 1, 2, 3}, {3, 34, 0, 10}},
        LaterCase{"AllCarriedNoChange", Registers({5, 6, 7, 8}), {8, 6, 6},
                  Registers({5, 6, 7, 8}), {3, 1, 1}, {0, 10, 0, 10}},
        // Nothing carried: the two new colours take registers 0 and 1, the rest are refilled.
        LaterCase{"NothingCarriedTwoChanges", Registers({5, 6, 7}), {40, 41, 41},
                  Registers({41, 40, 7}), {1, 0, 0}, {0, 82, 1, 80}},
        // 9 colours all held above: 7 carried; the two rarest are new and take the lowest free
        // registers in list order, here the ones that held them: no change.
        LaterCase{"NineHeldLandWhereTheyWere", Registers({1, 2, 3, 4, 5, 6, 7, 8, 9}),
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
                   3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 8},
                  Registers({1, 2, 3, 4, 5, 6, 7, 8, 9}),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                   2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6, 7},
                  {0, 2, 0, 2}},
        // The same with the two rarest ranked the other way round: they trade places.
        LaterCase{"NineHeldTwoTradePlaces", Registers({1, 2, 3, 4, 5, 6, 7, 8, 9}),
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
                   3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 8, 8, 7},
                  Registers({1, 2, 3, 4, 5, 6, 8, 7, 9}),
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                   2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6, 6, 7},
                  {6, 16, 7, 14}},
        // Seven carried and three new: the rarest new colour merges into carried colour 1,
        // whose register its pixels then use.
        LaterCase{"NewColourMergedIntoCarriedOne", Registers({1, 2, 3, 4, 5, 6, 7}),
                  {1, 2, 3, 4, 5, 6, 7, 20, 20, 20, 21, 21, 22},
                  Registers({1, 2, 3, 4, 5, 6, 7, 20, 21}),
                  {0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 8, 0},
                  {7, 40, 8, 42}, {{1, 22, 5}}},
        // A colour held twice above is carried into the lower register; the other is free for
        // a new colour.
        LaterCase{"DoubleHeldColourCarriedIntoLowerRegister", Registers({5, 6, 5}), {6, 6, 5, 30},
                  Registers({5, 6, 30}), {1, 1, 0, 2}, {2, 60, 0, 10}},
        // Registers free on the line above stay free through the refill.
        LaterCase{"FreeRegistersStayFree", Registers({5}), {5, 5},
                  Registers({5}), {0, 0}, {0, 10, 0, 10}}),
    [](const ::testing::TestParamInfo<LaterCase>& test) { return test.param.name; });

TEST(AllocateLaterLineRegisters, PixelInNoRegisterEndsWithWtf) {
  // As with "is missing", only a pixel value above 127 gets here.
  const std::vector<int16_t> later = {5, 200};
  const Allocation a = Allocate({5}, &later);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.console, "WTF.\r\n");
  EXPECT_TRUE(a.changeTable.empty());
}

}  // namespace
}  // namespace gtia
