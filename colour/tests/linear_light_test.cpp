#include "colour/linear_light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace gtia {
namespace {

TEST(LinearLight, NearestSrgbUndoesTheDecodingAndRoundsBetweenBytes) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto value = static_cast<uint8_t>(byte);
    EXPECT_EQ(NearestSrgbOfLinear(LinearOfSrgb(value)), value);
    if (byte == 255) continue;
    // Between two bytes' light: the nearer, the lower at the middle.
    const int32_t low = LinearOfSrgb(value), high = LinearOfSrgb(static_cast<uint8_t>(byte + 1));
    EXPECT_EQ(NearestSrgbOfLinear(low + (high - low) / 2), byte) << byte;
    EXPECT_EQ(NearestSrgbOfLinear(low + (high - low) / 2 + 1), byte + 1) << byte;
  }
  EXPECT_EQ(NearestSrgbOfLinear(-5), 0);
  EXPECT_EQ(NearestSrgbOfLinear(LinearWhite + 100), 255);
}

// The encoding as a formula, through the mathematics library's power: the table must give the
// same byte for every light, the lights where a byte begins and the last before them included.
uint8_t EncodedByPower(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::clamp(std::lround(s * 255), 0L, 255L));
}

TEST(LinearLight, SrgbOfLinearLightIsTheRoundedEncoding) {
  int byte = 0;
  for (double light = 0; light <= 1; light = std::nextafter(light, 2.0)) {
    // From one byte's first light to the next byte's: the last light before it, and it.
    const uint8_t got = SrgbOfLinearLight(light);
    ASSERT_EQ(got, EncodedByPower(light)) << std::hexfloat << light;
    if (byte == 255) break;
    // Jump to the light where the next byte begins, found by halving.
    double low = light, high = 1;
    while (std::nextafter(low, 2.0) < high) {
      const double middle = low + (high - low) / 2;
      (EncodedByPower(middle) > got ? high : low) = middle;
    }
    ASSERT_EQ(SrgbOfLinearLight(low), got) << std::hexfloat << low;
    light = low;
    ++byte;
  }
  EXPECT_EQ(byte, 255);
  for (int i = -100; i <= 1100; ++i) EXPECT_EQ(SrgbOfLinearLight(i / 1000.0), EncodedByPower(i / 1000.0)) << i;
  EXPECT_EQ(SrgbOfLinearLight(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(SrgbOfLinearLight(std::numeric_limits<double>::infinity()), 255);
  EXPECT_EQ(SrgbOfLinearLight(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace gtia
