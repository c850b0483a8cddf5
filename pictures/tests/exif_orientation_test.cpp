#include "pictures/exif_orientation.h"

#include <gtest/gtest.h>

#include <vector>

#include "pictures/tests/fixtures.h"

namespace gtia {
namespace {

TEST(Orient, EveryOrientationMovesTheCornersRight) {
  // 2 x 1: pixel a at the left, b at the right. Where each orientation puts them, upright.
  RgbPicture picture{2, 1, {1, 1, 1, 2, 2, 2}};
  const struct {
    int orientation, width;
    std::vector<uint8_t> firstComponents;  // of each pixel, row by row
  } cases[] = {{1, 2, {1, 2}}, {2, 2, {2, 1}}, {3, 2, {2, 1}}, {4, 2, {1, 2}}, {5, 1, {1, 2}},
               {6, 1, {1, 2}}, {7, 1, {2, 1}}, {8, 1, {2, 1}}, {9, 2, {1, 2}}};
  for (const auto& c : cases) {
    const RgbPicture turned = Orient(picture, c.orientation);
    EXPECT_EQ(turned.width, c.width) << c.orientation;
    std::vector<uint8_t> first;
    for (size_t i = 0; i < turned.rgb.size(); i += 3) first.push_back(turned.rgb[i]);
    EXPECT_EQ(first, c.firstComponents) << c.orientation;
  }
}

TEST(JpegOrientation, ReadFromEitherByteOrder) {
  const RgbPicture picture = testing::Detailed(16, 16);
  for (const bool bigEndian : {false, true}) {
    EXPECT_EQ(JpegOrientation(testing::MakeJpeg(picture, {90, false, false, 8, bigEndian})), 8);
  }
  EXPECT_EQ(JpegOrientation(testing::MakeJpeg(picture, {90})), 1);
  EXPECT_EQ(JpegOrientation(testing::Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 'E', 'x'}), 1);  // cut short
}

}  // namespace
}  // namespace gtia
