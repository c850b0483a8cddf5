// How different two colours look: CIELAB and the CIE94 and CIEDE2000 differences, computed with
// plain arithmetic and square roots only (no mathematics library), so that every build of the
// slicer makes the same choices.
#pragma once

#include <cstdint>
#include <span>

namespace gtia {

// CIELAB, D65 white.
struct Lab {
  double lightness = 0, a = 0, b = 0;
};
Lab LabOfSrgb(uint8_t red, uint8_t green, uint8_t blue);
// LabOfSrgb of many colours, red, green, blue after each other: labs[i] of rgb[3i .. 3i + 2], to
// the last bit, a few side by side (of longer spans, only as many as the shorter holds).
void LabsOfSrgb(std::span<const uint8_t> rgb, std::span<Lab> labs);

// The square of the CIE94 difference (graphic arts weights) of `shown` from `reference`.
double SquaredDifference94(const Lab& reference, const Lab& shown);
// SquaredDifference94(references[i], shown[j]) of many colours from a few: squared[j * R + i], R
// the references' count, to the last bit, as vector loops along the references (for as many
// colours shown as `squared` holds R values for).
void SquaredDifferences94(std::span<const Lab> references, std::span<const Lab> shown, std::span<double> squared);

// The CIEDE2000 difference (kL = kC = kH = 1).
double DeltaE2000(const Lab& one, const Lab& other);
// The CIEDE2000 differences of many pairs for the figures, each within 1e-12 of DeltaE2000 (of
// two million pairs, none 2e-13 away), though not to its last bit: the hue difference from the
// pair's cross and dot products, the mean hue from the sum of their directions, so one
// arctangent, exponential and sine in all, their series multiplied out, and the pairs worked
// many side by side (a single difference is a long chain of dependent steps). Pairs that are
// grey or of hues nearly opposite, where those forms lose digits, take DeltaE2000 itself. The
// same on every build. The three spans have one size (of longer ones, only as many as the
// shortest holds are used).
void QuickDeltaE2000s(std::span<const Lab> ones, std::span<const Lab> others, std::span<double> differences);

// The functions CIEDE2000 (and the eye's blur) need, angles in degrees, exact to about 1e-14
// and the same on every build.
double PortableExp(double x);
double PortableLog(double x);  // the natural logarithm of x > 0; minus infinity for 0, NaN below
double PortableSinDegrees(double degrees);
double PortableCosDegrees(double degrees);
double PortableAtan2Degrees(double y, double x);  // 0 <= result < 360; 0 for (0, 0)

}  // namespace gtia
