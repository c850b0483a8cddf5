/*
 * Checks the palette chart, the colour distance, the nearest-entry search with its cache, and the
 * building and checking of charts. Expected offsets and sizes are written out as numbers, so a
 * change of layout shows up here and not only in the code that computes it. The cache is compared
 * with the plain search, which serves as the reference. The chart checks start from a bundled
 * chart and spoil one property at a time. Random data comes from fixed seeds, so a failure repeats
 * on the next run.
 */
#include "colour/palette.h"

#include <gtest/gtest.h>

#include <random>

#include "colour/chart.h"
#include "colour/nearest_colour.h"
#include "colour/palette_file.h"
#include "colour/palette_model.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;

// A BMP stores its bottom row first, so indices 120 to 127, the last hue, come right after the 54
// header bytes. One swatch to the right adds 18 * 3 = 54 bytes, and one hue up adds 6 rows of 432
// bytes, 2592. Index 7 lies 15 hues up and 7 swatches across.
TEST(PaletteChart, SampleOffsetsRunFromTheBottomRow) {
  EXPECT_EQ(ChartSampleOffset(120), 54);
  EXPECT_EQ(ChartSampleOffset(127), 54 + 54 * 7);
  EXPECT_EQ(ChartSampleOffset(7), 54 + 2592 * 15 + 54 * 7);
  EXPECT_EQ(ChartSampleOffset(0), 54 + 2592 * 15);
}

TEST(ColourMetric, SquaredDistance) {
  EXPECT_EQ(SquaredDistance({0, 0, 0}, {255, 255, 255}), 3 * 255 * 255);
  EXPECT_EQ(SquaredDistance({10, 20, 30}, {10, 20, 30}), 0);
  EXPECT_EQ(SquaredDistance({10, 20, 30}, {13, 16, 30}), 25);
}

TEST(ColourMetric, NearestEntryTiesGoToTheLowerIndex) {
  Palette palette;
  for (auto& entry : palette.entries) entry = {200, 200, 200};
  palette.entries[5] = {10, 0, 0};
  palette.entries[9] = {30, 0, 0};
  EXPECT_EQ(NearestPaletteEntry(palette, {20, 0, 0}), 5);  // 100 from both
  // Entries 3 and 9 now both match exactly, so the tie rule is also tried at distance 0.
  palette.entries[3] = {30, 0, 0};
  EXPECT_EQ(NearestPaletteEntry(palette, {30, 0, 0}), 3);
  Palette equal;
  EXPECT_EQ(NearestPaletteEntry(equal, {99, 1, 250}), 0);
}

TEST(ColourMetric, CacheAgreesWithTheSearchEverywhere) {
  // A palette full of ties (many entries at equal distances from many colours), and the
  // measured one, whose cells have one, a few or many candidates.
  Palette ties;
  std::mt19937 random(7);
  for (auto& entry : ties.entries) {
    // Each channel is 0, 64, 128 or 192, which leaves at most 64 different colours and makes
    // duplicates and equal distances common.
    entry = {static_cast<int16_t>(random() % 4 * 64), static_cast<int16_t>(random() % 4 * 64),
             static_cast<int16_t>(random() % 4 * 64)};
  }
  for (const Palette& palette : {ties, PaletteOfFile(MeasuredNtscPalette())}) {
    NearestColourCache cache(palette);
    for (int i = 0; i < 200000; ++i) {
      const uint8_t b = static_cast<uint8_t>(random()), g = static_cast<uint8_t>(random()), r = static_cast<uint8_t>(random());
      // ASSERT ends the test at the first mismatch instead of reporting up to 200000 of them.
      ASSERT_EQ(cache.Nearest(b, g, r), NearestPaletteEntry(palette, {b, g, r}));
      ASSERT_EQ(cache.Nearest(b, g, r), NearestPaletteEntry(palette, {b, g, r}));  // now from the table
    }
    // Every corner of every cell along the grey axis and the faces of the cube.
    for (int v = 0; v < 256; ++v) {
      // 0 and 255 are the ends of a channel, and 3 and 4 lie on either side of a multiple of four.
      for (const int w : {0, 3, 4, 255}) {
        const auto a = static_cast<uint8_t>(v), c = static_cast<uint8_t>(w);
        for (const Colour colour : {Colour{a, a, a}, Colour{a, c, c}, Colour{c, a, c}, Colour{c, c, a}}) {
          ASSERT_EQ(cache.Nearest(static_cast<uint8_t>(colour.blue), static_cast<uint8_t>(colour.green),
                                  static_cast<uint8_t>(colour.red)),
                    NearestPaletteEntry(palette, colour))
              << colour.blue << " " << colour.green << " " << colour.red;
        }
      }
    }
  }
}

TEST(ChartBuilder, EvenLuminancesOfEachHueFillTheirSwatches) {
  // For the same i, the values i, 255 - i and i ^ 0x5A are never equal, so swapped channels cannot
  // pass unnoticed.
  std::array<uint8_t, PaletteFileSize> file{};
  for (size_t i = 0; i < 256; ++i) {
    file[3 * i] = static_cast<uint8_t>(i);          // red
    file[3 * i + 1] = static_cast<uint8_t>(255 - i);  // green
    file[3 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);  // blue
  }
  const Bytes chart = BuildPaletteChart(file);
  // This must stop the test on failure, because the loop indexes the chart up to its last byte:
  // for index 7 the corner's red is byte 41525.
  ASSERT_EQ(chart.size(), 54u + 144 * 96 * 3);
  for (int index = 0; index < 128; ++index) {
    // Index 127 is hue 15, column 7, so it expects entry 15 * 16 + 7 * 2 = 254.
    const size_t entry = static_cast<size_t>((index / 8) * 16 + (index % 8) * 2);
    const size_t at = static_cast<size_t>(ChartSampleOffset(index));
    EXPECT_EQ(chart[at], file[3 * entry + 2]);
    EXPECT_EQ(chart[at + 1], file[3 * entry + 1]);
    EXPECT_EQ(chart[at + 2], file[3 * entry]);
    // The swatch's opposite corner holds the same colour.
    const size_t corner = at + 5 * 432 + 17 * 3;
    EXPECT_EQ(chart[corner], chart[at]);
  }
}

TEST(ChartBuilder, BundledChartIsBuiltFromTheBundledPalette) {
  const auto palette = ReadPaletteFile((testing::DataFolder() / "jakub.act").string());
  ASSERT_TRUE(palette) << palette.error().Message();
  // The comparison covers the header as well as the pixels, so the two bundled files have to be
  // changed together.
  EXPECT_EQ(BuildPaletteChart(*palette),
            testing::ReadFile(testing::DataFolder() / "colors3.bmp"));
}

// A chart is checked as the help describes it; each fault is named. The charts that gtia9
// builds and bundles pass.
TEST(PaletteChartCheck, RefusesWhatIsNotAChart) {
  const Bytes good = testing::ReadFile(testing::DataFolder() / "colors3.bmp");
  EXPECT_TRUE(CheckPaletteChart(good));
  EXPECT_TRUE(CheckPaletteChart(testing::MakeChart(testing::SpreadPalette())));
  // Overwrites bytes in a copy of the good chart and keeps its length, so the patch has to fit
  // inside it. Header numbers are little-endian: A0 FF FF FF at offset 22 is a height of -96.
  const auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
    Bytes chart = good;
    std::copy(bytes.begin(), bytes.end(), chart.begin() + static_cast<std::ptrdiff_t>(offset));
    return chart;
  };
  // 60000 bytes is more than the 41526 of a chart, so the check gets past the length and reaches
  // the signature.
  Bytes random(60000);
  std::mt19937 generator(7);
  for (uint8_t& byte : random) byte = static_cast<uint8_t>(generator());
  random[0] = 'P';  // not "BM" by chance
  const struct {
    const char* name;
    Bytes chart;
    const char* says;
  } cases[] = {
      {"cut short", Bytes(good.begin(), good.end() - 1),
       "41525 bytes is too short for a palette chart (a 144 x 96 24-bit BMP, 41526 bytes)"},
      {"zeros", Bytes(60000, 0), "not a BMP (it does not start with BM)"},
      {"random bytes", random, "not a BMP"},
      {"145 wide", with(18, {145, 0, 0, 0}), "a BMP of 145 x 96 pixels; a palette chart is 144 x 96"},
      {"top-down", with(22, {0xA0, 0xFF, 0xFF, 0xFF}), "a BMP of 144 x -96 pixels"},
      {"32 bits", with(28, {32, 0}), "a BMP of 32 bits a pixel; a palette chart has 24"},
      {"compressed", with(30, {1, 0, 0, 0}), "a compressed BMP (compression 1)"},
      {"pixels elsewhere", with(10, {0x7A, 0, 0, 0}), "a BMP whose pixels start at offset 122; a palette chart's start at 54"},
  };
  for (const auto& c : cases) {
    const Status checked = CheckPaletteChart(c.chart);
    ASSERT_FALSE(checked) << c.name;
    // The expected text may be just a part of the reason, so the wording around it can change.
    EXPECT_NE(checked.error().reason.find(c.says), std::string::npos) << c.name << ": " << checked.error().reason;
  }
}

}  // namespace
}  // namespace gtia
