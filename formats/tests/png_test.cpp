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

// The encoder's own deflate stream, read back by a decoder of its own: runs longer than one
// copy (with the lengths that leave 1 or 2 over), rows that repeat the one above and rows too
// narrow to be copied, all 256 indices, and indices so unevenly spread that Huffman's code
// would be longer than deflate allows.
TEST(IndexedPng, DecodesRunsCopiesAndEveryIndex) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint8_t> indices;
  };
  std::vector<Case> cases;
  for (const int width : {1, 2, 258, 259, 260, 261, 517, 700}) {
    Case c{"long runs", width, 4, {}};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < width; ++x) c.indices.push_back(static_cast<uint8_t>(y == 2 ? 1 : x * 3 / width));
    cases.push_back(c);
  }
  // Rows whose checksum is made of a few long runs, up to the longest so made and beyond it.
  for (const int width : {1 << 20, (1 << 20) + 3}) {
    Case c{"very long rows", width, 2, {}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < width; ++x) c.indices.push_back(static_cast<uint8_t>(y == 1 && x > width / 3 ? 255 : x / 400000));
    cases.push_back(c);
  }
  Case every{"every index", 256, 3, {}};
  for (int i = 0; i < 3 * 256; ++i) every.indices.push_back(static_cast<uint8_t>(i * 7 % 256));
  cases.push_back(every);
  // Index i appears about Fibonacci(i) times, each pixel apart from its like.
  Case uneven{"uneven", 2000, 60, {}};
  std::vector<uint8_t> pool;
  for (uint64_t i = 0, a = 1, b = 1; i < 24; ++i, b += a, a = b - a) pool.insert(pool.end(), a, static_cast<uint8_t>(2 * i + 1));
  for (size_t i = 0; i < 2000u * 60; ++i) uneven.indices.push_back(i % 2 == 0 ? 0 : pool[(i / 2 * 7919) % pool.size()]);
  cases.push_back(uneven);
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
  for (const Case& c : cases) {
    const std::vector<uint8_t> png = gtia::EncodeIndexedPng(c.width, c.height, c.indices, palette);
    ASSERT_FALSE(png.empty()) << c.name << " " << c.width;
    const auto decoded = gtia::DecodePicture(png);
    ASSERT_TRUE(decoded.ok()) << c.name << " " << c.width << ": " << decoded.error().Message();
    std::vector<uint8_t> expected;
    for (const size_t index : c.indices) expected.insert(expected.end(), &palette[3 * index], &palette[3 * index + 3]);
    EXPECT_TRUE(decoded->picture.rgb == expected) << c.name << " " << c.width;
  }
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
      {"one in a run and a row repeated", 4, 2, {2, 2, 2, 2, 2, 2, 2, 2}, palette},
      {"fewer pixels than the size", 3, 1, two, palette},
      {"an empty picture", 0, 0, {}, palette},
      {"no palette", 2, 1, two, {}},
      {"a palette not of whole colours", 2, 1, two, {0, 0, 0, 9}},
      {"more than 256 colours", 2, 1, two, std::vector<uint8_t>(3 * 257, 0)},
  };
  for (const Case& c : refused) EXPECT_TRUE(gtia::EncodeIndexedPng(c.width, c.height, c.indices, c.palette).empty()) << c.name;
}

}  // namespace
