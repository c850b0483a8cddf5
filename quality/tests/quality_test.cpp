#include "quality/quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "colour/colour_difference.h"
#include "colour/linear_light.h"
#include "tests/support/test_support.h"

namespace {

using gtia::RgbPicture;

using gtia::testing::MakePicture;

RgbPicture Flat(int width, int height, uint8_t grey) {
  return MakePicture(width, height, [=](int, int) { return std::array<uint8_t, 3>{grey, grey, grey}; });
}

// Linear light of an sRGB byte, scaled to 0..255 as the blurred error counts it.
double Linear255(uint8_t value) {
  const double v = value / 255.0;
  return 255 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

TEST(Quality, PlainErrorAndPsnrByHand) {
  const RgbPicture reference = MakePicture(2, 1, [](int x, int) { return std::array<uint8_t, 3>{10, 20, static_cast<uint8_t>(30 + x)}; });
  RgbPicture result = reference;
  result.rgb[0] = 13;  // one component of six off by 3
  const auto figures = gtia::MeasureQuality(reference, result);
  ASSERT_TRUE(figures.ok());
  EXPECT_DOUBLE_EQ(figures->meanSquaredError, 9.0 / 6);
  EXPECT_DOUBLE_EQ(figures->psnr, 10 * std::log10(255.0 * 255 / 1.5));

  const auto same = gtia::MeasureQuality(reference, reference);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->meanSquaredError, 0);
  EXPECT_TRUE(std::isinf(same->psnr));
  EXPECT_EQ(same->blurredError, 0);
  EXPECT_EQ(same->meanDeltaE, 0);
}

TEST(Quality, BlurredErrorByHand) {
  // A flat difference stays what it is under the blur: the squared difference in linear light.
  const auto flat = gtia::MeasureQuality(Flat(20, 30, 128), Flat(20, 30, 140));
  ASSERT_TRUE(flat.ok());
  const double step = Linear255(140) - Linear255(128);
  EXPECT_NEAR(flat->blurredError, step * step, 1e-9);

  // One pixel alone: mirrored edges leave nothing to blur it with.
  const auto single = gtia::MeasureQuality(Flat(1, 1, 0), Flat(1, 1, 255));
  ASSERT_TRUE(single.ok());
  EXPECT_NEAR(single->blurredError, 255.0 * 255, 1e-6);

  // The blur is 1.5 lines down but 0.5 pixel across: lines of black and white that alternate
  // nearly vanish, columns that alternate do not.
  const RgbPicture grey = Flat(40, 40, 188);  // about half the light of white
  const RgbPicture lines = MakePicture(40, 40, [](int, int y) {
    const uint8_t v = y % 2 == 0 ? 0 : 255;
    return std::array<uint8_t, 3>{v, v, v};
  });
  const RgbPicture columns = MakePicture(40, 40, [](int x, int) {
    const uint8_t v = x % 2 == 0 ? 0 : 255;
    return std::array<uint8_t, 3>{v, v, v};
  });
  // Away from the edges, where the mirror breaks the pattern.
  const auto acrossLines = gtia::MeasureLineErrors(grey, lines), acrossColumns = gtia::MeasureLineErrors(grey, columns);
  ASSERT_TRUE(acrossLines.ok() && acrossColumns.ok());
  const gtia::QualityFigures inLines = gtia::FiguresOfLines(*acrossLines, 10, 30);
  const gtia::QualityFigures inColumns = gtia::FiguresOfLines(*acrossColumns, 10, 30);
  EXPECT_NEAR(inLines.meanSquaredError, inColumns.meanSquaredError, 1e-9);
  EXPECT_LT(inLines.blurredError, 2.0);
  EXPECT_GT(inColumns.blurredError, 1000 * inLines.blurredError);
}

TEST(Quality, RangesOfLinesReadLikeTheWhole) {
  // The lower half differs, the upper half does not.
  const RgbPicture reference = Flat(10, 8, 100);
  const RgbPicture result = MakePicture(10, 8, [](int, int y) {
    const uint8_t v = y < 4 ? 100 : 110;
    return std::array<uint8_t, 3>{v, v, v};
  });
  const auto errors = gtia::MeasureLineErrors(reference, result);
  ASSERT_TRUE(errors.ok());
  const gtia::QualityFigures whole = gtia::FiguresOfLines(*errors, 0, 8);
  const gtia::QualityFigures upper = gtia::FiguresOfLines(*errors, 0, 2);
  const gtia::QualityFigures lower = gtia::FiguresOfLines(*errors, 6, 8);
  EXPECT_DOUBLE_EQ(whole.meanSquaredError, 50);
  EXPECT_EQ(upper.meanSquaredError, 0);
  EXPECT_DOUBLE_EQ(lower.meanSquaredError, 100);
  EXPECT_GT(lower.meanDeltaE, 0);
  EXPECT_EQ(upper.meanDeltaE, 0);
  EXPECT_NEAR(whole.meanDeltaE, lower.meanDeltaE / 2, 1e-12);
  // The blur reaches across the border, so line 3 has some blurred error of the lines below.
  EXPECT_GT(gtia::FiguresOfLines(*errors, 3, 4).blurredError, 0);
  EXPECT_EQ(gtia::FiguresOfLines(*errors, 0, 1).blurredError > 0, true);  // 3 lines off is within reach
  // Out-of-range lines are clamped; an empty range gives zeros.
  EXPECT_DOUBLE_EQ(gtia::FiguresOfLines(*errors, -5, 50).meanSquaredError, whole.meanSquaredError);
  EXPECT_EQ(gtia::FiguresOfLines(*errors, 5, 5).meanSquaredError, 0);
  const auto total = gtia::MeasureQuality(reference, result);
  ASSERT_TRUE(total.ok());
  EXPECT_DOUBLE_EQ(total->blurredError, whole.blurredError);
}

// The blur is fast but adds every value's taps in their order, so the figures are those of the
// plain definition to the last bit, at every size the mirror folds more than once, and on a
// picture taller than the lines the blur keeps at once.
TEST(Quality, BlurredErrorIsThePlainSumToTheBit) {
  const auto weights = [](double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += w.emplace_back(gtia::PortableExp(-(i * i) / (2 * sigma * sigma)));
    for (double& each : w) each /= sum;
    return w;
  };
  const std::vector<double> across = weights(0.5), down = weights(1.5);
  const auto mirrored = [](int at, int size) {
    while (at < 0 || at >= size) at = at < 0 ? -1 - at : 2 * size - 1 - at;
    return at;
  };
  const auto blurred = [&](const RgbPicture& p, int x, int y, int k) {
    const int ra = static_cast<int>(across.size() / 2), rd = static_cast<int>(down.size() / 2);
    double sum = 0;
    for (int j = -rd; j <= rd; ++j) {
      double row = 0;
      for (int i = -ra; i <= ra; ++i)
        row += across[static_cast<size_t>(i + ra)] *
               (255.0 * gtia::LinearLightOf(p.Pixel(mirrored(x + i, p.width), mirrored(y + j, p.height))[k]));
      sum += down[static_cast<size_t>(j + rd)] * row;
    }
    return sum;
  };
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 3}, {7, 12}, {80, 2}, {5, 40}}) {
    const RgbPicture reference = MakePicture(width, height, [](int x, int y) {
      return std::array<uint8_t, 3>{static_cast<uint8_t>(37 * x + 11 * y), static_cast<uint8_t>(x * y * 5), static_cast<uint8_t>(200 - 9 * y)};
    });
    const RgbPicture result = MakePicture(width, height, [](int x, int y) {
      return std::array<uint8_t, 3>{static_cast<uint8_t>((x + y) % 2 * 255), 128, static_cast<uint8_t>(x * 3)};
    });
    const auto errors = gtia::MeasureLineErrors(reference, result);
    ASSERT_TRUE(errors.ok());
    for (int y = 0; y < height; ++y) {
      double line = 0;
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 3; ++k) {
          const double b = blurred(reference, x, y, k) - blurred(result, x, y, k);
          line += b * b;
        }
      EXPECT_EQ(errors->blurredSquaredError[static_cast<size_t>(y)], line) << width << " x " << height << ", line " << y;
    }
  }
}

// Measured together against one reference, each result has the figures it has alone, though
// pixels that agree between the results and colours that recur are measured once.
TEST(Quality, ResultsMeasuredTogetherAsAlone) {
  const RgbPicture reference = MakePicture(30, 20, [](int x, int y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y / 4 * 50), static_cast<uint8_t>(x * y)};
  });
  const RgbPicture one = MakePicture(30, 20, [](int x, int y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x / 3 * 24), static_cast<uint8_t>(y / 4 * 50), 0};
  });
  RgbPicture other = one;
  for (size_t i = 0; i < other.rgb.size(); i += 7) other.rgb[i] = static_cast<uint8_t>(255 - other.rgb[i]);
  const RgbPicture* results[] = {&one, &reference, &other};
  const auto together = gtia::MeasureLineErrorsOfEach(reference, results);
  ASSERT_TRUE(together.ok());
  ASSERT_EQ(together->size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    const auto alone = gtia::MeasureLineErrors(reference, *results[r]);
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ((*together)[r].squaredError, alone->squaredError) << r;
    EXPECT_EQ((*together)[r].blurredSquaredError, alone->blurredSquaredError) << r;
    EXPECT_EQ((*together)[r].deltaE, alone->deltaE) << r;
  }
  // Each pixel's CIEDE2000 is that of its own two colours (measured to within 1e-12 each).
  double first = 0;
  for (int x = 0; x < 30; ++x) {
    const uint8_t *a = reference.Pixel(x, 0), *b = one.Pixel(x, 0);
    first += gtia::DeltaE2000(gtia::LabOfSrgb(a[0], a[1], a[2]), gtia::LabOfSrgb(b[0], b[1], b[2]));
  }
  EXPECT_NEAR((*together)[0].deltaE[0], first, 30 * 1e-12);
  EXPECT_EQ((*together)[1].deltaE[0], 0);
  const RgbPicture* mismatched[] = {&one, nullptr};
  RgbPicture small = MakePicture(3, 3, [](int, int) { return std::array<uint8_t, 3>{}; });
  mismatched[1] = &small;
  EXPECT_FALSE(gtia::MeasureLineErrorsOfEach(reference, mismatched).ok());
}

// Pairs of colours that recur are measured once and remembered, in slots that later pairs take
// over: every pixel still has the difference of its own two colours, to the bit, whether its
// pair was new, waiting to be measured or remembered, and lines add them in the pixels' order.
TEST(Quality, RecurringPairsKeepEachPixelsDifference) {
  constexpr int Width = 80, Height = 96;
  // Some 12,000 distinct pairs, more than are remembered, most of them met several times.
  const auto colour = [](uint32_t seed) {
    seed = seed * 2654435761u;
    return std::array<uint8_t, 3>{static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 8)};
  };
  const RgbPicture reference = MakePicture(Width, Height, [&](int x, int y) { return colour(static_cast<uint32_t>((x * 7 + y * 13) % 1500)); });
  // Every eleventh pixel shown as it is.
  const RgbPicture shown = MakePicture(Width, Height, [&](int x, int y) {
    const uint8_t* same = reference.Pixel(x, y);
    return x % 11 == 0 ? std::array<uint8_t, 3>{same[0], same[1], same[2]} : colour(static_cast<uint32_t>(1500 + (x + 3 * y) % 9));
  });
  RgbPicture other = shown;
  for (size_t i = 0; i < other.rgb.size(); i += 5) other.rgb[i] = static_cast<uint8_t>(other.rgb[i] ^ 0x40);
  const RgbPicture* results[] = {&shown, &other};
  const auto errors = gtia::MeasureLineErrorsOfEach(reference, results);
  ASSERT_TRUE(errors.ok());
  for (size_t r = 0; r < 2; ++r) {
    for (int y = 0; y < Height; ++y) {
      std::vector<gtia::Lab> ones, others;
      for (int x = 0; x < Width; ++x) {
        const uint8_t *a = reference.Pixel(x, y), *b = results[r]->Pixel(x, y);
        ones.push_back(gtia::LabOfSrgb(a[0], a[1], a[2]));
        others.push_back(gtia::LabOfSrgb(b[0], b[1], b[2]));
      }
      std::vector<double> each(Width);
      gtia::QuickDeltaE2000s(ones, others, each);
      double line = 0;
      for (int x = 0; x < Width; ++x)
        line += std::equal(reference.Pixel(x, y), reference.Pixel(x, y) + 3, results[r]->Pixel(x, y)) ? 0.0 : each[static_cast<size_t>(x)];
      ASSERT_EQ((*errors)[r].deltaE[static_cast<size_t>(y)], line) << "result " << r << ", line " << y;
    }
  }
}

TEST(Quality, RefusesPicturesThatDoNotMatch) {
  const auto sizes = gtia::MeasureQuality(Flat(4, 4, 0), Flat(4, 5, 0));
  ASSERT_FALSE(sizes.ok());
  EXPECT_NE(sizes.error().Message().find("cannot be compared"), std::string::npos);
  RgbPicture shortPicture = Flat(4, 4, 0);
  shortPicture.rgb.resize(10);
  EXPECT_FALSE(gtia::MeasureQuality(Flat(4, 4, 0), shortPicture).ok());
  const auto empty = gtia::MeasureQuality(RgbPicture{}, RgbPicture{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->meanSquaredError, 0);
}

}  // namespace
