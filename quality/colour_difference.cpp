// CIELAB and the CIEDE2000 colour difference.
#include <cmath>
#include <numbers>

#include "quality/quality.h"

namespace gtia {

namespace {

// Maps a byte to linear light in 0..1. The darkest values take the straight segment: 10 / 255 =
// 0.0392 is on it, 11 / 255 = 0.0431 is already on the power curve.
double LinearOf(uint8_t value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The cube root is too steep near zero, so a straight line replaces it below delta cubed, about
// 0.0089. At t = 0 it gives 4/29, which LabOfSrgb's 116 * fy - 16 turns into lightness 0.
double LabCurve(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

LabColour LabOfSrgb(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = LinearOf(red), g = LinearOf(green), b = LinearOf(blue);
  // sRGB primaries to XYZ, relative to the D65 white (0.95047, 1, 1.08883).
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double DeltaE2000(const LabColour& one, const LabColour& other) {
  const double c1 = std::hypot(one.a, one.b), c2 = std::hypot(other.a, other.b);
  const double meanC = (c1 + c2) / 2;
  const double meanC7 = std::pow(meanC, 7);
  // Stretches a for colours near grey: g is 0.5 at zero chroma and falls towards 0 as chroma
  // grows. Both colours share the factor, taken from their mean chroma.
  const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * one.a, a2 = (1 + g) * other.a;
  const double cp1 = std::hypot(a1, one.b), cp2 = std::hypot(a2, other.b);
  // Hue angles in degrees 0..360; a colour with no chroma has hue 0.
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = Degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(one.b, a1), h2 = hue(other.b, a2);

  const double deltaL = other.lightness - one.lightness;
  const double deltaC = cp2 - cp1;
  double deltaH = 0;
  // Takes the shorter way round the circle: hues 350 and 10 give -340, then 20. Without chroma on
  // one side a hue means nothing, so the difference stays 0.
  if (cp1 * cp2 != 0) {
    deltaH = h2 - h1;
    if (deltaH > 180) deltaH -= 360;
    else if (deltaH < -180) deltaH += 360;
  }
  const double deltaBigH = 2 * std::sqrt(cp1 * cp2) * std::sin(Radians(deltaH / 2));

  const double meanL = (one.lightness + other.lightness) / 2;
  const double meanCp = (cp1 + cp2) / 2;
  // A colour without chroma has hue 0, so the plain sum is then the other colour's hue.
  double meanH = h1 + h2;
  if (cp1 * cp2 != 0) {
    // Hues 350 and 30 lie across 0, so their mean is (380 - 360) / 2 = 10, not 190.
    if (std::fabs(h1 - h2) <= 180) meanH = (h1 + h2) / 2;
    else if (h1 + h2 < 360) meanH = (h1 + h2 + 360) / 2;
    else meanH = (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(Radians(meanH - 30)) + 0.24 * std::cos(Radians(2 * meanH)) +
                   0.32 * std::cos(Radians(3 * meanH + 6)) - 0.20 * std::cos(Radians(4 * meanH - 63));
  const double deltaTheta = 30 * std::exp(-std::pow((meanH - 275) / 25, 2));
  const double meanCp7 = std::pow(meanCp, 7);
  const double rc = 2 * std::sqrt(meanCp7 / (meanCp7 + std::pow(25.0, 7)));
  const double l50 = (meanL - 50) * (meanL - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * meanCp;
  const double sh = 1 + 0.015 * meanCp * t;
  // Couples chroma and hue differences, mostly around hue 275. Since rc stays below 2, so does the
  // size of rt, and the sum under the final root cannot go negative beyond rounding.
  const double rt = -std::sin(Radians(2 * deltaTheta)) * rc;
  const double l = deltaL / sl, c = deltaC / sc, h = deltaBigH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

}  // namespace gtia
