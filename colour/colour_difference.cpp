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

namespace {

// Linear red, green and blue (0..1) to CIE XYZ, X and Z relative to D65's white.
struct Xyz {
  double x, y, z;
};
[[gnu::always_inline]] inline Xyz XyzOfLinear(double r, double g, double b) {
  return {(0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047, 0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
          (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883};
}

[[gnu::always_inline]] inline double Chroma(const Lab& colour) { return std::sqrt(colour.a * colour.a + colour.b * colour.b); }

// The square of the CIE94 difference, the chromas c1 of `reference` and c2 of `shown` given.
[[gnu::always_inline]] inline double Squared94(const Lab& reference, double c1, const Lab& shown, double c2) {
  const double dl = reference.lightness - shown.lightness, dc = c1 - c2;
  const double da = reference.a - shown.a, db = reference.b - shown.b;
  const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
  const double sc = 1 + 0.045 * c1, sh = 1 + 0.015 * c1;
  return dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh);
}

}  // namespace

Lab LabOfSrgb(uint8_t red, uint8_t green, uint8_t blue) {
  const Xyz xyz = XyzOfLinear(LinearOfSrgb(red) / double{LinearWhite}, LinearOfSrgb(green) / double{LinearWhite},
                              LinearOfSrgb(blue) / double{LinearWhite});
  const double fx = LabCurve(xyz.x), fy = LabCurve(xyz.y), fz = LabCurve(xyz.z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double SquaredDifference94(const Lab& reference, const Lab& shown) {
  return Squared94(reference, Chroma(reference), shown, Chroma(shown));
}

GTIA_VECTOR_CLONES void SquaredDifferences94(std::span<const Lab> references, std::span<const Lab> shown,
                                             std::span<double> squared) {
  const size_t count = references.size();
  const size_t shownCount = count == 0 ? 0 : std::min(shown.size(), squared.size() / count);
  for (size_t j = 0; j < shownCount; ++j) {
    const Lab other = shown[j];
    const double c2 = Chroma(other);
    double* row = squared.data() + j * count;
    for (size_t i = 0; i < count; ++i) row[i] = Squared94(references[i], Chroma(references[i]), other, c2);
  }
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

// LinearOfSrgb(v) / LinearWhite for every byte, as LabOfSrgb divides it.
const std::array<double, 256>& LinearFractions() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> fractions{};
    for (size_t v = 0; v < fractions.size(); ++v) fractions[v] = LinearOfSrgb(static_cast<uint8_t>(v)) / double{LinearWhite};
    return fractions;
  }();
  return table;
}

// LabsOfSrgb and QuickDeltaE2000s work many lanes at once: their steps are
// long chains of dependent divisions, square roots and series, and four vector registers' worth
// side by side keep the processor busy while each waits.
constexpr size_t WideLanes = 32;
using WideValues = std::array<double, WideLanes>;

// LabCurve of each lane, in place: CubeRoot's halvings (above the curve's knee, t > 0.0089, it
// halves twice at most, so the third never fires there) and Newton's steps, and the line below
// the knee, both worked and one taken.
[[gnu::always_inline]] inline void LabCurveLanes(WideValues& t) {
  constexpr double delta = 6.0 / 29.0;
  WideValues x;
  x.fill(1);
  for (int halving = 0; halving < 3; ++halving)
    for (size_t l = 0; l < WideLanes; ++l) {
      const double half = x[l] / 2;
      x[l] = x[l] * x[l] * x[l] > 2 * t[l] ? half : x[l];
    }
  for (int step = 0; step < 7; ++step)
    for (size_t l = 0; l < WideLanes; ++l) x[l] = (2 * x[l] + t[l] / (x[l] * x[l])) / 3;
  for (size_t l = 0; l < WideLanes; ++l) {
    const double line = t[l] / (3 * delta * delta) + 4.0 / 29.0;
    t[l] = t[l] > delta * delta * delta ? x[l] : line;
  }
}

// The quick difference's pieces, each written without branches, its series unrolled with their
// divisions multiplied out, so that a loop of them across the lanes is a vector loop.
constexpr double Cos30 = 0.86602540378443865, Sin30 = 0.5;
constexpr double Cos6 = 0.99452189536827334, Sin6 = 0.10452846326765347;
constexpr double Cos63 = 0.45399049973954675, Sin63 = 0.89100652418836786;
constexpr double Cos275 = 0.087155742747658174, Sin275 = -0.99619469809174553;
constexpr double DegreesPerRadian = 180 / Pi;

// sum = factors[N - 1]; then sum = factors[k] + x sum for k = N - 2 .. 0.
template <size_t K, size_t N>
[[gnu::always_inline]] inline double HornerFrom(const std::array<double, N>& factors, double x, double sum) {
  if constexpr (K == 0) {
    return sum;
  } else {
    return HornerFrom<K - 1>(factors, x, factors[K - 1] + x * sum);
  }
}
template <size_t N>
[[gnu::always_inline]] inline double Horner(const std::array<double, N>& factors, double x) {
  return HornerFrom<N - 1>(factors, x, factors[N - 1]);
}

// value 2^-weight when halvings >= weight, which then loses it.
[[gnu::always_inline]] inline void HalveBy(double weight, double power, double& halvings, double& value) {
  const bool set = halvings >= weight;
  const double less = halvings - weight, scaled = value * power;
  halvings = set ? less : halvings;
  value = set ? scaled : value;
}

[[gnu::always_inline]] inline void TakeBeyond(bool beyond, double nextAngle, double nextTangent, double& angle, double& tangent) {
  angle = beyond ? nextAngle : angle;
  tangent = beyond ? nextTangent : tangent;
}

// atan (lo / hi) for 0 <= lo <= hi, hi > 0: the angle (0 .. pi / 4) less the nearest of four
// angles (2k + 1) pi / 32, whose tangent (lo - c hi) / (hi + c lo) is at most tan (pi / 32),
// then the series of that to x^17. One division in all.
[[gnu::always_inline]] inline double QuickAtanOf(double lo, double hi) {
  constexpr auto factors = [] {
    std::array<double, 9> f{};  // (-1)^k / (2k + 1)
    for (size_t k = 0; k < f.size(); ++k) f[k] = (k % 2 == 0 ? 1.0 : -1.0) / static_cast<double>(2 * k + 1);
    return f;
  }();
  // The angles, their tangents, and the tangents of the bounds between them (k pi / 16).
  constexpr std::array<double, 4> Angles = {0.09817477042468103870, 0.29452431127404311611, 0.49087385212340519351,
                                            0.68722339297276727091};
  constexpr std::array<double, 4> Tangents = {0.09849140335716425308, 0.30334668360734239168, 0.53451113595079164109,
                                              0.82067879082866033097};
  constexpr std::array<double, 3> Bounds = {0.19891236737965800691, 0.41421356237309504880, 0.66817863791929891999};
  double angle = Angles[0], tangent = Tangents[0];
  TakeBeyond(lo > Bounds[0] * hi, Angles[1], Tangents[1], angle, tangent);
  TakeBeyond(lo > Bounds[1] * hi, Angles[2], Tangents[2], angle, tangent);
  TakeBeyond(lo > Bounds[2] * hi, Angles[3], Tangents[3], angle, tangent);
  const double x = (lo - tangent * hi) / (hi + tangent * lo);
  return angle + x * Horner(factors, x * x);
}

// e^-z for 0 <= z <= 40: -z = n ln 2 + r, e^r by its series to r^13, then 2^n exactly, by
// the binary digits of -n.
[[gnu::always_inline]] inline double QuickExpOfMinus(double z) {
  constexpr double Ln2High = 0.693145751953125, Ln2Low = 1.42860682030941723212e-6, Log2E = 1.44269504088896340736;
  constexpr auto factors = [] {
    std::array<double, 14> f{};  // 1 / k!
    f[0] = 1;
    for (size_t k = 1; k < f.size(); ++k) f[k] = f[k - 1] / static_cast<double>(k);
    return f;
  }();
  const double x = -z;
  const double n = std::floor(x * Log2E + 0.5);  // -58 .. 0
  const double r = (x - n * Ln2High) - n * Ln2Low;
  double value = Horner(factors, r), halvings = -n;
  HalveBy(32, 0x1p-32, halvings, value);
  HalveBy(16, 0x1p-16, halvings, value);
  HalveBy(8, 0x1p-8, halvings, value);
  HalveBy(4, 0x1p-4, halvings, value);
  HalveBy(2, 0x1p-2, halvings, value);
  HalveBy(1, 0x1p-1, halvings, value);
  return value;
}

// sin x for 0 <= x <= pi/3, by its series to x^19.
[[gnu::always_inline]] inline double QuickSin(double x) {
  constexpr auto factors = [] {
    std::array<double, 10> f{};  // (-1)^k / (2k + 1)!
    double factorial = 1;
    for (size_t k = 0; k < f.size(); ++k) {
      if (k > 0) factorial *= static_cast<double>((2 * k) * (2 * k + 1));
      f[k] = (k % 2 == 0 ? 1.0 : -1.0) / factorial;
    }
    return f;
  }();
  return x * Horner(factors, x * x);
}

// The quick CIEDE2000 of one pair; `awkward` is set for a pair that is to take DeltaE2000.
[[gnu::always_inline]] inline double QuickDeltaE2000(double lightness1, double a, double b1, double lightness2,
                                                     double otherA, double b2, bool& awkward) {
  const auto seventh = [](double v) {
    const double v2 = v * v, v3 = v2 * v;
    return v3 * v3 * v;
  };
  constexpr double TwentyFive7 = 6103515625.0;
  const double c1 = std::sqrt(a * a + b1 * b1), c2 = std::sqrt(otherA * otherA + b2 * b2);
  const double meanC7 = seventh((c1 + c2) / 2);
  const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + TwentyFive7)));
  const double a1 = (1 + g) * a, a2 = (1 + g) * otherA;
  const double cp1 = std::sqrt(a1 * a1 + b1 * b1), cp2 = std::sqrt(a2 * a2 + b2 * b2);
  // With p = cp1 cp2, dot = p cos dh and cross = p sin dh for the hue difference dh, so
  // deltaBigH^2 = 4 p sin^2 (dh / 2) = 2 (p - dot) = 2 cross^2 / (p + dot), the form that keeps
  // its digits; its sign is that of dh.
  const double p = cp1 * cp2;
  const double dot = a1 * a2 + b1 * b2, cross = a1 * b2 - b1 * a2;
  const double nearer = 2 * cross * cross / (p + dot), farther = 2 * (p - dot);
  const double squared = dot > 0 ? nearer : farther;
  const double size = std::sqrt(squared);
  const double deltaBigH = cross < 0 ? -size : size;
  // The mean hue is the direction of the sum of the two hues' unit vectors, cp2 (a1, b1) +
  // cp1 (a2, b2), of length 2 p cos (dh / 2): short where the hues are nearly opposite, and
  // none for a grey (or a colour so near one that the squares below would underflow).
  // DeltaE2000 takes those.
  awkward = !(p + dot > 0.02 * p && p > 1e-100);  // dh beyond about 168 degrees either way
  const double sumA = cp2 * a1 + cp1 * a2, sumB = cp2 * b1 + cp1 * b2;
  const double length = std::sqrt(sumA * sumA + sumB * sumB);
  const double across = 1 / (awkward ? 1.0 : length);  // a length of 0 would stop the vector loop
  const double ch = sumA * across, sh1 = sumB * across;
  const double c2h = 2 * ch * ch - 1, s2h = 2 * sh1 * ch;
  const double c3h = c2h * ch - s2h * sh1, s3h = s2h * ch + c2h * sh1;
  const double c4h = 2 * c2h * c2h - 1, s4h = 2 * s2h * c2h;
  const double t = 1 - 0.17 * (ch * Cos30 + sh1 * Sin30) + 0.24 * c2h + 0.32 * (c3h * Cos6 - s3h * Sin6) -
                   0.20 * (c4h * Cos63 + s4h * Sin63);
  // The blue term: the mean hue less 275 degrees from its cosine and sine. The mean hue lies in
  // 0 .. 360, so an angle above 85 stands for itself less 360.
  const double offsetCos = ch * Cos275 + sh1 * Sin275, offsetSin = sh1 * Cos275 - ch * Sin275;
  const double ax = std::fabs(offsetCos), ay = std::fabs(offsetSin);
  const bool steep = !(ay <= ax);
  const double ratio = QuickAtanOf(steep ? ax : ay, steep ? ay : ax);
  const double complement = Pi / 2 - ratio;
  double angle = steep ? complement : ratio;
  const double left = Pi - angle;
  angle = offsetCos < 0 ? left : angle;
  const double below = -angle;
  angle = (offsetSin < 0 ? below : angle) * DegreesPerRadian;
  const double wrapped = angle - 360;
  const double hueOffset = (angle > 85 ? wrapped : angle) / 25;
  // sin (2 delta theta) of delta theta = 30 e^-z degrees is sin (pi / 3 e^-z); nothing beyond
  // z = 40, where DeltaE2000 leaves the term out.
  const double exponent = std::min(hueOffset * hueOffset, 40.0);
  const double blue = QuickSin(QuickExpOfMinus(exponent) * (Pi / 3));
  const double sinTwiceTheta = exponent >= 40 ? 0.0 : blue;

  const double deltaL = lightness2 - lightness1, deltaC = cp2 - cp1;
  const double meanL = (lightness1 + lightness2) / 2, meanCp = (cp1 + cp2) / 2;
  const double meanCp7 = seventh(meanCp);
  const double rc = 2 * std::sqrt(meanCp7 / (meanCp7 + TwentyFive7));
  // (deltaL / sl)^2 + (deltaC / sc)^2 + (deltaH / sh)^2 + rt (deltaC / sc) (deltaH / sh) over one
  // denominator, sl = s / q with q = sqrt (20 + l50).
  const double l50 = (meanL - 50) * (meanL - 50);
  const double q = std::sqrt(20 + l50), s = q + 0.015 * l50;
  const double sc = 1 + 0.045 * meanCp;
  const double sh = 1 + 0.015 * meanCp * t;
  const double rt = -sinTwiceTheta * rc;
  const double scsh = sc * sh, ss = s * s;
  const double over = deltaL * deltaL * (q * q) * (scsh * scsh) + ss * (deltaC * deltaC * (sh * sh) + squared * (sc * sc)) +
                      ss * (rt * deltaC * deltaBigH * scsh);
  return std::sqrt(over / (ss * (scsh * scsh)));
}

}  // namespace

GTIA_VECTOR_CLONES void LabsOfSrgb(std::span<const uint8_t> rgb, std::span<Lab> labs) {
  const std::array<double, 256>& fraction = LinearFractions();
  const size_t count = std::min(rgb.size() / 3, labs.size());
  for (size_t start = 0; start < count; start += WideLanes) {
    const size_t used = std::min(WideLanes, count - start);
    // Lanes past the end repeat the last colour.
    WideValues x, y, z;
    for (size_t l = 0; l < WideLanes; ++l) {
      const size_t at = 3 * (start + std::min(l, used - 1));
      const Xyz xyz = XyzOfLinear(fraction[rgb[at]], fraction[rgb[at + 1]], fraction[rgb[at + 2]]);
      x[l] = xyz.x, y[l] = xyz.y, z[l] = xyz.z;
    }
    LabCurveLanes(x);
    LabCurveLanes(y);
    LabCurveLanes(z);
    for (size_t l = 0; l < used; ++l) labs[start + l] = {116 * y[l] - 16, 500 * (x[l] - y[l]), 200 * (y[l] - z[l])};
  }
}

GTIA_VECTOR_CLONES void QuickDeltaE2000s(std::span<const Lab> ones, std::span<const Lab> others, std::span<double> differences) {
  const size_t count = std::min({ones.size(), others.size(), differences.size()});
  for (size_t start = 0; start < count; start += WideLanes) {
    const size_t used = std::min(WideLanes, count - start);
    // Lanes past the end repeat the last pair.
    WideValues lightness1, a1, b1, lightness2, a2, b2, difference;
    for (size_t l = 0; l < WideLanes; ++l) {
      const size_t i = start + std::min(l, used - 1);
      lightness1[l] = ones[i].lightness, a1[l] = ones[i].a, b1[l] = ones[i].b;
      lightness2[l] = others[i].lightness, a2[l] = others[i].a, b2[l] = others[i].b;
    }
    std::array<bool, WideLanes> awkward;
    for (size_t l = 0; l < WideLanes; ++l) {
      difference[l] = QuickDeltaE2000(lightness1[l], a1[l], b1[l], lightness2[l], a2[l], b2[l], awkward[l]);
    }
    for (size_t l = 0; l < used; ++l) {
      const size_t i = start + l;
      differences[i] = awkward[l] ? DeltaE2000(ones[i], others[i]) : difference[l];
    }
  }
}

}  // namespace gtia
