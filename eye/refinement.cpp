#include "eye/refinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "colour/colour_difference.h"
#include "colour/linear_light.h"
#include "common/vector_clones.h"

namespace gtia::eye {

namespace {

constexpr int RadiusAcross = 3, RadiusDown = 5;  // three sigmas of the figure's blur, rounded up
constexpr int TwiceAcross = 2 * RadiusAcross, TwiceDown = 2 * RadiusDown;
constexpr size_t KernelAcross = 2 * RadiusAcross + 1, KernelDown = 2 * RadiusDown + 1;
constexpr size_t TwiceKernelAcross = 2 * TwiceAcross + 1, TwiceKernelDown = 2 * TwiceDown + 1;

using Light = std::array<double, 3>;

// A Gaussian sampled at whole pixels, its weights summing to 1.
template <size_t N>
std::array<double, N> Gaussian(double sigma) {
  std::array<double, N> weights{};
  const int radius = static_cast<int>(N / 2);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    weights[static_cast<size_t>(i + radius)] = PortableExp(-(i * i) / (2 * sigma * sigma));
    sum += weights[static_cast<size_t>(i + radius)];
  }
  for (double& weight : weights) weight /= sum;
  return weights;
}

// The eye's blur: the figure's Gaussian, with a share of a rounder one (refinement.h).
using Kernel = std::array<std::array<double, KernelAcross>, KernelDown>;
using TwiceKernel = std::array<std::array<double, TwiceKernelAcross>, TwiceKernelDown>;  // its autocorrelation

// The blur's two Gaussians, each the product of one across and one down, and the rounder one's
// share: the blur of a whole plane is two blurs along the lines and two down.
struct BlurParts {
  std::array<double, KernelAcross> across, roundAcross;
  std::array<double, KernelDown> down, roundDown;
  double round;
};

BlurParts BlurPartsOf(const RefinementRule& rule) {
  return {Gaussian<KernelAcross>(rule.sigmaAcross / 100.0), Gaussian<KernelAcross>(rule.roundAcross / 100.0),
          Gaussian<KernelDown>(rule.sigmaDown / 100.0), Gaussian<KernelDown>(rule.roundDown / 100.0),
          rule.roundShare / 16.0};
}

Kernel KernelOf(const BlurParts& parts) {
  Kernel kernel{};
  for (size_t j = 0; j < kernel.size(); ++j)
    for (size_t i = 0; i < kernel[j].size(); ++i)
      kernel[j][i] = (1 - parts.round) * parts.across[i] * parts.down[j] +
                     parts.round * parts.roundAcross[i] * parts.roundDown[j];
  return kernel;
}

// Differences beyond this CIE94 difference are far enough that no pixel will take such a colour
// for long: they are counted by CIE94, and CIEDE2000's few hundred operations are spent only
// on the colours that matter.
constexpr double FarDifference = 25;
// Pair moves are tried only among this many choices per line at most (a line's nine registers).
constexpr size_t MaxPairChoices = 16;

// The autocorrelation in single precision, as C is kept, its rows widened with zero weights to a
// whole vector of 16 (a zero weight leaves a value as it is).
constexpr size_t SingleAcross = 16;
using SingleTwiceKernel = std::array<std::array<float, SingleAcross>, TwiceKernelDown>;
// Lowers three planes' values over a block of the autocorrelation's rows, `stride` apart, by its
// weights times d[k]: a change's update of C, the refinement's hot loop, run as vector loops
// (element by element, so that every width gives the same values).
GTIA_VECTOR_CLONES void LowerTwiceBlock(const std::array<float*, 3>& planes, size_t stride,
                                        const SingleTwiceKernel& twice, const std::array<float, 3>& d) {
  for (size_t k = 0; k < 3; ++k) {
    const float dk = d[k];
    float* value = planes[k];
    for (size_t j = 0; j < TwiceKernelDown; ++j, value += stride)
      for (size_t i = 0; i < SingleAcross; ++i) value[i] -= twice[j][i] * dk;
  }
}

// row[x] += weight * source[x], x < columns: the blur's steps along a row, as vector loops.
GTIA_VECTOR_CLONES void AddWeighted(double* row, const double* source, double weight, size_t columns) {
  for (size_t x = 0; x < columns; ++x) row[x] += weight * source[x];
}

// Row y < rows of sign * G * source, `columns` values, y and x counted from the corner of the
// kernel's reach: sign * the sum over j, i of kernel[j][i] * source(x + i, y + j). Each source
// row is blurred along as it comes (sourceRow(y), columns + KernelAcross - 1 values), and then
// down, for each of the blur's two parts; store(y, row) takes each row of the result. Only the
// last KernelDown rows blurred along are kept.
template <typename SourceRow, typename Store>
void BlurRows(size_t columns, size_t rows, const BlurParts& parts, double sign, SourceRow sourceRow, Store store) {
  std::array<std::vector<double>, 2> along;
  for (std::vector<double>& kept : along) kept.resize(KernelDown * columns);
  std::vector<double> row(columns);
  const double share = sign * (1 - parts.round), roundShare = sign * parts.round;
  for (size_t y = 0; y + 1 < rows + KernelDown; ++y) {
    const double* source = sourceRow(y);
    double *sharp = along[0].data() + y % KernelDown * columns, *round = along[1].data() + y % KernelDown * columns;
    std::fill(sharp, sharp + columns, 0.0), std::fill(round, round + columns, 0.0);
    for (size_t i = 0; i < KernelAcross; ++i) {
      AddWeighted(sharp, source + i, parts.across[i], columns);
      AddWeighted(round, source + i, parts.roundAcross[i], columns);
    }
    if (y + 1 < KernelDown) continue;
    const size_t top = y + 1 - KernelDown;
    std::fill(row.begin(), row.end(), 0.0);
    for (size_t j = 0; j < KernelDown; ++j) {
      AddWeighted(row.data(), along[0].data() + (top + j) % KernelDown * columns, share * parts.down[j], columns);
      AddWeighted(row.data(), along[1].data() + (top + j) % KernelDown * columns, roundShare * parts.roundDown[j], columns);
    }
    store(top, row.data());
  }
}

// Light over the picture and a margin around it, one plane per primary, so that the loops along
// a line run over neighbouring values (and the compiler makes them vector loops). The margin
// takes the reach of a change near the edge, so that no loop is cut short.
template <typename Number>
struct Planes {
  size_t stride = 0, margin = 0, marginLines = 0;
  std::array<std::vector<Number>, 3> plane;

  void Assign(int width, int height, size_t across, size_t down) {
    stride = static_cast<size_t>(width) + 2 * across, margin = across, marginLines = down;
    for (std::vector<Number>& values : plane) values.assign(stride * (static_cast<size_t>(height) + 2 * down), Number{0});
  }
  // The offset of (x, y), which may lie in the margin.
  size_t At(int x, int y) const {
    return (static_cast<size_t>(y + static_cast<int>(marginLines))) * stride + static_cast<size_t>(x + static_cast<int>(margin));
  }
  Light Value(size_t at) const { return {plane[0][at], plane[1][at], plane[2][at]}; }
};
using LightPlanes = Planes<double>;

// For each pixel, row by row, the first pixel of the same colour (itself where it is the first).
std::vector<uint32_t> FirstOfTheirColour(const RgbPicture& picture) {
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  size_t slots = 1024;
  while (slots < 2 * pixels) slots *= 2;
  // Open addressing: a colour's slot holds its first pixel, and the colour plus one (0: empty).
  std::vector<std::pair<uint32_t, uint32_t>> table(slots);
  std::vector<uint32_t> first(pixels);
  for (size_t at = 0; at < pixels; ++at) {
    const uint8_t* pixel = picture.rgb.data() + 3 * at;
    const uint32_t key = (uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2]) + 1;
    size_t slot = (key * 2654435761u) & (slots - 1);
    while (table[slot].first != 0 && table[slot].first != key) slot = (slot + 1) & (slots - 1);
    if (table[slot].first == 0) table[slot] = {key, static_cast<uint32_t>(at)};
    first[at] = table[slot].second;
  }
  return first;
}

// The least change of a pixel's moves to a new colour (one its line's choice `current` does
// not show), and the least of those changes less nextDown |d|^2.
struct LeastMoves {
  double change = INFINITY, lowered = INFINITY;
};

// The moves of a pixel showing choice `current` of its line, with C = c there, to each of the
// line's n choices r, of colours line[r], by the steps of light step0..2[r] and their squared
// lengths (LineSteps, from `current`): changes[r] (Refiner::MovesOf), apart so that the loop is
// a vector loop.
[[gnu::always_inline]] inline LeastMoves MovesOfSteps(size_t n, const uint8_t* __restrict line,
                                                      const double* __restrict step0, const double* __restrict step1,
                                                      const double* __restrict step2, const double* __restrict lengths,
                                                      const double* __restrict ownCosts, size_t current, const Light& c,
                                                      double ownWeight, double centre, double nextDown,
                                                      double* __restrict changes) {
  const double ownHere = ownCosts[current], c0 = c[0], c1 = c[1], c2 = c[2];
  const uint8_t colour = line[current];
  LeastMoves least;
  for (size_t r = 0; r < n; ++r) {
    const double length = lengths[r];
    const double change =
        -2 * (step0[r] * c0 + step1[r] * c1 + step2[r] * c2) + length * centre + ownWeight * (ownCosts[r] - ownHere);
    changes[r] = change;
    const bool other = line[r] != colour;
    least.change = std::min(least.change, other ? change : INFINITY);
    least.lowered = std::min(least.lowered, other ? change - length * nextDown : INFINITY);
  }
  return least;
}

// A line's steps of light from each of its choices to each (a plane per primary) and their
// squared lengths: [from * count + to].
struct LineSteps {
  std::array<std::vector<double>, 3> step;
  std::vector<double> length;
};

struct Refiner {
  const RgbPicture& fitted;
  std::span<const uint8_t> choices;
  size_t count, lineStride;
  std::vector<uint8_t>& chosen;
  int width, height;
  Kernel kernel;
  TwiceKernel twice{};  // the blur's autocorrelation
  std::array<Light, PaletteSize> light{};
  double blurSum = 0;       // the sum of B^2, the blurred error's
  // C = G * B, over the picture (and a margin of the autocorrelation's reach), in single
  // precision: the changes it is mended by are far above its rounding, and the hot loop over it
  // runs twice as many values at once.
  Planes<float> again;
  SingleTwiceKernel twiceSingle{};
  std::vector<double> own;  // per pixel and choice: the CIEDE2000 difference
  double largestOwn = 0;
  std::array<std::vector<double>, 3> lineLight;  // per line and choice, its light, a plane per primary
  // Per line but the last, the position of each of its choices among the next line's (count
  // where that line lacks it), and of each of the next line's among its own.
  std::vector<size_t> positionBelow, positionAbove;
  // The steps of the line a pass is on and of the next, and the changes of a pixel's moves and of
  // the one below it: scratch.
  LineSteps stepsHere, stepsBelow;
  std::vector<double> movesHere, movesBelow;

  size_t Pixel(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x); }
  const uint8_t* LineChoices(int y) const { return choices.data() + static_cast<size_t>(y) * lineStride; }
  uint8_t ColourAt(int x, int y) const { return LineChoices(y)[chosen[Pixel(x, y)]]; }

  // Raises the light shown at (x, y) by d: C changes around it, and the sum of B^2 by
  // -2 d.C + |d|^2 |G|^2 (B itself is not needed again).
  [[gnu::always_inline]] void Shift(int x, int y, const Light& d) {
    blurSum += -2 * Dot(d, again.Value(again.At(x, y))) + Dot(d, d) * twice[TwiceDown][TwiceAcross];
    const size_t reach = again.At(x - TwiceAcross, y - TwiceDown);
    LowerTwiceBlock({again.plane[0].data() + reach, again.plane[1].data() + reach, again.plane[2].data() + reach},
               again.stride, twiceSingle, {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])});
  }

  Light Difference(uint8_t to, uint8_t from) const {
    return {light[to][0] - light[from][0], light[to][1] - light[from][1], light[to][2] - light[from][2]};
  }
  static double Dot(const Light& a, const Light& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

  // The steps of line y (LineSteps).
  void StepsOf(int y, LineSteps& steps) const {
    const size_t first = static_cast<size_t>(y) * count;
    for (size_t from = 0; from < count; ++from)
      for (size_t to = 0; to < count; ++to) {
        const double d0 = lineLight[0][first + to] - lineLight[0][first + from],
                     d1 = lineLight[1][first + to] - lineLight[1][first + from],
                     d2 = lineLight[2][first + to] - lineLight[2][first + from];
        const size_t at = from * count + to;
        steps.step[0][at] = d0, steps.step[1][at] = d1, steps.step[2][at] = d2;
        steps.length[at] = d0 * d0 + d1 * d1 + d2 * d2;
      }
  }

  // The moves of the pixel at `at` on line y, showing choice `current`, with C = c there, to
  // each of its line's choices r (the line's steps in `steps`): the change of the sum is
  //   -2 d.c + |d|^2 centre + ownWeight (own[r] - own[current]),  d the step of light.
  // Count is the number of choices where the caller knows it (0 where it does not), so that the
  // loops over them are laid out for it.
  template <size_t Count>
  [[gnu::always_inline]] LeastMoves MovesOf(int y, size_t at, size_t current, const Light& c, double ownWeight,
                                            double centre, double nextDown, const LineSteps& steps,
                                            std::vector<double>& changes) const {
    const size_t from = current * count;
    return MovesOfSteps(Count != 0 ? Count : count, LineChoices(y), steps.step[0].data() + from,
                        steps.step[1].data() + from, steps.step[2].data() + from, steps.length.data() + from,
                        own.data() + at * count, current, c, ownWeight, centre, nextDown, changes.data());
  }

  // The position of `colour` among line y's choices, or count when the line lacks it.
  size_t PositionOf(int y, uint8_t colour) const {
    const uint8_t* line = LineChoices(y);
    for (size_t r = 0; r < count; ++r)
      if (line[r] == colour) return r;
    return count;
  }

  void Prepare(const Palette& palette, const BlurParts& parts) {
    std::array<Lab, PaletteSize> lab{};
    for (size_t i = 0; i < PaletteSize; ++i) {
      const Colour& colour = palette.entries[i];
      const std::array<uint8_t, 3> rgb = {static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green),
                                          static_cast<uint8_t>(colour.blue)};
      for (size_t k = 0; k < 3; ++k) light[i][k] = LinearOfSrgb(rgb[k]) / double{LinearWhite};
      lab[i] = LabOfSrgb(rgb[0], rgb[1], rgb[2]);
    }
    for (int j = -TwiceDown; j <= TwiceDown; ++j)
      for (int i = -TwiceAcross; i <= TwiceAcross; ++i) {
        double sum = 0;
        for (int b = std::max(-RadiusDown, j - RadiusDown); b <= std::min(RadiusDown, j + RadiusDown); ++b)
          for (int a = std::max(-RadiusAcross, i - RadiusAcross); a <= std::min(RadiusAcross, i + RadiusAcross); ++a)
            sum += kernel[static_cast<size_t>(b + RadiusDown)][static_cast<size_t>(a + RadiusAcross)] *
                   kernel[static_cast<size_t>(b - j + RadiusDown)][static_cast<size_t>(a - i + RadiusAcross)];
        twice[static_cast<size_t>(j + TwiceDown)][static_cast<size_t>(i + TwiceAcross)] = sum;
      }

    own.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * count);
    for (size_t k = 0; k < 3; ++k) {
      lineLight[k].resize(static_cast<size_t>(height) * count);
      for (int y = 0; y < height; ++y)
        for (size_t r = 0; r < count; ++r) lineLight[k][static_cast<size_t>(y) * count + r] = light[LineChoices(y)[r]][k];
    }
    positionBelow.assign(static_cast<size_t>(height) * count, count);
    positionAbove.assign(static_cast<size_t>(height) * count, count);
    for (int y = 0; y + 1 < height; ++y)
      for (size_t r = 0; r < count; ++r) {
        positionBelow[static_cast<size_t>(y) * count + r] = PositionOf(y + 1, LineChoices(y)[r]);
        positionAbove[static_cast<size_t>(y) * count + r] = PositionOf(y, LineChoices(y + 1)[r]);
      }
    for (LineSteps* steps : {&stepsHere, &stepsBelow}) {
      for (std::vector<double>& plane : steps->step) plane.resize(count * count);
      steps->length.resize(count * count);
    }
    movesHere.resize(count), movesBelow.resize(count);
    LightPlanes blurred;  // B, over the picture and a margin of the blur's reach
    blurred.Assign(width, height, RadiusAcross, RadiusDown);
    again.Assign(width, height, SingleAcross - 1 - TwiceAcross, TwiceDown);  // the widened rows' reach to the right
    // The CIEDE2000 differences a line needs are worked out together (QuickDeltaE2000s). A pixel of a
    // colour seen before takes its differences from the first pixel of that colour, for each
    // choice of its line that the first one's line has too (artwork and flat areas repeat
    // colours; a photograph fitted to the display, a quarter of its pixels or so).
    const std::vector<uint32_t> first = FirstOfTheirColour(fitted);
    std::vector<Lab> lineLab(static_cast<size_t>(width)), lineShown(count);
    std::vector<double> squaredOfLine(count * static_cast<size_t>(width));
    std::vector<Lab> near, nearShown;
    std::vector<size_t> nearAt;
    std::vector<double> nearDifference;
    std::vector<std::pair<size_t, size_t>> copies;  // (to, from) within the line, once it is worked out
    for (int y = 0; y < height; ++y) {
      near.clear(), nearShown.clear(), nearAt.clear(), copies.clear();
      const uint8_t* line = LineChoices(y);
      LabsOfSrgb(std::span(fitted.Pixel(0, y), 3 * static_cast<size_t>(width)), lineLab);
      for (size_t r = 0; r < count; ++r) lineShown[r] = lab[line[r]];
      SquaredDifferences94(lineLab, lineShown, squaredOfLine);
      for (int x = 0; x < width; ++x) {
        const size_t at = Pixel(x, y), firstAt = first[at];
        const int firstLine = static_cast<int>(firstAt / static_cast<size_t>(width));
        const Lab& mine = lineLab[static_cast<size_t>(x)];
        for (size_t r = 0; r < count; ++r) {
          if (firstAt != at) {
            if (const size_t there = PositionOf(firstLine, line[r]); there < count) {
              if (firstLine < y) own[at * count + r] = own[firstAt * count + there];
              else copies.emplace_back(at * count + r, firstAt * count + there);
              continue;
            }
          }
          const Lab& shown = lineShown[r];
          // (The square root is monotonic and correctly rounded: below FarDifference exactly where
          // its square is below FarDifference^2, a whole number.)
          const double squared = squaredOfLine[r * static_cast<size_t>(width) + static_cast<size_t>(x)];
          if (squared >= FarDifference * FarDifference) {
            own[at * count + r] = std::sqrt(squared);
            continue;
          }
          near.push_back(mine), nearShown.push_back(shown), nearAt.push_back(at * count + r);
        }
      }
      nearDifference.resize(near.size());
      QuickDeltaE2000s(near, nearShown, nearDifference);
      for (size_t i = 0; i < nearAt.size(); ++i) own[nearAt[i]] = nearDifference[i];
      for (const auto& [to, from] : copies) own[to] = own[from];
    }
    for (const double difference : own) largestOwn = std::max(largestOwn, difference);
    // The error is the picture's light less the light shown, blurred into B: -e by rows of the
    // picture and a margin of twice the blur's reach (zero there).
    std::vector<double> lowered(static_cast<size_t>(width) + 4 * RadiusAcross);
    const auto blurredColumns = static_cast<size_t>(width) + 2 * RadiusAcross;
    for (size_t k = 0; k < 3; ++k)
      BlurRows(
          blurredColumns, static_cast<size_t>(height) + 2 * RadiusDown, parts, -1,
          [&](size_t row) {
            const int y = static_cast<int>(row) - 2 * RadiusDown;
            std::fill(lowered.begin(), lowered.end(), 0.0);
            if (y >= 0 && y < height)
              for (int x = 0; x < width; ++x)
                lowered[static_cast<size_t>(x + 2 * RadiusAcross)] =
                    -(LinearOfSrgb(fitted.Pixel(x, y)[k]) / double{LinearWhite} - light[ColourAt(x, y)][k]);
            return lowered.data();
          },
          [&](size_t row, const double* values) {
            const size_t to = blurred.At(-RadiusAcross, static_cast<int>(row) - RadiusDown);
            std::copy(values, values + blurredColumns, blurred.plane[k].begin() + static_cast<std::ptrdiff_t>(to));
          });
    // C = G * B, over the picture (the margin stays zero).
    for (size_t k = 0; k < 3; ++k)
      BlurRows(
          static_cast<size_t>(width), static_cast<size_t>(height), parts, 1,
          [&](size_t row) { return blurred.plane[k].data() + blurred.At(-RadiusAcross, static_cast<int>(row) - RadiusDown); },
          [&](size_t row, const double* values) {
            const size_t to = again.At(0, static_cast<int>(row));
            std::transform(values, values + width, again.plane[k].begin() + static_cast<std::ptrdiff_t>(to),
                           [](double value) { return static_cast<float>(value); });
          });
    for (size_t j = 0; j < TwiceKernelDown; ++j)
      for (size_t i = 0; i < TwiceKernelAcross; ++i) twiceSingle[j][i] = static_cast<float>(twice[j][i]);
    for (size_t at = 0; at < blurred.plane[0].size(); ++at) blurSum += Dot(blurred.Value(at), blurred.Value(at));
  }

  // The weight of the own difference for the next pass: `share` of the blurred error's sum per
  // unit of the own difference's sum.
  double OwnWeight(int32_t share) const {
    double ownSum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ownSum += own[Pixel(x, y) * count + chosen[Pixel(x, y)]];
    return ownSum > 0 ? share / 16.0 * blurSum / ownSum : 0;
  }

  // Swapping the colours of the pixel at (x, y), showing choice `current` with C = c there, and
  // of its neighbour at (qx, qy), their autocorrelation `apart` less than the blur's centre: a
  // swap keeps the light of the two pixels together, moving it by d from one to the other. Takes
  // it as `move` = code where it comes below `best`.
  [[gnu::always_inline]] void TrySwap(int x, int y, int qx, int qy, size_t current, const Light& c, double ownWeight,
                                      double apart, int code, double& best, int& move) const {
    const size_t at = Pixel(x, y), q = Pixel(qx, qy);
    const uint8_t mine = LineChoices(y)[current], theirs = LineChoices(qy)[chosen[q]];
    if (mine == theirs) return;
    const size_t mineThere = qy == y ? current : positionBelow[static_cast<size_t>(y) * count + current];
    const size_t theirsHere = qy == y ? chosen[q] : positionAbove[static_cast<size_t>(y) * count + chosen[q]];
    if (mineThere == count || theirsHere == count) return;
    const Light d = Difference(theirs, mine);
    const double change = -2 * Dot(d, c) + 2 * Dot(d, again.Value(again.At(qx, qy))) + Dot(d, d) * (2 * apart) +
                          ownWeight * (own[at * count + theirsHere] + own[q * count + mineThere] -
                                       own[at * count + current] - own[q * count + chosen[q]]);
    if (change < best) best = change, move = code;
  }

  // One pass: at each pixel the best of changing its colour and of swapping colours with the
  // pixel to its right or below, when that lowers the sum. Returns the changes made.
  bool pairMoves = false;
  template <size_t Count>
  [[gnu::always_inline]] int Pass(double ownWeight) {
    const size_t n = Count != 0 ? Count : count;
    const double centre = twice[TwiceDown][TwiceAcross];
    const double nextAcross = twice[TwiceDown][TwiceAcross + 1], nextDown = twice[TwiceDown + 1][TwiceAcross];
    // Far above the rounding of any change a pair's bound is set against: steps of light are at
    // most 1 in each primary, so |d|^2 <= 3, and so is |d.C| (C at most 1, the blur's weights
    // summing to 1), so no change is beyond 6 + 3 + ownWeight * the largest own difference.
    const double margin = 1e-9 * (30 + 2 * ownWeight * largestOwn);
    int changes = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* line = LineChoices(y);
      if (pairMoves && y > 0) std::swap(stepsHere, stepsBelow);  // the line below the last
      else StepsOf(y, stepsHere);
      if (pairMoves && y + 1 < height) StepsOf(y + 1, stepsBelow);
      for (int x = 0; x < width; ++x) {
        const size_t at = Pixel(x, y);
        const uint8_t current = chosen[at];
        const Light c = again.Value(again.At(x, y));
        double best = 0;
        int move = -1;  // 0..n-1: a new colour; n: swap right; n + 1: swap down
        // The least change of a new colour, then the first choice that gives it.
        const double least = MovesOf<Count>(y, at, current, c, ownWeight, centre, nextDown, stepsHere, movesHere).change;
        const double* alone = movesHere.data();
        if (least < best)
          for (size_t r = 0; r < n; ++r)
            if (line[r] != line[current] && alone[r] == least) {
              best = least, move = static_cast<int>(r);
              break;
            }
        const int swapRight = static_cast<int>(n), swapDown = swapRight + 1;
        if (x + 1 < width) TrySwap(x, y, x + 1, y, current, c, ownWeight, centre - nextAcross, swapRight, best, move);
        if (y + 1 < height) TrySwap(x, y, x, y + 1, current, c, ownWeight, centre - nextDown, swapDown, best, move);
        // Both this pixel and the one below take new colours at once: what neither change alone
        // gains, such as two pixels of one colour becoming two of colours either side of it.
        int pairHere = -1, pairThere = -1;
        if (pairMoves && y + 1 < height) {
          const size_t q = Pixel(x, y + 1);
          const uint8_t* below = LineChoices(y + 1);
          const uint8_t theirs = chosen[q];
          const double leastBelow =
              MovesOf<Count>(y + 1, q, theirs, again.Value(again.At(x, y + 1)), ownWeight, centre, nextDown, stepsBelow,
                             movesBelow)
                  .lowered;
          const double* aloneBelow = movesBelow.data();
          // The change of a pair (r, t) with steps of light h and b is
          //   alone[r] + aloneBelow[t] + 2 (h . b) nextDown,
          // and 2 h.b >= -(|h|^2 + |b|^2): so at least (alone[r] - nextDown |h|^2) plus the least
          // of (aloneBelow[t] - nextDown |b|^2). Rows that cannot come below the best move are
          // passed over (most of them, on most pixels); `margin` takes the rounding of both sides.
          const size_t from = current * n, fromBelow = theirs * n;
          const double* lengthHere = stepsHere.length.data() + from;
          const double *below0 = stepsBelow.step[0].data() + fromBelow, *below1 = stepsBelow.step[1].data() + fromBelow,
                       *below2 = stepsBelow.step[2].data() + fromBelow;
          for (size_t r = 0; r < n; ++r) {
            if (line[r] == line[current] || alone[r] - lengthHere[r] * nextDown + leastBelow - margin >= best) continue;
            const double here0 = stepsHere.step[0][from + r], here1 = stepsHere.step[1][from + r],
                         here2 = stepsHere.step[2][from + r];
            for (size_t t = 0; t < n; ++t) {
              if (below[t] == below[theirs]) continue;
              const double change =
                  alone[r] + aloneBelow[t] + 2 * (here0 * below0[t] + here1 * below1[t] + here2 * below2[t]) * nextDown;
              if (change < best)
                best = change, move = static_cast<int>(n) + 2, pairHere = static_cast<int>(r), pairThere = static_cast<int>(t);
            }
          }
        }
        if (move < 0) continue;
        if (move == static_cast<int>(n) + 2) {
          ++changes;
          const size_t q = Pixel(x, y + 1);
          Shift(x, y, Difference(line[static_cast<size_t>(pairHere)], line[current]));
          Shift(x, y + 1, Difference(LineChoices(y + 1)[static_cast<size_t>(pairThere)], LineChoices(y + 1)[chosen[q]]));
          chosen[at] = static_cast<uint8_t>(pairHere);
          chosen[q] = static_cast<uint8_t>(pairThere);
          continue;
        }
        ++changes;
        if (move < static_cast<int>(n)) {
          Shift(x, y, Difference(line[static_cast<size_t>(move)], line[current]));
          chosen[at] = static_cast<uint8_t>(move);
          continue;
        }
        const int qx = move == static_cast<int>(n) ? x + 1 : x, qy = move == static_cast<int>(n) ? y : y + 1;
        const size_t q = Pixel(qx, qy);
        const uint8_t mine = line[current], theirs = LineChoices(qy)[chosen[q]];
        const Light d = Difference(theirs, mine);
        Shift(x, y, d);
        Shift(qx, qy, {-d[0], -d[1], -d[2]});
        chosen[at] = static_cast<uint8_t>(qy == y ? chosen[q] : positionAbove[static_cast<size_t>(y) * n + chosen[q]]);
        chosen[q] = static_cast<uint8_t>(qy == y ? current : positionBelow[static_cast<size_t>(y) * n + current]);
      }
    }
    return changes;
  }
};

// A pass over the picture for nine choices a line (the eye slicer's) and for any other number,
// built for each vector width: the loops over a pixel's choices run as vector loops.
GTIA_VECTOR_CLONES int PassOfNine(Refiner& refiner, double ownWeight) {
  return refiner.Pass<9>(ownWeight);
}
GTIA_VECTOR_CLONES int PassOfAny(Refiner& refiner, double ownWeight) {
  return refiner.Pass<0>(ownWeight);
}

}  // namespace

void RefineForTheEye(const RgbPicture& fitted, const Palette& palette, std::span<const uint8_t> choices,
                     int choicesPerLine, size_t lineStride, std::vector<uint8_t>& chosen, const RefinementRule& rule) {
  if (fitted.width <= 0 || fitted.height <= 0 || choicesPerLine <= 0 || rule.passes <= 0) return;
  const BlurParts parts = BlurPartsOf(rule);
  Refiner refiner{fitted, choices, static_cast<size_t>(choicesPerLine), lineStride, chosen, fitted.width, fitted.height,
                  KernelOf(parts), {}, {}, 0, {}, {}, {}, 0, {}, {}, {}, {}, {}, {}, {}};
  refiner.Prepare(palette, parts);
  // Pair moves cost the square of the choices; a pass of single moves that changes nothing
  // brings them on at once, and a pass with them that changes nothing ends the refinement.
  bool pairs = false;
  for (int pass = 0; pass < rule.passes; ++pass) {
    refiner.pairMoves = (pairs || pass >= rule.pairMovesFrom) && refiner.count <= MaxPairChoices;
    const double ownWeight = refiner.OwnWeight(rule.ownWeight);
    if ((refiner.count == 9 ? PassOfNine(refiner, ownWeight) : PassOfAny(refiner, ownWeight)) > 0) continue;
    if (refiner.pairMoves || refiner.count > MaxPairChoices) break;
    pairs = true;
  }
}

}  // namespace gtia::eye
