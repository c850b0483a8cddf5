#include "quality/quality.h"

#include "colour/colour_difference.h"
#include "colour/linear_light.h"
#include "common/vector_clones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace gtia {

namespace {

constexpr double SigmaAcross = 0.5, SigmaDown = 1.5;

// The blur reaches three sigmas, rounded up, either side.
constexpr size_t RadiusOf(double sigma) {
  const double reach = 3 * sigma;
  const auto whole = static_cast<size_t>(reach);
  return static_cast<double>(whole) < reach ? whole + 1 : whole;
}
constexpr size_t RadiusAcross = RadiusOf(SigmaAcross), RadiusDown = RadiusOf(SigmaDown);
constexpr int ReachAcross = static_cast<int>(RadiusAcross), ReachDown = static_cast<int>(RadiusDown);

// A Gaussian sampled at whole pixels out to its radius, its weights summing to 1. Its exponential
// is the portable one, so that every build weighs alike.
template <size_t Radius>
std::array<double, 2 * Radius + 1> GaussianWeights(double sigma) {
  std::array<double, 2 * Radius + 1> weights{};
  double sum = 0;
  for (size_t tap = 0; tap < weights.size(); ++tap) {
    const int i = static_cast<int>(tap) - static_cast<int>(Radius);
    weights[tap] = PortableExp(-(i * i) / (2 * sigma * sigma));
    sum += weights[tap];
  }
  for (double& weight : weights) weight /= sum;
  return weights;
}

// Mirrors a position outside 0..size - 1 back in, the edge pixel repeated: -1 -> 0, size -> size - 1.
int Mirrored(int at, int size) {
  while (at < 0 || at >= size) at = at < 0 ? -1 - at : 2 * size - 1 - at;
  return at;
}

// Blurs `count` values: out[j] = weights[0] from[0][j] + weights[1] from[1][j] + ..., added from
// the first tap to the last, a few values side by side so that the sums stay in registers.
template <size_t Taps>
[[gnu::always_inline]] inline void WeighedSums(const std::array<double, Taps>& weights, const std::array<const double*, Taps>& from,
                                              double* out, size_t count) {
  constexpr size_t Side = 16;
  size_t j = 0;
  for (; j + Side <= count; j += Side) {
    std::array<double, Side> sum{};
    for (size_t tap = 0; tap < Taps; ++tap)
      for (size_t l = 0; l < Side; ++l) sum[l] += weights[tap] * from[tap][j + l];
    std::copy(sum.begin(), sum.end(), out + j);
  }
  for (; j < count; ++j) {
    double sum = 0;
    for (size_t tap = 0; tap < Taps; ++tap) sum += weights[tap] * from[tap][j];
    out[j] = sum;
  }
}

// A picture blurred line by line, as the figures read it: its lines in linear light (0..255, the
// curve that CIELAB starts from too) blurred across, in a ring of RingRows, from which each line
// is blurred down; edges mirrored. Every value is its taps' products summed from the first tap
// to the last, so that every build adds alike, whatever the width of its vectors. A picture's
// blur takes a few dozen KB, whatever its height.
constexpr int RingRows = 16;
static_assert(RingRows >= 2 * ReachDown + 1, "the ring holds every line that a line's blur reads");

struct Blur {
  std::array<double, 256> linear{};
  std::array<double, 2 * RadiusAcross + 1> across{};
  std::array<double, 2 * RadiusDown + 1> down{};
};
Blur MakeBlur() {
  Blur blur;
  for (size_t v = 0; v < 256; ++v) blur.linear[v] = 255.0 * LinearLightOf(static_cast<uint8_t>(v));
  blur.across = GaussianWeights<RadiusAcross>(SigmaAcross);
  blur.down = GaussianWeights<RadiusDown>(SigmaDown);
  return blur;
}

struct BlurredLines {
  explicit BlurredLines(const RgbPicture& of)
      : picture(&of),
        rowValues(3 * static_cast<size_t>(of.width)),
        ring(rowValues * RingRows),
        padded(3 * (static_cast<size_t>(of.width) + 2 * RadiusAcross)) {}
  const RgbPicture* picture;
  size_t rowValues;
  std::vector<double> ring;    // line y blurred across at y % RingRows
  std::vector<double> padded;  // a line in linear light with its mirrored margins
  int across = 0;              // lines 0 .. across - 1 have been blurred across
};

// Line y of `lines` blurred across and down into `out` (rowValues values). Lines are asked for
// from the top down.
GTIA_VECTOR_CLONES void BlurLine(const Blur& blur, BlurredLines& lines, int y, double* out) {
  const int width = lines.picture->width, height = lines.picture->height;
  std::array<const double*, 2 * RadiusAcross + 1> beside{};
  for (size_t tap = 0; tap < beside.size(); ++tap) beside[tap] = &lines.padded[3 * tap];
  for (const int last = std::min(height - 1, y + ReachDown); lines.across <= last; ++lines.across) {
    for (int x = -ReachAcross; x < width + ReachAcross; ++x) {
      const uint8_t* pixel = lines.picture->Pixel(Mirrored(x, width), lines.across);
      double* value = &lines.padded[3 * static_cast<size_t>(x + ReachAcross)];
      for (size_t k = 0; k < 3; ++k) value[k] = blur.linear[pixel[k]];
    }
    WeighedSums(blur.across, beside, &lines.ring[lines.rowValues * static_cast<size_t>(lines.across % RingRows)], lines.rowValues);
  }
  std::array<const double*, 2 * RadiusDown + 1> above{};
  for (int i = -ReachDown; i <= ReachDown; ++i) {
    above[static_cast<size_t>(i + ReachDown)] = &lines.ring[lines.rowValues * static_cast<size_t>(Mirrored(y + i, height) % RingRows)];
  }
  WeighedSums(blur.down, above, out, lines.rowValues);
}

uint32_t ColourKey(const uint8_t* pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// The CIELAB of the colours of a shown picture, a few hundred at most: each kept in a slot of
// its own, converted again only when a colour of the same slot took its place.
class ShownLabs {
 public:
  const Lab& Of(const uint8_t* pixel) {
    const uint32_t key = ColourKey(pixel);
    Slot& slot = slots_[(key * 0x9E3779B1u) >> (32 - Bits)];
    if (slot.key != key) slot = {key, LabOfSrgb(pixel[0], pixel[1], pixel[2])};
    return slot.lab;
  }

 private:
  static constexpr int Bits = 11;
  struct Slot {
    uint32_t key = 0xFFFFFFFF;  // no colour
    Lab lab;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << Bits);
};

// A few lines of the reference in CIELAB at once: labs[index[i]] is pixel i's; a run of one
// colour along a line is converted once.
struct ReferenceLabs {
  std::vector<Lab> labs;
  std::vector<uint32_t> index;
  std::vector<uint8_t> distinct;
};
void LabsOfLines(const uint8_t* rgb, size_t pixels, size_t width, ReferenceLabs& out) {
  out.index.resize(pixels);
  out.distinct.clear();
  for (size_t start = 0; start < pixels; start += width) {
    for (size_t i = start; i < start + width; ++i) {
      const uint8_t* pixel = rgb + 3 * i;
      if (i != start && std::equal(pixel, pixel + 3, pixel - 3)) {
        out.index[i] = out.index[i - 1];
        continue;
      }
      out.index[i] = static_cast<uint32_t>(out.distinct.size() / 3);
      out.distinct.insert(out.distinct.end(), pixel, pixel + 3);
    }
  }
  out.labs.resize(out.distinct.size() / 3);
  LabsOfSrgb(out.distinct, out.labs);
}

// Each pixel's CIEDE2000 of `shown` against the reference, for a few whole lines, 0 where their
// colours agree. A pixel of the same two colours as its left neighbour, or as the first
// result's pixel there (`first`, with its differences `firstDifference`, when given), takes that
// value; the others are measured a few hundred at a time.
constexpr size_t Batch = 256;
struct PairBatch {
  std::vector<Lab> ones = std::vector<Lab>(Batch), others = std::vector<Lab>(Batch);
};
void PixelDifferences(const uint8_t* near, const ReferenceLabs& nearLabs, const uint8_t* shown, size_t pixels, size_t width,
                      const uint8_t* first, const double* firstDifference, ShownLabs& shownLabs, PairBatch& batch,
                      std::vector<double>& difference) {
  difference.assign(pixels, 0.0);
  std::vector<Lab> &ones = batch.ones, &others = batch.others;
  std::array<double, Batch> values;
  std::array<uint32_t, Batch> measured;
  size_t waiting = 0;
  const auto measure = [&] {
    QuickDeltaE2000s(std::span(ones.data(), waiting), std::span(others.data(), waiting), values);
    for (size_t j = 0; j < waiting; ++j) difference[measured[j]] = values[j];
    waiting = 0;
  };
  const auto same = [](const uint8_t* one, const uint8_t* other) { return one[0] == other[0] && one[1] == other[1] && one[2] == other[2]; };
  size_t lineStart = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t *reference = near + 3 * i, *result = shown + 3 * i;
    if (same(reference, result)) continue;
    if (first != nullptr && same(result, first + 3 * i)) {
      difference[i] = firstDifference[i];
    } else if (i != lineStart && same(reference, reference - 3) && same(result, result - 3)) {
      difference[i] = -1;  // its left neighbour's, once measured
    } else {
      measured[waiting] = static_cast<uint32_t>(i);
      ones[waiting] = nearLabs.labs[nearLabs.index[i]];
      others[waiting] = shownLabs.Of(result);
      if (++waiting == Batch) measure();
    }
    if (i + 1 == lineStart + width) lineStart += width;
  }
  measure();
  for (size_t i = 0; i < pixels; ++i)
    if (difference[i] < 0) difference[i] = difference[i - 1];
}

Status CheckComparable(const RgbPicture& reference, const RgbPicture& result) {
  if (reference.width != result.width || reference.height != result.height)
    return Fail("pictures of " + std::to_string(reference.width) + " x " + std::to_string(reference.height) +
                " and " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                " cannot be compared");
  const size_t size = 3 * static_cast<size_t>(std::max(reference.width, 0)) * static_cast<size_t>(std::max(reference.height, 0));
  if (reference.width < 0 || reference.height < 0 || reference.rgb.size() < size || result.rgb.size() < size)
    return Fail("a picture holds fewer pixels than its size says");
  return Success();
}

}  // namespace

Result<std::vector<LineErrors>> MeasureLineErrorsOfEach(const RgbPicture& reference,
                                                       std::span<const RgbPicture* const> results) {
  for (const RgbPicture* result : results) {
    if (Status comparable = CheckComparable(reference, *result); !comparable) return comparable.error();
  }
  const auto height = static_cast<size_t>(std::max(reference.height, 0)),
             width = static_cast<size_t>(std::max(reference.width, 0));
  std::vector<LineErrors> errors(results.size());
  for (LineErrors& each : errors) {
    each.width = reference.width;
    each.squaredError.assign(height, 0);
    each.blurredSquaredError.assign(height, 0);
    each.deltaE.assign(height, 0);
  }
  if (width == 0 || height == 0) return errors;

  // Squared and blurred errors, line by line, added in the order of the pixels and their
  // components.
  const Blur blur = MakeBlur();
  const size_t rowValues = 3 * width;
  BlurredLines referenceLines(reference);
  std::vector<BlurredLines> resultLines;
  for (const RgbPicture* result : results) resultLines.emplace_back(*result);
  std::vector<double> referenceLine(rowValues), resultLine(rowValues), nextLine(rowValues);
  for (size_t y = 0; y < height; ++y) {
    BlurLine(blur, referenceLines, static_cast<int>(y), referenceLine.data());
    const uint8_t* near = &reference.rgb[y * rowValues];
    for (size_t r = 0; r < results.size(); ++r) {
      const uint8_t* shown = &results[r]->rgb[y * rowValues];
      uint64_t squared = 0;
      for (size_t j = 0; j < rowValues; ++j) {
        const int d = near[j] - shown[j];
        squared += static_cast<uint64_t>(d * d);
      }
      errors[r].squaredError[y] = static_cast<double>(squared);
    }
    // Two results' sums side by side, so that each waits less on its own last addition.
    for (size_t r = 0; r < results.size(); r += 2) {
      const bool two = r + 1 < results.size();
      BlurLine(blur, resultLines[r], static_cast<int>(y), resultLine.data());
      if (two) BlurLine(blur, resultLines[r + 1], static_cast<int>(y), nextLine.data());
      double blurred = 0, next = 0;
      if (two) {
        for (size_t j = 0; j < rowValues; ++j) {
          const double b = referenceLine[j] - resultLine[j], c = referenceLine[j] - nextLine[j];
          blurred += b * b;
          next += c * c;
        }
        errors[r + 1].blurredSquaredError[y] = next;
      } else {
        for (size_t j = 0; j < rowValues; ++j) {
          const double b = referenceLine[j] - resultLine[j];
          blurred += b * b;
        }
      }
      errors[r].blurredSquaredError[y] = blurred;
    }
  }

  // CIEDE2000, a few lines at a time: the reference's colours converted once for all results.
  constexpr size_t ChunkLines = 8;
  ReferenceLabs referenceLabs;
  ShownLabs shownLabs;
  PairBatch batch;
  std::vector<std::vector<double>> differences(results.size());
  for (size_t y0 = 0; y0 < height; y0 += ChunkLines) {
    const size_t lines = std::min(ChunkLines, height - y0), start = y0 * width, pixels = lines * width;
    LabsOfLines(&reference.rgb[3 * start], pixels, width, referenceLabs);
    for (size_t r = 0; r < results.size(); ++r) {
      const bool again = r > 0;
      PixelDifferences(&reference.rgb[3 * start], referenceLabs, &results[r]->rgb[3 * start], pixels, width,
                       again ? &results[0]->rgb[3 * start] : nullptr, again ? differences[0].data() : nullptr, shownLabs,
                       batch, differences[r]);
      for (size_t line = 0; line < lines; ++line) {
        double deltaE = 0;
        for (size_t x = 0; x < width; ++x) deltaE += differences[r][line * width + x];
        errors[r].deltaE[y0 + line] = deltaE;
      }
    }
  }
  return errors;
}

Result<LineErrors> MeasureLineErrors(const RgbPicture& reference, const RgbPicture& result) {
  const RgbPicture* results[] = {&result};
  Result<std::vector<LineErrors>> errors = MeasureLineErrorsOfEach(reference, results);
  if (!errors) return errors.error();
  return std::move(errors->front());
}
QualityFigures FiguresOfLines(const LineErrors& errors, int first, int last) {
  QualityFigures figures;
  const int lines = static_cast<int>(errors.squaredError.size());
  first = std::clamp(first, 0, lines);
  last = std::clamp(last, first, lines);
  const double pixels = static_cast<double>(last - first) * errors.width;
  if (pixels <= 0) return figures;
  double squared = 0, blurred = 0, deltaE = 0;
  for (int y = first; y < last; ++y) {
    squared += errors.squaredError[static_cast<size_t>(y)];
    blurred += errors.blurredSquaredError[static_cast<size_t>(y)];
    deltaE += errors.deltaE[static_cast<size_t>(y)];
  }
  figures.meanSquaredError = squared / (3 * pixels);
  figures.psnr = figures.meanSquaredError == 0 ? std::numeric_limits<double>::infinity()
                                               : 10 * std::log10(255.0 * 255.0 / figures.meanSquaredError);
  figures.blurredError = blurred / (3 * pixels);
  figures.meanDeltaE = deltaE / pixels;
  return figures;
}

Result<QualityFigures> MeasureQuality(const RgbPicture& reference, const RgbPicture& result) {
  Result<LineErrors> errors = MeasureLineErrors(reference, result);
  if (!errors) return errors.error();
  return FiguresOfLines(*errors, 0, reference.height);
}

std::string DescribeFigures(const QualityFigures& figures) {
  const auto figure = [](double value) {
    if (std::isinf(value)) return std::string("inf");
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return std::string(text);
  };
  return "MSE " + figure(figures.meanSquaredError) + ", PSNR " + figure(figures.psnr) + " dB, blurred " +
         figure(figures.blurredError) + ", CIEDE2000 " + figure(figures.meanDeltaE);
}

}  // namespace gtia
