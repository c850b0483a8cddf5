#include "quality/quality.h"

#include "colour/colour_difference.h"
#include "colour/linear_light.h"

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

// The weights times the values load(0), load(1), ..., added in that order, the loop written out.
template <size_t Taps, typename Load>
double TapSum(const std::array<double, Taps>& weights, Load load) {
  double sum = 0;
  [&]<size_t... tap>(std::index_sequence<tap...>) { ((sum += weights[tap] * load(tap)), ...); }(std::make_index_sequence<Taps>{});
  return sum;
}

// The picture in linear light (0..255, the curve that CIELAB starts from too), blurred across then
// down, edges mirrored. Every value is its taps summed from the first to the last, so that every
// build adds alike.
std::vector<double> BlurredLinear(const RgbPicture& picture) {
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
  for (int y = 0; y < height; ++y) {
    for (int x = -ReachAcross; x < width + ReachAcross; ++x) {
      const uint8_t* pixel = picture.Pixel(Mirrored(x, width), y);
      double* value = &padded[3 * static_cast<size_t>(x + ReachAcross)];
      for (size_t k = 0; k < 3; ++k) value[k] = linear[pixel[k]];
    }
    double* row = &rows[rowValues * static_cast<size_t>(y)];
    for (size_t j = 0; j < rowValues; ++j) {
      row[j] = TapSum(across, [&](size_t tap) { return padded[j + 3 * tap]; });
    }
  }

  // Down: the lines each tap reads, mirrored at the top and bottom.
  std::vector<double> blurred(rows.size());
  std::array<const double*, 2 * RadiusDown + 1> from{};
  for (int y = 0; y < height; ++y) {
    for (int i = -ReachDown; i <= ReachDown; ++i) {
      from[static_cast<size_t>(i + ReachDown)] = &rows[rowValues * static_cast<size_t>(Mirrored(y + i, height))];
    }
    double* line = &blurred[rowValues * static_cast<size_t>(y)];
    for (size_t j = 0; j < rowValues; ++j) {
      line[j] = TapSum(down, [&](size_t tap) { return from[tap][j]; });
    }
  }
  return blurred;
}

uint32_t ColourKey(const uint8_t* pixel) {
  return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// Remembers the last value computed for each of a few thousand keys, so that a colour (or a pair
// of colours) met again is not computed again; a key pushed out by another is computed anew.
// Exact: a value is only ever reused for its own key.
template <typename Key, typename Value, int Bits>
class RecentValues {
 public:
  template <typename Compute>
  const Value& Get(Key key, Compute compute) {
    Slot& slot = slots_[Index(key)];
    if (!slot.filled || slot.key != key) slot = {true, key, compute()};
    return slot.value;
  }

 private:
  struct Slot {
    bool filled = false;
    Key key{};
    Value value{};
  };
  static size_t Index(Key key) {
    const uint64_t mixed = (static_cast<uint64_t>(key) ^ (static_cast<uint64_t>(key) >> 29)) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(mixed >> (64 - Bits));
  }
  std::vector<Slot> slots_ = std::vector<Slot>(size_t{1} << Bits);
};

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
  std::vector<std::vector<double>> blurredResults;
  for (const RgbPicture* result : results) blurredResults.push_back(BlurredLinear(*result));

  // A shown picture has a few hundred colours at most, the reference often repeats its own: each
  // colour's CIELAB, and each pair's CIEDE2000, is computed once.
  // The reference's colours and the results' are kept apart, so that a photograph's thousands of
  // colours do not push out the few that are shown.
  RecentValues<uint32_t, Lab, 13> referenceLabs;
  RecentValues<uint32_t, Lab, 10> shownLabs;
  RecentValues<uint64_t, double, 15> differences;
  const auto labOf = [](auto& labs, const uint8_t* pixel) {
    return labs.Get(ColourKey(pixel), [pixel] { return LabOfSrgb(pixel[0], pixel[1], pixel[2]); });
  };
  for (size_t y = 0; y < height; ++y) {
    for (size_t r = 0; r < results.size(); ++r) {
      const std::vector<uint8_t>& rgb = results[r]->rgb;
      const std::vector<double>& blurredResult = blurredResults[r];
      uint64_t squared = 0;
      double blurred = 0, deltaE = 0;
      for (size_t x = 0; x < width; ++x) {
        const size_t i = (y * width + x) * 3;
        for (size_t k = 0; k < 3; ++k) {
          const int d = reference.rgb[i + k] - rgb[i + k];
          squared += static_cast<uint64_t>(d * d);
          const double b = blurredReference[i + k] - blurredResult[i + k];
          blurred += b * b;
        }
        const uint32_t referenceKey = ColourKey(&reference.rgb[i]), shownKey = ColourKey(&rgb[i]);
        deltaE += referenceKey == shownKey
                      ? 0.0
                      : differences.Get(uint64_t{referenceKey} << 24 | shownKey, [&] {
                          return DeltaE2000(labOf(referenceLabs, &reference.rgb[i]), labOf(shownLabs, &rgb[i]));
                        });
      }
      errors[r].squaredError[y] = static_cast<double>(squared);
      errors[r].blurredSquaredError[y] = blurred;
      errors[r].deltaE[y] = deltaE;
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
