#include "formats/png.h"

#include <gtest/gtest.h>

#include <vector>

#include "pictures/pictures.h"

namespace {

TEST(IndexedPng, DecodesToItsPaletteColours) {
  // Runs and single pixels, rows repeated and not: every filter the encoder picks.
  const int width = 5, height = 4;
  const std::vector<uint8_t> indices = {0, 0, 1, 2, 2,  //
                                        0, 0, 1, 2, 2,  //
                                        2, 1, 0, 0, 0,  //
                                        1, 1, 1, 1, 1};
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 200, 10, 30, 40, 250};
  const std::vector<uint8_t> png = gtia::EncodeIndexedPng(width, height, indices, palette);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(png[25], 3) << "colour type";
  const auto decoded = gtia::DecodePicture(png);
  ASSERT_TRUE(decoded.ok()) << decoded.error().Message();
  ASSERT_EQ(decoded->picture.width, width);
  ASSERT_EQ(decoded->picture.height, height);
  std::vector<uint8_t> expected;
  for (const size_t index : indices) expected.insert(expected.end(), &palette[3 * index], &palette[3 * index + 3]);
  EXPECT_EQ(decoded->picture.rgb, expected);
}

TEST(IndexedPng, RefusesWhatItCannotSay) {
  const std::vector<uint8_t> two = {0, 1}, palette = {0, 0, 0, 9, 9, 9};
  EXPECT_FALSE(gtia::EncodeIndexedPng(2, 1, two, palette).empty());
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint8_t> indices, palette;
  };
  const std::vector<Case> refused = {
      {"an index without a colour", 2, 1, {0, 2}, palette},
      {"fewer pixels than the size", 3, 1, two, palette},
      {"an empty picture", 0, 0, {}, palette},
      {"no palette", 2, 1, two, {}},
      {"a palette not of whole colours", 2, 1, two, {0, 0, 0, 9}},
      {"more than 256 colours", 2, 1, two, std::vector<uint8_t>(3 * 257, 0)},
  };
  for (const Case& c : refused) EXPECT_TRUE(gtia::EncodeIndexedPng(c.width, c.height, c.indices, c.palette).empty()) << c.name;
}

}  // namespace
