// Linear light: what the screen's phosphors add up, where the error of a dithered pixel is
// carried to its neighbours and where pictures are resampled and blurred. Values are integers
// 0..LinearWhite, so that every build computes the same sums.
#pragma once

#include <array>
#include <cstdint>

namespace gtia {

inline constexpr int32_t LinearWhite = 65535;

// The linear light of an 8-bit sRGB component.
int32_t LinearOfSrgb(uint8_t value);

// The sRGB decoding of a component anywhere in 0..255, not only a whole one: 0..1. For the
// palette model's fit; its last bits may differ between mathematics libraries.
double LinearLight(double value);

// For the resampler: LinearLight of every byte as a float, and the sRGB byte nearest to a
// linear light of 0..1 (clamped), both from the mathematics library's power.
const std::array<float, 256>& LinearLightOfBytes();
uint8_t SrgbOfLinearLight(double linear);

}  // namespace gtia
