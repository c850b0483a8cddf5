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

// The picture in linear light (0..255, the curve that CIELAB starts from too), blurred across then
// down, edges mirrored. Every value is its taps' products summed from the first tap to the last,
// so that every build adds alike, whatever the width of its vectors.
GTIA_VECTOR_CLONES std::vector<double> BlurredLinear(const RgbPicture& picture) {
  std::array<double, 256> linear{};
  for (size_t v = 0; v < 256; ++v) linear[v] = 255.0 * LinearLightOf(static_cast<uint8_t>(v));
  const auto across = GaussianWeights<RadiusAcross>(SigmaAcross);
  const auto down = GaussianWeights<RadiusDown>(SigmaDown);
  const int width = picture.width, height = picture.height;
  const size_t rowValues = 3 * static_cast<size_t>(width);

  // Across: each line in linear light with its mirrored margins, so that the taps of every value
  // are a plain run.
  std::vector<double> rows(rowValues * static_cast<size_t>(height));
  std::vector<double> padded(3 * (static_cast<size_t>(width) + 2 * RadiusAcross));
  std::array<const double*, 2 * RadiusAcross + 1> beside{};
  for (size_t tap = 0; tap < beside.size(); ++tap) beside[tap] = &padded[3 * tap];
  for (int y = 0; y < height; ++y) {
    for (int x = -ReachAcross; x < width + ReachAcross; ++x) {
      const uint8_t* pixel = picture.Pixel(Mirrored(x, width), y);
      double* value = &padded[3 * static_cast<size_t>(x + ReachAcross)];
      for (size_t k = 0; k < 3; ++k) value[k] = linear[pixel[k]];
    }
    WeighedSums(across, beside, &rows[rowValues * static_cast<size_t>(y)], rowValues);
  }

  // Down: the lines each tap reads, mirrored at the top and bottom.
  std::vector<double> blurred(rows.size());
  std::array<const double*, 2 * RadiusDown + 1> above{};
  for (int y = 0; y < height; ++y) {
    for (int i = -ReachDown; i <= ReachDown; ++i) {
      above[static_cast<size_t>(i + ReachDown)] = &rows[rowValues * static_cast<size_t>(Mirrored(y + i, height))];
    }
    WeighedSums(down, above, &blurred[rowValues * static_cast<size_t>(y)], rowValues);
  }
  return blurred;
}

uint32_t ColourKey(const uint8_t* pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// The colours of a picture in CIELAB, pixel by pixel: labs[index[i]] is pixel i's. A run of one
// colour along a line is converted once.
struct PixelLabs {
  std::vector<Lab> labs;
  std::vector<uint32_t> index;
};
PixelLabs LabsOfPixels(const RgbPicture& picture) {
  const auto width = static_cast<size_t>(picture.width);
  const size_t pixels = width * static_cast<size_t>(picture.height);
  PixelLabs result;
  result.index.resize(pixels);
  std::vector<uint8_t> distinct;
  distinct.reserve(3 * pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* pixel = &picture.rgb[3 * i];
    if (i % width != 0 && std::equal(pixel, pixel + 3, pixel - 3)) {
      result.index[i] = result.index[i - 1];
      continue;
    }
    result.index[i] = static_cast<uint32_t>(distinct.size() / 3);
    distinct.insert(distinct.end(), pixel, pixel + 3);
  }
  result.labs.resize(distinct.size() / 3);
  LabsOfSrgb(distinct, result.labs);
  return result;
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

std::vector<uint32_t> ColourKeys(const RgbPicture& picture) {
  std::vector<uint32_t> keys(picture.rgb.size() / 3);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = ColourKey(&picture.rgb[3 * i]);
  return keys;
}

// Each pixel's CIEDE2000 of the result against the reference, 0 where their colours agree. A
// pixel of the same two colours as its left neighbour, or as the first result's pixel there
// (`first`, when given), takes that value; the others are measured a few hundred at a time.
std::vector<double> PixelDifferences(const std::vector<uint32_t>& referenceKeys, const PixelLabs& referenceLabs, int width,
                                     const RgbPicture& result, const std::vector<uint32_t>& resultKeys,
                                     const std::vector<uint32_t>* firstKeys, const std::vector<double>* first) {
  const size_t pixels = referenceKeys.size();
  const auto lineLength = static_cast<size_t>(width);
  std::vector<double> difference(pixels, 0.0);
  ShownLabs shownLabs;
  constexpr size_t Batch = 256;
  std::array<Lab, Batch> ones, others;
  std::array<double, Batch> values;
  std::array<uint32_t, Batch> measured;
  size_t waiting = 0;
  // Lines are measured whole before a pixel copies its left neighbour.
  const auto measure = [&] {
    QuickDeltaE2000s(std::span(ones).first(waiting), std::span(others).first(waiting), values);
    for (size_t j = 0; j < waiting; ++j) difference[measured[j]] = values[j];
    waiting = 0;
  };
  std::vector<uint32_t> asLeft;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t reference = referenceKeys[i], shown = resultKeys[i];
    if (reference == shown) continue;
    if (first != nullptr && shown == (*firstKeys)[i]) {
      difference[i] = (*first)[i];
    } else if (i % lineLength != 0 && reference == referenceKeys[i - 1] && shown == resultKeys[i - 1]) {
      asLeft.push_back(static_cast<uint32_t>(i));
    } else {
      measured[waiting] = static_cast<uint32_t>(i);
      ones[waiting] = referenceLabs.labs[referenceLabs.index[i]];
      others[waiting] = shownLabs.Of(&result.rgb[3 * i]);
      if (++waiting == Batch) measure();
    }
  }
  measure();
  for (const uint32_t i : asLeft) difference[i] = difference[i - 1];
  return difference;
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

  const std::vector<double> blurredReference = BlurredLinear(reference);
  const PixelLabs referenceLabs = LabsOfPixels(reference);
  const std::vector<uint32_t> referenceKeys = ColourKeys(reference);
  std::vector<uint32_t> firstKeys;
  std::vector<double> firstDifferences;
  const size_t rowValues = 3 * width;
  for (size_t r = 0; r < results.size(); ++r) {
    const RgbPicture& result = *results[r];
    const std::vector<double> blurredResult = BlurredLinear(result);
    std::vector<uint32_t> keys = ColourKeys(result);
    std::vector<double> difference = PixelDifferences(referenceKeys, referenceLabs, reference.width, result, keys,
                                                      &firstKeys, r == 0 ? nullptr : &firstDifferences);
    for (size_t y = 0; y < height; ++y) {
      const size_t start = y * rowValues;
      uint64_t squared = 0;
      for (size_t j = start; j < start + rowValues; ++j) {
        const int d = reference.rgb[j] - result.rgb[j];
        squared += static_cast<uint64_t>(d * d);
      }
      // Added in the order of the pixels and their components, as ever.
      double blurred = 0, deltaE = 0;
      for (size_t j = start; j < start + rowValues; ++j) {
        const double b = blurredReference[j] - blurredResult[j];
        blurred += b * b;
      }
      for (size_t x = 0; x < width; ++x) deltaE += difference[y * width + x];
      errors[r].squaredError[y] = static_cast<double>(squared);
      errors[r].blurredSquaredError[y] = blurred;
      errors[r].deltaE[y] = deltaE;
    }
    if (r == 0) firstKeys = std::move(keys), firstDifferences = std::move(difference);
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
