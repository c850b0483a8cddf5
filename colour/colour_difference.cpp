#include "colour/colour_difference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "colour/linear_light.h"
#include "common/vector_clones.h"

namespace gtia {

namespace {

constexpr double Pi = 3.14159265358979323846;

// step(0), step(1), ..., step(Steps - 1), the loop written out: the series below are their
// sums in a fixed order, without a counter's work between the terms.
template <size_t Steps, typename Step>
void InOrder(Step step) {
  [&]<size_t... i>(std::index_sequence<i...>) { (step(i), ...); }(std::make_index_sequence<Steps>{});
}

// The cube root by Newton's steps from a start within a factor of two; t in 0..1.1.
double CubeRoot(double t) {
  if (t <= 0) return 0;
  double x = 1;
  while (x * x * x > 2 * t) x /= 2;
  InOrder<7>([&](size_t) { x = (2 * x + t / (x * x)) / 3; });
  return x;
}

double LabCurve(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? CubeRoot(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

// sin of an angle within -pi/2 .. pi/2, by its Taylor series to x^23 (Horner's rule).
double SinNear(double x) {
  constexpr auto factors = [] {
    std::array<double, 12> f{};  // f[n] = 1 / ((2n)(2n + 1))
    for (int n = 1; n < 12; ++n) f[static_cast<size_t>(n)] = 1.0 / ((2.0 * n) * (2.0 * n + 1));
    return f;
  }();
  const double x2 = x * x;
  double sum = 1;
  InOrder<11>([&](size_t step) { sum = 1 - x2 * factors[11 - step] * sum; });
  return x * sum;
}

// atan of 0 <= t <= 1: the angle halved twice, then its Taylor series.
double AtanNear(double t) {
  for (int halving = 0; halving < 2; ++halving) t = t / (1 + std::sqrt(1 + t * t));
  const double t2 = t * t;
  double power = t, sum = t;
  InOrder<12>([&](size_t step) {
    power *= -t2;
    sum += power / static_cast<double>(2 * step + 3);
  });
  return 4 * sum;
}

}  // namespace

double PortableExp(double x) {
  if (x < -700) return 0;
  if (x > 700) x = 700;
  // x = n ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts, so that n ln 2 is exact enough), then
  // e^r by its Taylor series and the power of two exactly.
  constexpr double Ln2High = 0.693145751953125, Ln2Low = 1.42860682030941723212e-6, Log2E = 1.44269504088896340736;
  const double n = std::floor(x * Log2E + 0.5);
  const double r = (x - n * Ln2High) - n * Ln2Low;
  double term = 1, sum = 1;
  InOrder<18>([&](size_t step) {
    term *= r / static_cast<double>(step + 1);
    sum += term;
  });
  return std::ldexp(sum, static_cast<int>(n));
}

double PortableLog(double x) {
  if (!(x > 0)) return x == 0 ? -HUGE_VAL : std::numeric_limits<double>::quiet_NaN();
  if (x == HUGE_VAL) return x;
  // x = m 2^e with sqrt(1/2) <= m < sqrt(2) (frexp is exact), then ln m = 2 atanh(s) with
  // s = (m - 1) / (m + 1), |s| < 0.172, by its series.
  constexpr double Ln2High = 0.693145751953125, Ln2Low = 1.42860682030941723212e-6, Sqrt1_2 = 0.70710678118654752440;
  int e = 0;
  double m = std::frexp(x, &e);
  if (m < Sqrt1_2) m *= 2, --e;
  const double s = (m - 1) / (m + 1), s2 = s * s;
  double power = s, sum = 0;
  for (int k = 0; k < 14; ++k) {
    sum += power / (2 * k + 1);
    power *= s2;
  }
  return (e * Ln2Low + 2 * sum) + e * Ln2High;
}

double PortableSinDegrees(double degrees) {
  double r = degrees - 360 * std::floor(degrees / 360);  // 0 .. 360
  if (r > 180) r -= 360;                                // -180 .. 180
  if (r > 90) r = 180 - r;
  else if (r < -90) r = -180 - r;
  return SinNear(r * Pi / 180);
}

double PortableCosDegrees(double degrees) { return PortableSinDegrees(90 - degrees); }

double PortableAtan2Degrees(double y, double x) {
  if (x == 0 && y == 0) return 0;
  const double ax = std::fabs(x), ay = std::fabs(y);
  double angle = ay <= ax ? AtanNear(ay / ax) : Pi / 2 - AtanNear(ax / ay);  // 0 .. pi/2
  angle = angle * 180 / Pi;
  if (x < 0) angle = 180 - angle;
  if (y < 0) angle = 360 - angle;
  return angle >= 360 ? angle - 360 : angle;
}

Lab LabOfSrgb(uint8_t red, uint8_t green, uint8_t blue) {
  const double r = LinearOfSrgb(red) / double{LinearWhite}, g = LinearOfSrgb(green) / double{LinearWhite},
               b = LinearOfSrgb(blue) / double{LinearWhite};
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double SquaredDifference94(const Lab& reference, const Lab& shown) {
  const double c1 = std::sqrt(reference.a * reference.a + reference.b * reference.b);
  const double c2 = std::sqrt(shown.a * shown.a + shown.b * shown.b);
  const double dl = reference.lightness - shown.lightness, dc = c1 - c2;
  const double da = reference.a - shown.a, db = reference.b - shown.b;
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  const double sc = 1 + 0.045 * c1, sh = 1 + 0.015 * c1;
  return dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh);
}

double DeltaE2000(const Lab& one, const Lab& other) {
  const auto seventh = [](double v) {
    const double v2 = v * v, v3 = v2 * v;
    return v3 * v3 * v;
  };
  constexpr double TwentyFive7 = 6103515625.0;  // 25^7
  const double c1 = std::sqrt(one.a * one.a + one.b * one.b), c2 = std::sqrt(other.a * other.a + other.b * other.b);
  const double meanC7 = seventh((c1 + c2) / 2);
  const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + TwentyFive7)));
  const double a1 = (1 + g) * one.a, a2 = (1 + g) * other.a;
  const double cp1 = std::sqrt(a1 * a1 + one.b * one.b), cp2 = std::sqrt(a2 * a2 + other.b * other.b);
  const double h1 = PortableAtan2Degrees(one.b, a1), h2 = PortableAtan2Degrees(other.b, a2);

  const double deltaL = other.lightness - one.lightness;
  const double deltaC = cp2 - cp1;
  double deltaH = 0;
  if (cp1 * cp2 != 0) {
    deltaH = h2 - h1;
    if (deltaH > 180) deltaH -= 360;
    else if (deltaH < -180) deltaH += 360;
  }
  const double deltaBigH = 2 * std::sqrt(cp1 * cp2) * PortableSinDegrees(deltaH / 2);

  const double meanL = (one.lightness + other.lightness) / 2;
  const double meanCp = (cp1 + cp2) / 2;
  double meanH = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) meanH = (h1 + h2) / 2;
    else if (h1 + h2 < 360) meanH = (h1 + h2 + 360) / 2;
    else meanH = (h1 + h2 - 360) / 2;
  }
  // cos(h - 30), cos 2h, cos(3h + 6) and cos(4h - 63) from cos h and sin h alone.
  const double ch = PortableCosDegrees(meanH), sh1 = PortableSinDegrees(meanH);
  const double c2h = 2 * ch * ch - 1, s2h = 2 * sh1 * ch;
  const double c3h = c2h * ch - s2h * sh1, s3h = s2h * ch + c2h * sh1;
  const double c4h = 2 * c2h * c2h - 1, s4h = 2 * s2h * c2h;
  constexpr double Cos30 = 0.86602540378443865, Sin30 = 0.5;
  constexpr double Cos6 = 0.99452189536827334, Sin6 = 0.10452846326765347;
  constexpr double Cos63 = 0.45399049973954675, Sin63 = 0.89100652418836786;
  const double t = 1 - 0.17 * (ch * Cos30 + sh1 * Sin30) + 0.24 * c2h + 0.32 * (c3h * Cos6 - s3h * Sin6) -
                   0.20 * (c4h * Cos63 + s4h * Sin63);
  const double hueOffset = (meanH - 275) / 25;
  const double l50 = (meanL - 50) * (meanL - 50);
  const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sc = 1 + 0.045 * meanCp;
  const double sh = 1 + 0.015 * meanCp * t;
  const double l = deltaL / sl, c = deltaC / sc, h = deltaBigH / sh;
  // The blue term rt c h is at most 2.1 e^(-hueOffset^2) (l^2 + c^2 + h^2) / 2 (|rt| <= 2 sin 2
  // deltaTheta, |c h| <= (c^2 + h^2) / 2): beyond hueOffset^2 = 40, below a tenth of half the gap
  // between the sum and its neighbours, so adding it rounds back to the sum. Skipped there (hues
  // below about 117 degrees), the result keeps its bits.
  if (hueOffset * hueOffset > 40) return std::sqrt(l * l + c * c + h * h);
  const double deltaTheta = 30 * PortableExp(-hueOffset * hueOffset);
  const double meanCp7 = seventh(meanCp);
  const double rc = 2 * std::sqrt(meanCp7 / (meanCp7 + TwentyFive7));
  const double rt = -PortableSinDegrees(2 * deltaTheta) * rc;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

namespace {

// DeltaE2000s works Lanes pairs at once, each step a loop across the lanes that repeats the
// scalar step's arithmetic exactly: the compiler keeps the lanes' chains in flight together (and
// may make the loops vector loops, which round each element as the scalar code does).
constexpr size_t Lanes = 8;
using LaneValues = std::array<double, Lanes>;

// AtanNear of each lane, in place.
[[gnu::always_inline]] inline void AtanNearLanes(LaneValues& t) {
  for (int halving = 0; halving < 2; ++halving)
    for (size_t l = 0; l < Lanes; ++l) t[l] = t[l] / (1 + std::sqrt(1 + t[l] * t[l]));
  LaneValues t2, power, sum;
  for (size_t l = 0; l < Lanes; ++l) t2[l] = t[l] * t[l], power[l] = t[l], sum[l] = t[l];
  for (int k = 1; k <= 12; ++k)
    for (size_t l = 0; l < Lanes; ++l) {
      power[l] *= -t2[l];
      sum[l] += power[l] / (2 * k + 1);
    }
  for (size_t l = 0; l < Lanes; ++l) t[l] = 4 * sum[l];
}

// PortableAtan2Degrees of each lane.
[[gnu::always_inline]] inline LaneValues Atan2DegreesLanes(const LaneValues& y, const LaneValues& x) {
  LaneValues ratio;
  for (size_t l = 0; l < Lanes; ++l) {
    // Both sides of each choice are worked, then one taken, so that the loop has no branches.
    const double ax = std::fabs(x[l]), ay = std::fabs(y[l]);
    const bool steep = !(ay <= ax), origin = ax + ay == 0;
    const double quotient = (steep ? ax : ay) / (origin ? 1.0 : steep ? ay : ax);
    ratio[l] = origin ? 0.0 : quotient;
  }
  AtanNearLanes(ratio);
  LaneValues angle;
  for (size_t l = 0; l < Lanes; ++l) {
    const double complement = Pi / 2 - ratio[l];
    double a = std::fabs(y[l]) <= std::fabs(x[l]) ? ratio[l] : complement;
    a = a * 180 / Pi;
    const double left = 180 - a;
    a = x[l] < 0 ? left : a;
    const double below = 360 - a;
    a = y[l] < 0 ? below : a;
    const double over = a - 360;
    a = a >= 360 ? over : a;
    angle[l] = std::fabs(x[l]) + std::fabs(y[l]) == 0 ? 0.0 : a;
  }
  return angle;
}

// PortableSinDegrees of each lane.
[[gnu::always_inline]] inline LaneValues SinDegreesLanes(const LaneValues& degrees) {
  constexpr auto factors = [] {
    std::array<double, 12> f{};
    for (int n = 1; n < 12; ++n) f[static_cast<size_t>(n)] = 1.0 / ((2.0 * n) * (2.0 * n + 1));
    return f;
  }();
  LaneValues x, x2, sum;
  for (size_t l = 0; l < Lanes; ++l) {
    double r = degrees[l] - 360 * std::floor(degrees[l] / 360);
    const double wrapped = r - 360;
    r = r > 180 ? wrapped : r;
    const double above = 180 - r, beneath = -180 - r;
    r = r > 90 ? above : r < -90 ? beneath : r;
    x[l] = r * Pi / 180;
    x2[l] = x[l] * x[l];
    sum[l] = 1;
  }
  for (size_t n = 11; n >= 1; --n)
    for (size_t l = 0; l < Lanes; ++l) sum[l] = 1 - x2[l] * factors[n] * sum[l];
  for (size_t l = 0; l < Lanes; ++l) x[l] *= sum[l];
  return x;
}

// PortableExp of each lane.
[[gnu::always_inline]] inline LaneValues ExpLanes(const LaneValues& exponent) {
  constexpr double Ln2High = 0.693145751953125, Ln2Low = 1.42860682030941723212e-6, Log2E = 1.44269504088896340736;
  LaneValues n, r, term, sum;
  for (size_t l = 0; l < Lanes; ++l) {
    const double x = std::clamp(exponent[l], -700.0, 700.0);  // below -700, the result is 0
    n[l] = std::floor(x * Log2E + 0.5);
    r[l] = (x - n[l] * Ln2High) - n[l] * Ln2Low;
    term[l] = 1, sum[l] = 1;
  }
  for (int k = 1; k <= 18; ++k)
    for (size_t l = 0; l < Lanes; ++l) {
      term[l] *= r[l] / k;
      sum[l] += term[l];
    }
  for (size_t l = 0; l < Lanes; ++l) sum[l] = exponent[l] < -700 ? 0.0 : std::ldexp(sum[l], static_cast<int>(n[l]));
  return sum;
}

// DeltaE2000 of each lane's pair, step by step as DeltaE2000 takes them.
[[gnu::always_inline]] inline LaneValues DeltaE2000Lanes(const std::array<Lab, Lanes>& one, const std::array<Lab, Lanes>& other) {
  const auto seventh = [](double v) {
    const double v2 = v * v, v3 = v2 * v;
    return v3 * v3 * v;
  };
  constexpr double TwentyFive7 = 6103515625.0;
  LaneValues a1, a2, b1, b2, cp1, cp2;
  for (size_t l = 0; l < Lanes; ++l) {
    const double c1 = std::sqrt(one[l].a * one[l].a + one[l].b * one[l].b);
    const double c2 = std::sqrt(other[l].a * other[l].a + other[l].b * other[l].b);
    const double meanC7 = seventh((c1 + c2) / 2);
    const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + TwentyFive7)));
    a1[l] = (1 + g) * one[l].a, a2[l] = (1 + g) * other[l].a;
    b1[l] = one[l].b, b2[l] = other[l].b;
    cp1[l] = std::sqrt(a1[l] * a1[l] + one[l].b * one[l].b), cp2[l] = std::sqrt(a2[l] * a2[l] + other[l].b * other[l].b);
  }
  const LaneValues h1 = Atan2DegreesLanes(b1, a1), h2 = Atan2DegreesLanes(b2, a2);
  LaneValues halfDeltaH, meanH, hueExponent;
  for (size_t l = 0; l < Lanes; ++l) {
    const bool chromatic = cp1[l] * cp2[l] != 0;
    const double deltaH = h2[l] - h1[l], deltaDown = deltaH - 360, deltaUp = deltaH + 360;
    const double wrapped = deltaH > 180 ? deltaDown : deltaH < -180 ? deltaUp : deltaH;
    halfDeltaH[l] = (chromatic ? wrapped : 0.0) / 2;
    const double sum = h1[l] + h2[l], half = sum / 2, halfUp = (sum + 360) / 2, halfDown = (sum - 360) / 2;
    const double mean = std::fabs(h1[l] - h2[l]) <= 180 ? half : sum < 360 ? halfUp : halfDown;
    meanH[l] = chromatic ? mean : sum;
    const double hueOffset = (meanH[l] - 275) / 25;
    hueExponent[l] = -hueOffset * hueOffset;
  }
  LaneValues cosArgument;
  for (size_t l = 0; l < Lanes; ++l) cosArgument[l] = 90 - meanH[l];
  const LaneValues sinHalfDeltaH = SinDegreesLanes(halfDeltaH);
  const LaneValues ch = SinDegreesLanes(cosArgument), sh1 = SinDegreesLanes(meanH);
  LaneValues twiceTheta = ExpLanes(hueExponent);
  for (size_t l = 0; l < Lanes; ++l) twiceTheta[l] = 2 * (30 * twiceTheta[l]);
  const LaneValues sinTwiceTheta = SinDegreesLanes(twiceTheta);
  LaneValues difference;
  for (size_t l = 0; l < Lanes; ++l) {
    const double deltaL = other[l].lightness - one[l].lightness;
    const double deltaC = cp2[l] - cp1[l];
    const double deltaBigH = 2 * std::sqrt(cp1[l] * cp2[l]) * sinHalfDeltaH[l];
    const double meanL = (one[l].lightness + other[l].lightness) / 2;
    const double meanCp = (cp1[l] + cp2[l]) / 2;
    const double c2h = 2 * ch[l] * ch[l] - 1, s2h = 2 * sh1[l] * ch[l];
    const double c3h = c2h * ch[l] - s2h * sh1[l], s3h = s2h * ch[l] + c2h * sh1[l];
    const double c4h = 2 * c2h * c2h - 1, s4h = 2 * s2h * c2h;
    constexpr double Cos30 = 0.86602540378443865, Sin30 = 0.5;
    constexpr double Cos6 = 0.99452189536827334, Sin6 = 0.10452846326765347;
    constexpr double Cos63 = 0.45399049973954675, Sin63 = 0.89100652418836786;
    const double t = 1 - 0.17 * (ch[l] * Cos30 + sh1[l] * Sin30) + 0.24 * c2h + 0.32 * (c3h * Cos6 - s3h * Sin6) -
                     0.20 * (c4h * Cos63 + s4h * Sin63);
    const double meanCp7 = seventh(meanCp);
    const double rc = 2 * std::sqrt(meanCp7 / (meanCp7 + TwentyFive7));
    const double l50 = (meanL - 50) * (meanL - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sc = 1 + 0.045 * meanCp;
    const double sh = 1 + 0.015 * meanCp * t;
    const double rt = -sinTwiceTheta[l] * rc;
    const double lightness = deltaL / sl, chroma = deltaC / sc, hue = deltaBigH / sh;
    difference[l] = std::sqrt(lightness * lightness + chroma * chroma + hue * hue + rt * chroma * hue);
  }
  return difference;
}

}  // namespace

GTIA_VECTOR_CLONES void DeltaE2000s(std::span<const Lab> ones, std::span<const Lab> others, std::span<double> differences) {
  const size_t count = std::min({ones.size(), others.size(), differences.size()});  // spans of one size
  for (size_t start = 0; start < count; start += Lanes) {
    const size_t used = std::min(Lanes, count - start);
    // Lanes past the end repeat the last pair.
    std::array<Lab, Lanes> one, other;
    for (size_t l = 0; l < Lanes; ++l) {
      const size_t i = start + std::min(l, used - 1);
      one[l] = ones[i], other[l] = others[i];
    }
    const LaneValues difference = DeltaE2000Lanes(one, other);
    std::copy(difference.begin(), difference.begin() + static_cast<std::ptrdiff_t>(used),
              differences.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

}  // namespace gtia
