// morrit's slicer with a fixed border, as gtia9 runs it: register 8 keeps one colour, the
// picture's most used, for the whole picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colour/chart.h"
#include "slicer/census_merge.h"
#include "slicer/slice_picture.h"
#include "slicer/tests/slicer_fixture.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

IndexedPicture PictureOf(int16_t width, int16_t height, std::vector<uint8_t> pixels) {
  return IndexedPicture{width, height, std::move(pixels)};
}

TEST(PutColourFirst, MovesItAheadOrAddsItWithoutPixels) {
  struct Case {
    const char* name;
    int16_t colour;
    std::vector<std::pair<int16_t, int16_t>> before, after;
  };
  const Case cases[] = {
      {"from the middle", 7, {{3, 9}, {5, 4}, {7, 2}, {1, 1}}, {{7, 2}, {3, 9}, {5, 4}, {1, 1}}},
      {"already first", 3, {{3, 9}, {5, 4}}, {{3, 9}, {5, 4}}},
      {"absent", 60, {{3, 9}, {5, 4}}, {{60, 0}, {3, 9}, {5, 4}}},
      {"into an empty list", 60, {}, {{60, 0}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ColourList list = testing::MakeList(test.before);
    PutColourFirst(list, test.colour);
    EXPECT_EQ(testing::Entries(list), test.after);
  }
}

TEST(MostUsedColours, MostPixelsFirstTiesToTheLowerIndex) {
  const IndexedPicture threeColours = PictureOf(3, 2, {9, 4, 9, 4, 1, 4});
  EXPECT_EQ(MostUsedColours(threeColours, 2), (std::vector<int16_t>{4, 9}));
  EXPECT_EQ(MostUsedColours(threeColours, 5), (std::vector<int16_t>{4, 9, 1}));
  EXPECT_EQ(MostUsedColours(PictureOf(2, 2, {9, 4, 4, 9}), 1), (std::vector<int16_t>{4}));
  EXPECT_EQ(MostUsedColours(PictureOf(0, 0, {}), 2), (std::vector<int16_t>{0}));
}

// Small pictures whose bytes follow from the rules: the border's colour leads line 0 into
// register 8, the others take registers 0.. in ranked order, and register 8 never changes. Each
// picture is shown exactly whichever of its two most used colours is the border's, so the
// most used one is kept.
TEST(SlicePicture, FixedBorderBytes) {
  struct Case {
    const char* name;
    IndexedPicture picture;
    std::array<uint8_t, 9> initial;
    std::vector<uint8_t> packed;
    std::vector<int> records;  // line 1: slot 0 register, colour byte; slot 1 register, colour byte
  };
  const Case cases[] = {
      {"border colour on line 0", PictureOf(4, 2, {10, 10, 20, 30, 10, 20, 20, 30}),
       {40, 60, 2, 2, 2, 2, 2, 2, 20}, {0x88, 0x01, 0x80, 0x01}, {0, 40, 0, 40}},
      // Line 0 lacks the colour that the rest of the picture is made of; it is held all the same.
      {"border colour only below line 0", PictureOf(4, 3, {1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9}),
       {2, 4, 6, 8, 2, 2, 2, 2, 18}, {0x01, 0x23, 0x88, 0x88, 0x88, 0x88}, {0, 2, 0, 2}},
      // Line 1 brings two new colours: they take the lowest free registers, 1 and 2, not 8.
      {"new colours around the border", PictureOf(4, 2, {5, 6, 6, 6, 5, 7, 8, 6}),
       {10, 2, 2, 2, 2, 2, 2, 2, 12}, {0x08, 0x88, 0x01, 0x28}, {1, 14, 2, 16}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto files = SlicePicture(test.picture, testing::SpreadPalette(), Border::Fixed);
    ASSERT_TRUE(files.ok()) << files.error().Message();
    EXPECT_EQ(files->initial, test.initial);
    EXPECT_EQ(files->packed, test.packed);
    EXPECT_EQ((std::vector<int>{files->changes[0], files->changes[256], files->changes[512], files->changes[768]}),
              test.records);
  }
}

// Random pictures of many shapes and colour counts: with a fixed border, register 8 holds one of
// the two most used colours on every line, no record names it, every pixel of that colour shows
// it, and the files are ones the display can show.
TEST(SlicePicture, FixedBorderHoldsOnEveryPicture) {
  const Palette bundled = PaletteFromChart(testing::ReadFile(testing::DataFolder() / PaletteChartName));
  std::mt19937 random(88);
  for (int round = 0; round < 60; ++round) {
    const auto width = static_cast<int16_t>(2 * std::uniform_int_distribution<int>(1, MaxDisplayWidth / 2)(random));
    const auto height = static_cast<int16_t>(std::uniform_int_distribution<int>(1, MaxDisplayHeight)(random));
    // Few colours, so that they repeat and lines carry them, up to all 128.
    const int colours = std::uniform_int_distribution<int>(1, PaletteSize)(random);
    const int first = std::uniform_int_distribution<int>(0, PaletteSize - colours)(random);
    IndexedPicture picture = PictureOf(width, height, std::vector<uint8_t>(static_cast<size_t>(width * height)));
    for (uint8_t& pixel : picture.pixels)
      pixel = static_cast<uint8_t>(first + std::uniform_int_distribution<int>(0, colours - 1)(random));
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(colours) + " colours");

    const auto files = SlicePicture(picture, round % 2 ? bundled : testing::SpreadPalette(), Border::Fixed);
    ASSERT_TRUE(files.ok()) << files.error().Message();
    ASSERT_TRUE(CheckDisplayFiles(*files).ok());
    EXPECT_TRUE(BorderStaysFixed(*files));
    const int16_t border = files->initial[BorderRegister] / 2;
    const std::vector<int16_t> likely = MostUsedColours(picture, 2);
    EXPECT_NE(std::find(likely.begin(), likely.end(), border), likely.end()) << "border colour " << border;
    const DecodedPicture decoded = DecodeDisplayFiles(*files);
    size_t unshown = 0;
    for (size_t at = 0; at < picture.pixels.size(); ++at)
      if (picture.pixels[at] == border && decoded.colourBytes[at] != border * 2) ++unshown;
    EXPECT_EQ(unshown, 0u) << "pixels of the border's colour shown otherwise";
  }
}

}  // namespace
}  // namespace gtia
