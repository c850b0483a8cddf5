/*
 * Checks that a palette survives the trip through a picture of its colours: a chart made from a
 * known palette is written to a scratch folder, read back and compared entry by entry, once whole
 * and once cut short.
 */
#include "common/palette_chart_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;

TEST(PaletteChart, ReadsEverySwatchInReadingOrder) {
  testing::ScratchFolder folder;
  const Palette palette = testing::SpreadPalette();
  testing::WriteFile("COLORS3.BMP", testing::MakeChart(palette));  // found without regard to case
  std::string console;
  Program program(testing::CapturingOptions("MORRIT", 40, console));
  std::vector<int> order;
  Palette read;
  EXPECT_EQ(RunProgram(program, [&] {
              read = ReadPaletteChart(program, [&](int index, const Colour& colour) {
                order.push_back(index);
                EXPECT_EQ(colour, palette.entries[static_cast<size_t>(index)]);
              });
            }),
            0);
  EXPECT_EQ(read.entries, palette.entries);
  // The rows hold eight swatches and run from the highest indices down: 120 comes first, the ninth
  // call opens the next row at 112, and the sixteenth row ends at 7.
  ASSERT_EQ(order.size(), 128u);
  EXPECT_EQ(order.front(), 120);
  EXPECT_EQ(order[8], 112);
  EXPECT_EQ(order.back(), 7);
}

TEST(PaletteChart, ShortChartGivesBlackForBytesPastItsEnd) {
  testing::ScratchFolder folder;
  Bytes chart = testing::MakeChart(testing::SpreadPalette());
  // A BMP pixel is stored blue, green, red, so one byte past the offset keeps blue alone.
  chart.resize(static_cast<size_t>(ChartSampleOffset(7) + 1));  // only the last sample's blue byte
  testing::WriteFile("colors3.bmp", chart);
  std::string console;
  Program program(testing::CapturingOptions("MORRIT", 40, console));
  Palette read;
  RunProgram(program, [&] { read = ReadPaletteChart(program); });
  EXPECT_EQ(read.entries[7].blue, testing::SpreadPalette().entries[7].blue);
  EXPECT_EQ(read.entries[7].green, 0);
  EXPECT_EQ(read.entries[7].red, 0);
  EXPECT_EQ(read.entries[6], testing::SpreadPalette().entries[6]);
}

}  // namespace
}  // namespace gtia
