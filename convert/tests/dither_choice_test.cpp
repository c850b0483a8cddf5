#include "convert/dither_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::MakePicture;
using Rgb = std::array<uint8_t, 3>;

// Pictures at the display's default size, each a kind the choice must tell apart.
RgbPicture Logo(bool withText = true) {
  return MakePicture(80, 192, [=](int x, int y) {
    if (x > 8 && x < 30 && y > 20 && y < 120) return Rgb{224, 32, 32};
    if ((x - 55) * (x - 55) * 12 + (y - 70) * (y - 70) < 40 * 40) return Rgb{20, 60, 200};
    // Letter-like strokes along the bottom.
    if (withText && y > 150 && y < 180 && (x % 10 < 3 || y % 15 < 3)) return Rgb{0, 0, 0};
    return Rgb{255, 255, 255};
  });
}

// Flat shapes through the noise of a lossy file, a level either way in every component.
RgbPicture NoisyLogo() {
  std::mt19937 random(5);
  const RgbPicture logo = Logo(false);
  return MakePicture(80, 192, [&](int x, int y) {
    const uint8_t* p = logo.Pixel(x, y);
    Rgb rgb{};
    for (size_t k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(std::clamp(p[k] + static_cast<int>(random() % 3) - 1, 0, 255));
    return rgb;
  });
}

// Pixel art made for the display: a checkerboard dither of its own in 16 colours.
RgbPicture PixelArt() {
  return MakePicture(80, 192, [](int x, int y) {
    const auto c = static_cast<uint8_t>(((x / 10 + y / 24) % 8) * 32 + ((x + y) % 2) * 16);
    return Rgb{c, static_cast<uint8_t>(255 - c), 128};
  });
}

// A smooth wallpaper gradient, a step of a level every few pixels (as tuning/gradient.png has
// at the display's size: a colour for every 19 pixels, 94% of them within 3 levels).
RgbPicture Gradient() {
  return MakePicture(80, 192, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(90 + x / 4 + y / 16), static_cast<uint8_t>(30 + y / 12), static_cast<uint8_t>(120 - x / 6)};
  });
}

RgbPicture Photograph() {
  std::mt19937 random(9);
  return MakePicture(80, 192, [&](int x, int y) {
    const auto wave = [&](int phase) {
      const int t = (x * 9 + y * 3 + phase) % 512;
      return static_cast<uint8_t>(std::clamp((t < 256 ? t : 511 - t) + static_cast<int>(random() % 9) - 4, 0, 255));
    };
    return Rgb{wave(0), wave(170), wave(340)};
  });
}

// A tall photograph padded on black: more than half the display is the flat border.
RgbPicture PaddedPhotograph() {
  const RgbPicture photo = Photograph();
  return MakePicture(80, 192, [&](int x, int y) {
    if (x < 22 || x >= 58) return Rgb{0, 0, 0};
    const uint8_t* p = photo.Pixel(x, y);
    return Rgb{p[0], p[1], p[2]};
  });
}

RgbPicture Noise() {
  std::mt19937 random(2);
  return MakePicture(80, 192, [&](int, int) {
    return Rgb{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  });
}

TEST(DitherChoice, ArtworkLooksFlatAndPhotographsDoNot) {
  struct Case {
    const char* name;
    RgbPicture picture;
    bool flat;
  };
  const Case cases[] = {
      {"logo", Logo(), true},
      {"logo through a lossy file", NoisyLogo(), true},
      {"pixel art with its own dither", PixelArt(), true},
      {"smooth gradient", Gradient(), true},
      {"one colour", MakePicture(80, 192, [](int, int) { return Rgb{7, 8, 9}; }), true},
      {"photograph", Photograph(), false},
      {"padded photograph", PaddedPhotograph(), false},
      {"noise", Noise(), false},
      // Four pixels of four colours: too few pixels to tell artwork by its colours.
      {"tiny photograph", MakePicture(2, 2, [](int x, int y) { return Rgb{static_cast<uint8_t>(x * 99), static_cast<uint8_t>(y * 99), 3}; }), false},
  };
  for (const Case& test : cases) {
    const Flatness f = FlatnessOf(test.picture);
    EXPECT_EQ(LooksFlat(test.picture), test.flat)
        << test.name << ": " << f.colours << " colours, " << f.flat << " flat, " << f.nearlyFlat << " nearly";
  }
}

TEST(DitherChoice, CountsColoursAndFlatPixels) {
  // Two halves, left red and right blue, one line of a level lighter red down the middle.
  const RgbPicture picture = MakePicture(6, 4, [](int x, int) {
    return x < 2 ? Rgb{200, 0, 0} : x == 2 ? Rgb{202, 0, 0} : Rgb{0, 0, 200};
  });
  const Flatness flatness = FlatnessOf(picture);
  EXPECT_EQ(flatness.pixels, 24u);
  EXPECT_EQ(flatness.colours, 3u);
  EXPECT_EQ(flatness.flat, 4u + 8u);        // column 0, and columns 4 and 5
  EXPECT_EQ(flatness.nearlyFlat, 8u + 8u);  // columns 0 and 1, the lighter line's right neighbour is blue

  // Colours that share their high or their low bits, or neither: counted as a set counts them.
  std::mt19937 random(5);
  const RgbPicture mixed = MakePicture(80, 192, [&](int x, int) {
    const auto drawn = static_cast<uint32_t>(random());  // mt19937 gives 32 bits in a wider type
    const uint32_t key = x % 3 == 0 ? drawn & 0xFFF : x % 3 == 1 ? (drawn & 0xFFF) << 12 : drawn & 0xFFFFFF;
    return Rgb{static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
  });
  std::set<std::array<uint8_t, 3>> distinct;
  for (size_t i = 0; i < mixed.rgb.size(); i += 3) distinct.insert({mixed.rgb[i], mixed.rgb[i + 1], mixed.rgb[i + 2]});
  EXPECT_EQ(FlatnessOf(mixed).colours, distinct.size());

  // A picture that holds fewer bytes than its size says is counted as empty.
  RgbPicture cut = picture;
  cut.rgb.resize(cut.rgb.size() - 1);
  EXPECT_EQ(FlatnessOf(cut).pixels, 0u);
  EXPECT_FALSE(LooksFlat(cut));
  EXPECT_FALSE(LooksFlat(RgbPicture{}));
}

}  // namespace
}  // namespace gtia
