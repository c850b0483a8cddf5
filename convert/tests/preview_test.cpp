/*
 * Checks the preview by a round trip: a small picture is encoded as PNG, decoded again and
 * compared with the widened picture computed directly. Pictures without enough bytes, or without
 * pixels, must give no PNG at all.
 */
#include "convert/preview.h"

#include <gtest/gtest.h>

#include "pictures/pictures.h"
#include "tests/support/test_support.h"

namespace {

using gtia::RgbPicture;

// preview.png holds the wide-pixel picture exactly, whether it is written by index (a display's
// few colours) or in red, green and blue (more than 256).
TEST(Preview, HoldsTheWidePixelPicture) {
  struct Case {
    const char* name;
    RgbPicture display;
    double pixelAspect;
    uint8_t colourType;
  };
  const std::vector<Case> cases = {
      {"a display of stripes, NTSC", gtia::testing::MakePicture(80, 192, [](int x, int y) {
         // Ten steps of red by three of green make 30 colours, few enough for a PNG palette.
         return std::array<uint8_t, 3>{static_cast<uint8_t>(x / 8 * 20), static_cast<uint8_t>(y % 3 * 60), 7};
       }), 3.43, 3},
      {"one pixel, PAL", gtia::testing::MakePicture(1, 1, [](int, int) { return std::array<uint8_t, 3>{1, 2, 3}; }), 4.16, 3},
      {"300 colours", gtia::testing::MakePicture(20, 15, [](int x, int y) {
         // Each of the 20 x 15 pixels has its own colour, which is more than a palette of 256 can
         // hold.
         return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 99};
       }), 3.43, 2},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> png = gtia::PreviewPng(c.display, c.pixelAspect);
    ASSERT_GT(png.size(), 26u) << c.name;
    // The colour type follows the 8-byte signature, 8 bytes of chunk length and name, 8 of size
    // and 1 of bit depth: 3 means indexed, 2 means RGB.
    EXPECT_EQ(png[25], c.colourType) << c.name;
    const auto decoded = gtia::DecodePicture(png);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error().Message();
    const RgbPicture wide = gtia::WidePixelPicture(c.display, c.pixelAspect);
    EXPECT_EQ(decoded->picture.width, wide.width) << c.name;
    EXPECT_EQ(decoded->picture.height, wide.height) << c.name;
    EXPECT_TRUE(decoded->picture.rgb == wide.rgb) << c.name;
  }
  RgbPicture shortPicture = gtia::testing::MakePicture(4, 4, [](int, int) { return std::array<uint8_t, 3>{}; });
  // A 4 x 4 picture needs 48 bytes.
  shortPicture.rgb.resize(9);
  EXPECT_TRUE(gtia::PreviewPng(shortPicture, 3.43).empty());
  EXPECT_TRUE(gtia::PreviewPng(RgbPicture{}, 3.43).empty());
}

}  // namespace
