// CIELAB and CIEDE2000, written without the mathematics library so that every build gives the
// same figures and the eye slicer the same choices: against published values.
#include "colour/colour_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gtia {
namespace {

// G. Sharma, W. Wu and E. N. Dalal's 34 published pairs (the file names its source), both ways.
TEST(ColourDifference, Ciede2000MatchesThePublishedPairs) {
  std::ifstream file(std::string(COLOUR_TEST_DATA) + "/ciede2000-pairs.csv");
  ASSERT_TRUE(file) << "no ciede2000-pairs.csv";
  std::string row;
  int pairs = 0;
  while (std::getline(file, row)) {
    if (row.empty() || row[0] == '#' || row[0] == 'L') continue;
    std::array<double, 7> v{};
    std::istringstream fields(row);
    std::string field;
    for (double& value : v) {
      std::getline(fields, field, ',');
      value = std::stod(field);
    }
    const double forth = DeltaE2000({v[0], v[1], v[2]}, {v[3], v[4], v[5]});
    const double back = DeltaE2000({v[3], v[4], v[5]}, {v[0], v[1], v[2]});
    EXPECT_NEAR(forth, v[6], 0.00005) << row;
    EXPECT_NEAR(back, forth, 1e-9) << row;
    ++pairs;
  }
  EXPECT_EQ(pairs, 34);
}

TEST(ColourDifference, LabOfKnownColours) {
  struct Case {
    std::array<uint8_t, 3> rgb;
    double lightness, a, b;
  };
  // Published CIELAB (D65) values of the sRGB primaries, white and black.
  const Case cases[] = {
      {{255, 255, 255}, 100, 0, 0},
      {{0, 0, 0}, 0, 0, 0},
      {{255, 0, 0}, 53.2408, 80.0925, 67.2032},
      {{0, 255, 0}, 87.7347, -86.1827, 83.1793},
      {{0, 0, 255}, 32.2970, 79.1875, -107.8602},
  };
  for (const Case& test : cases) {
    const Lab lab = LabOfSrgb(test.rgb[0], test.rgb[1], test.rgb[2]);
    EXPECT_NEAR(lab.lightness, test.lightness, 0.01);
    EXPECT_NEAR(lab.a, test.a, 0.01);
    EXPECT_NEAR(lab.b, test.b, 0.01);
  }
}

// The CIE94 differences of many colours from a few are SquaredDifference94's to the last bit
// (the eye slicer's choices hang on them): random colours, greys and colours of almost no
// chroma, in a count that is not a whole number of any vector's lanes.
TEST(ColourDifference, ManyCie94DifferencesAreTheSingleOnesExactly) {
  std::mt19937 random(94);
  std::vector<Lab> references = {{0, 0, 0}, {100, 0, 0}, {50, 1e-9, 0}, {50, 0, -1e-9}, {60, 80, 67}, {30, 79, -108}};
  for (int i = 0; i < 1001; ++i)
    references.push_back(
        LabOfSrgb(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())));
  const std::vector<Lab> shown = {{0, 0, 0}, {50, 0, 0}, {40, 30, -20}, references[100], references[500]};
  std::vector<double> many(references.size() * shown.size());
  SquaredDifferences94(references, shown, many);
  for (size_t j = 0; j < shown.size(); ++j)
    for (size_t i = 0; i < references.size(); ++i) {
      const double single = SquaredDifference94(references[i], shown[j]);
      const double together = many[j * references.size() + i];
      ASSERT_EQ(std::memcmp(&single, &together, sizeof single), 0)
          << j << ", " << i << ": " << single << " alone, " << together << " together";
    }
}

TEST(ColourDifference, PortableFunctionsAgreeWithTheLibrary) {
  for (double x = -30; x <= 0.5; x += 0.173) EXPECT_NEAR(PortableExp(x), std::exp(x), 1e-14 * std::exp(x));
  for (double x = 1e-300; x < 1e300; x *= 7.3) EXPECT_NEAR(PortableLog(x), std::log(x), 1e-15 * std::fabs(std::log(x)) + 1e-16) << x;
  for (double x = 0.001; x <= 4; x += 0.0137) EXPECT_NEAR(PortableLog(x), std::log(x), 2e-16 + 1e-15 * std::fabs(std::log(x))) << x;
  EXPECT_EQ(PortableLog(1), 0);
  constexpr double Pi = 3.14159265358979323846;
  for (double d = -400; d <= 800; d += 0.7) {
    EXPECT_NEAR(PortableSinDegrees(d), std::sin(d * Pi / 180), 1e-13) << d;
    EXPECT_NEAR(PortableCosDegrees(d), std::cos(d * Pi / 180), 1e-13) << d;
  }
  for (double y = -3; y <= 3; y += 0.25)
    for (double x = -3; x <= 3; x += 0.25) {
      if (x == 0 && y == 0) continue;
      double expected = std::atan2(y, x) * 180 / Pi;
      if (expected < 0) expected += 360;
      const double got = PortableAtan2Degrees(y, x);
      EXPECT_NEAR(std::fmod(got - expected + 540, 360) - 180, 0, 1e-11) << y << ", " << x;
    }
}

// The colours side by side are LabOfSrgb's to the last bit: a grid through the cube, every grey
// and the dark colours about the curve's knee, in a count that is not a whole number of lanes.
TEST(ColourDifference, ManyLabsAreTheSingleOnesExactly) {
  std::vector<uint8_t> rgb;
  const auto add = [&](int red, int green, int blue) {
    rgb.insert(rgb.end(), {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
  };
  for (int red = 0; red < 256; red += 5)
    for (int green = 0; green < 256; green += 5)
      for (int blue = 0; blue < 256; blue += 5) add(red, green, blue);
  for (int grey = 0; grey < 256; ++grey) add(grey, grey, grey);
  for (int red = 0; red < 24; ++red)
    for (int green = 0; green < 24; ++green)
      for (int blue = 0; blue < 24; ++blue) add(red, green, blue);
  add(7, 7, 8);
  std::vector<Lab> labs(rgb.size() / 3);
  LabsOfSrgb(rgb, labs);
  for (size_t i = 0; i < labs.size(); ++i) {
    const Lab single = LabOfSrgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    ASSERT_TRUE(single.lightness == labs[i].lightness && single.a == labs[i].a && single.b == labs[i].b)
        << int{rgb[3 * i]} << ", " << int{rgb[3 * i + 1]} << ", " << int{rgb[3 * i + 2]};
  }
}

// The quick differences stay within 1e-12 of DeltaE2000's: pairs of far colours, of near ones
// (most of what the figures measure), the published pairs both ways, and the kinds it hands to
// DeltaE2000 (greys, hues almost opposite).
TEST(ColourDifference, QuickDifferencesStayNearTheExactOnes) {
  std::vector<Lab> ones, others;
  std::mt19937 random(21);
  const auto byte = [&](int from, int spread) { return static_cast<uint8_t>(std::clamp(from + static_cast<int>(random() % static_cast<unsigned>(2 * spread + 1)) - spread, 0, 255)); };
  for (int i = 0; i < 20000; ++i) {
    const uint8_t red = byte(128, 128), green = byte(128, 128), blue = byte(128, 128);
    ones.push_back(LabOfSrgb(red, green, blue));
    others.push_back(i % 2 == 0 ? LabOfSrgb(byte(128, 128), byte(128, 128), byte(128, 128))
                                : LabOfSrgb(byte(red, 3), byte(green, 3), byte(blue, 3)));
  }
  std::ifstream file(std::string(COLOUR_TEST_DATA) + "/ciede2000-pairs.csv");
  for (std::string row; std::getline(file, row);) {
    if (row.empty() || row[0] == '#' || row[0] == 'L') continue;
    std::array<double, 6> v{};
    std::istringstream fields(row);
    std::string field;
    for (double& value : v) std::getline(fields, field, ','), value = std::stod(field);
    ones.push_back({v[0], v[1], v[2]}), others.push_back({v[3], v[4], v[5]});
    ones.push_back({v[3], v[4], v[5]}), others.push_back({v[0], v[1], v[2]});
  }
  const Lab special[] = {{0, 0, 0}, {50, 0, 0}, {50, 1e-200, 0}, {50, 10, 1e-9}, {50, -10, -1e-9},
                         {50, -10, 0.01}, {60, 0, 10}, {40, 0.2, -10}, {30, 79, -108}, {70, -60, 90}};
  for (const Lab& one : special)
    for (const Lab& other : special) ones.push_back(one), others.push_back(other);
  std::vector<double> quick(ones.size());
  QuickDeltaE2000s(ones, others, quick);
  for (size_t i = 0; i < ones.size(); ++i) ASSERT_NEAR(quick[i], DeltaE2000(ones[i], others[i]), 1e-12) << i;
}

}  // namespace
}  // namespace gtia
