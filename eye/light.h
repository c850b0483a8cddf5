// Linear light: what the screen's phosphors add up, where the error of a dithered pixel is
// carried to its neighbours. Values are integers 0..LinearWhite, so that every build computes
// the same sums.
#pragma once

#include <cstdint>

namespace gtia::eye {

inline constexpr int32_t LinearWhite = 65535;

// The linear light of an 8-bit sRGB component.
int32_t LinearOfSrgb(uint8_t value);

}  // namespace gtia::eye
