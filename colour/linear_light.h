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

// The sRGB byte whose linear light is nearest to `linear` (the lower on a tie; clamped to
// 0..LinearWhite first): LinearOfSrgb's inverse on its values.
uint8_t NearestSrgbOfLinear(int32_t linear);

// The sRGB decoding of a component anywhere in 0..255, not only a whole one: 0..1. For the
// palette model's fit; its last bits may differ between mathematics libraries.
double LinearLight(double value);

// LinearLight of a byte, 0..1, from a table written out: the same on every build. The
// resampler takes it as floats; the blurred error in double.
double LinearLightOf(uint8_t value);
const std::array<float, 256>& LinearLightOfBytes();
// The sRGB encoding of a linear light of 0..1 (clamped), rounded to a byte: the resampler's way
// back, from a table of the lights where each byte begins (the same on every build).
uint8_t SrgbOfLinearLight(double linear);

}  // namespace gtia
