#include "colour/linear_light.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace gtia
