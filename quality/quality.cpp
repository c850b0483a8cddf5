#include "quality/quality.h"

#include "colour/colour_difference.h"
#include "colour/linear_light.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace gtia {

namespace {

constexpr double SigmaAcross = 0.5, SigmaDown = 1.5;

// A Gaussian sampled at whole pixels out to three sigmas (rounded up), its weights summing to 1.
// Its exponential is the portable one, so that every build weighs alike.
std::vector<double> GaussianWeights(double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> weights;
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    weights.push_back(PortableExp(-(i * i) / (2 * sigma * sigma)));
    sum += weights.back();
  }
  for (double& weight : weights) weight /= sum;
  return weights;
}

// Mirrors a position outside 0..size - 1 back in, the edge pixel repeated: -1 -> 0, size -> size - 1.
int Mirrored(int at, int size) {
  while (at < 0 || at >= size) at = at < 0 ? -1 - at : 2 * size - 1 - at;
  return at;
}

// The picture in linear light (0..255, the curve that CIELAB starts from too), blurred across then
// down.
std::vector<double> BlurredLinear(const RgbPicture& picture) {
  std::array<double, 256> linear{};
  for (size_t v = 0; v < 256; ++v) {
    linear[v] = 255.0 * LinearLightOf(static_cast<uint8_t>(v));
  }
  const int width = picture.width, height = picture.height;
  const auto at = [width](int x, int y, int k) {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 + static_cast<size_t>(k);
  };
  const std::vector<double> across = GaussianWeights(SigmaAcross), down = GaussianWeights(SigmaDown);
  const int radiusAcross = static_cast<int>(across.size() / 2), radiusDown = static_cast<int>(down.size() / 2);
  std::vector<double> rows(picture.rgb.size()), blurred(picture.rgb.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int i = -radiusAcross; i <= radiusAcross; ++i)
          sum += across[static_cast<size_t>(i + radiusAcross)] * linear[picture.rgb[at(Mirrored(x + i, width), y, k)]];
        rows[at(x, y, k)] = sum;
      }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int i = -radiusDown; i <= radiusDown; ++i)
          sum += down[static_cast<size_t>(i + radiusDown)] * rows[at(x, Mirrored(y + i, height), k)];
        blurred[at(x, y, k)] = sum;
      }
  return blurred;
}

}  // namespace

Result<LineErrors> MeasureLineErrors(const RgbPicture& reference, const RgbPicture& result) {
  if (reference.width != result.width || reference.height != result.height)
    return Fail("pictures of " + std::to_string(reference.width) + " x " + std::to_string(reference.height) +
                " and " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                " cannot be compared");
  const size_t size = 3 * static_cast<size_t>(std::max(reference.width, 0)) * static_cast<size_t>(std::max(reference.height, 0));
  if (reference.width < 0 || reference.height < 0 || reference.rgb.size() < size || result.rgb.size() < size)
    return Fail("a picture holds fewer pixels than its size says");

  LineErrors errors;
  errors.width = reference.width;
  const auto height = static_cast<size_t>(reference.height), width = static_cast<size_t>(reference.width);
  errors.squaredError.assign(height, 0);
  errors.blurredSquaredError.assign(height, 0);
  errors.deltaE.assign(height, 0);
  if (size == 0) return errors;
  const std::vector<double> blurredReference = BlurredLinear(reference), blurredResult = BlurredLinear(result);
  for (size_t y = 0; y < height; ++y) {
    uint64_t squared = 0;
    double blurred = 0, deltaE = 0;
    for (size_t x = 0; x < width; ++x) {
      const size_t i = (y * width + x) * 3;
      for (size_t k = 0; k < 3; ++k) {
        const int d = reference.rgb[i + k] - result.rgb[i + k];
        squared += static_cast<uint64_t>(d * d);
        const double b = blurredReference[i + k] - blurredResult[i + k];
        blurred += b * b;
      }
      deltaE += DeltaE2000(LabOfSrgb(reference.rgb[i], reference.rgb[i + 1], reference.rgb[i + 2]),
                           LabOfSrgb(result.rgb[i], result.rgb[i + 1], result.rgb[i + 2]));
    }
    errors.squaredError[y] = static_cast<double>(squared);
    errors.blurredSquaredError[y] = blurred;
    errors.deltaE[y] = deltaE;
  }
  return errors;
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
