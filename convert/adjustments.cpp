/*
 * Moves a picture's tones and colours in place, and tells when most of its tones lie outside what
 * a palette can show. One table of ranges serves the checking, the clamping and the test for
 * neutral settings, so they agree on the limits. AdjustPicture stretches the lumas first, then
 * sends each byte through one tone table, and treats saturation last in linear light. Each stage
 * stores rounded bytes that the next one reads, so their order affects the result.
 */
#include "convert/adjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "colour/colour_difference.h"
#include "colour/linear_light.h"

namespace gtia {

namespace {

// AdjustPicture picks these by position (0 brightness, 1 contrast, 2 gamma, 3 saturation), so a
// change of order here must be made there too.
constexpr std::array<PictureAdjustmentRange, 4> Ranges = {{
    {"brightness", &PictureAdjustments::brightness, -100, 100, 0,
     "towards white (above 0) or black (below), 100 and -100 all the way"},
    {"contrast", &PictureAdjustments::contrast, -100, 100, 0,
     "the tones spread from mid-grey (above 0) or drawn towards it (below)"},
    {"gamma", &PictureAdjustments::gamma, 0.1, 10, 1, "above 1 lifts the mid-tones, below 1 darkens them"},
    {"saturation", &PictureAdjustments::saturation, 0, 200, 100,
     "percent of the colours' strength: 0 grey, 200 twice as strong"},
}};

// Luma 0.299 R + 0.587 G + 0.114 B of sRGB bytes, times 1000: 0..255000, exact.
int32_t Luma1000(int32_t red, int32_t green, int32_t blue) { return 299 * red + 587 * green + 114 * blue; }

struct PaletteLuma {
  int32_t darkest = 0, brightest = 0;  // times 1000
};

PaletteLuma LumaRangeOf(const Palette& palette) {
  // The range starts inside out, so the first entry sets both ends.
  PaletteLuma range{INT32_MAX, INT32_MIN};
  for (const Colour& colour : palette.entries) {
    const int32_t luma = Luma1000(colour.red, colour.green, colour.blue);
    range.darkest = std::min(range.darkest, luma);
    range.brightest = std::max(range.brightest, luma);
  }
  return range;
}

// The value taken for an adjustment: clamped to its range, neutral when not a number.
double Taken(const PictureAdjustmentRange& range, const PictureAdjustments& adjustments) {
  const double value = adjustments.*range.field;
  // std::clamp would pass a NaN through, since every comparison with it is false.
  if (std::isnan(value)) return range.neutral;
  return std::clamp(value, range.minimum, range.maximum);
}

// Step 1 of the header, in place.
void LevelsAuto(RgbPicture& picture, const Palette& palette) {
  const size_t pixels = picture.rgb.size() / 3;
  if (pixels == 0) return;
  // The exact lumas at the two ranks: whichever way the selection runs, the value is the same.
  std::vector<int32_t> lumas(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &picture.rgb[3 * i];
    lumas[i] = Luma1000(p[0], p[1], p[2]);
  }
  // Of 1000 pixels the margin is 5 and the ranks are 5 and 994; below 200 pixels it is 0 and the
  // true extremes are taken.
  const size_t margin = pixels / 200;
  std::nth_element(lumas.begin(), lumas.begin() + static_cast<std::ptrdiff_t>(margin), lumas.end());
  // Read before the second selection, which may move this element elsewhere.
  const int32_t low1000 = lumas[margin];
  std::nth_element(lumas.begin(), lumas.begin() + static_cast<std::ptrdiff_t>(pixels - 1 - margin), lumas.end());
  const int32_t high1000 = lumas[pixels - 1 - margin];
  // Equal ends would also make the divisor of the slope 0.
  if (high1000 <= low1000) return;
  const double low = low1000 / 1000.0, high = high1000 / 1000.0;
  const PaletteLuma range = LumaRangeOf(palette);
  const double paletteLow = range.darkest / 1000.0, paletteHigh = range.brightest / 1000.0;
  // Lumas 50..100 spread onto 0..200 give a slope of 4 and a chroma of 1: a pixel of luma 75 moves
  // to 100, and its channel of 85 goes to 110, still 10 above. At a slope of 0.5 that difference
  // would shrink to 5.
  const double slope = (paletteHigh - paletteLow) / (high - low), chroma = std::min(slope, 1.0);
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = &picture.rgb[3 * i];
    const double luma = Luma1000(p[0], p[1], p[2]) / 1000.0;
    const double moved = paletteLow + (luma - low) * slope;
    for (size_t k = 0; k < 3; ++k) {
      p[k] = static_cast<uint8_t>(std::clamp(std::floor(moved + (p[k] - luma) * chroma + 0.5), 0.0, 255.0));
    }
  }
}

// Steps 2..4 of the header as a table of bytes.
std::array<uint8_t, 256> ToneTable(double brightness, double contrast, double gamma) {
  const double shift = brightness / 100;
  std::array<uint8_t, 256> table{};
  for (size_t byte = 0; byte < table.size(); ++byte) {
    double v = static_cast<double>(byte) / 255;
    // Brightness 50 takes 0.2 halfway to white, 0.6; -50 takes it halfway to black, 0.1.
    v = shift >= 0 ? v + (1 - v) * shift : v * (1 + shift);
    // The slope below would divide by 0 at 100, so the limit is written out as a threshold. A
    // value of exactly 0.5 does occur: byte 0 at brightness 50 gives one.
    if (contrast >= 100) {
      v = v < 0.5 ? 0 : v > 0.5 ? 1 : 0.5;
    } else {
      v = std::clamp(0.5 + (v - 0.5) * (100 + contrast) / (100 - contrast), 0.0, 1.0);
    }
    // Black and white are left out because the power does not move them and 0 has no logarithm.
    // Gamma 2 is a square root: byte 64 becomes 128.
    if (gamma != 1 && v > 0 && v < 1) v = std::clamp(PortableExp(PortableLog(v) / gamma), 0.0, 1.0);
    table[byte] = static_cast<uint8_t>(std::floor(255 * v + 0.5));
  }
  return table;
}

// Step 5 of the header, `percent` of each pixel's difference from its luminance kept.
void Saturate(RgbPicture& picture, int32_t percent) {
  const size_t pixels = picture.rgb.size() / 3;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = &picture.rgb[3 * i];
    const std::array<int64_t, 3> light = {LinearOfSrgb(p[0]), LinearOfSrgb(p[1]), LinearOfSrgb(p[2])};
    // The weights add up to 65536, so a grey pixel's luminance equals its channels and no
    // percentage moves it.
    const int64_t luminance = (13933 * light[0] + 46871 * light[1] + 4732 * light[2]) >> 16;
    for (size_t k = 0; k < 3; ++k) {
      // Truncated towards zero, the same on every build: at most 65535 * 200, far inside 64 bits.
      const int64_t moved = luminance + (light[k] - luminance) * percent / 100;
      p[k] = NearestSrgbOfLinear(static_cast<int32_t>(std::clamp<int64_t>(moved, 0, LinearWhite)));
    }
  }
}

}  // namespace

std::span<const PictureAdjustmentRange> PictureAdjustmentRanges() { return Ranges; }

Status CheckPictureAdjustments(const PictureAdjustments& adjustments) {
  for (const PictureAdjustmentRange& range : Ranges) {
    const double value = adjustments.*range.field;
    // Written as "not inside" rather than "outside", so that a NaN is refused as well. Only the
    // first bad value is reported.
    if (!(value >= range.minimum && value <= range.maximum)) {
      char text[160];
      std::snprintf(text, sizeof text, "%s %g is outside %g..%g", range.name, value, range.minimum, range.maximum);
      return Fail(text);
    }
  }
  return Success();
}

bool IsNeutral(const PictureAdjustments& adjustments) {
  if (adjustments.levelsAuto) return false;
  // Compares the values as they would be applied, so a NaN counts as neutral here although
  // CheckPictureAdjustments refuses it.
  return std::all_of(Ranges.begin(), Ranges.end(),
                     [&](const PictureAdjustmentRange& range) { return Taken(range, adjustments) == range.neutral; });
}

void AdjustPicture(RgbPicture& picture, const PictureAdjustments& adjustments, const Palette& palette) {
  if (IsNeutral(adjustments)) return;
  const double brightness = Taken(Ranges[0], adjustments), contrast = Taken(Ranges[1], adjustments);
  const double gamma = Taken(Ranges[2], adjustments), saturation = Taken(Ranges[3], adjustments);
  // A trailing part of a pixel is left alone.
  const size_t bytes = picture.rgb.size() / 3 * 3;
  // The ranks are measured on the picture as it came, before brightness or contrast can push tones
  // together at the ends.
  if (adjustments.levelsAuto) LevelsAuto(picture, palette);
  if (brightness != 0 || contrast != 0 || gamma != 1) {
    const std::array<uint8_t, 256> table = ToneTable(brightness, contrast, gamma);
    for (size_t i = 0; i < bytes; ++i) picture.rgb[i] = table[picture.rgb[i]];
  }
  if (saturation != 100) Saturate(picture, static_cast<int32_t>(std::floor(saturation + 0.5)));
}

std::optional<std::string> ExposureWarning(const RgbPicture& picture, const Palette& palette) {
  const size_t pixels = picture.rgb.size() / 3;
  if (pixels == 0) return std::nullopt;
  const PaletteLuma range = LumaRangeOf(palette);
  // Lumas of the pixels below the palette's darkest and above its brightest.
  std::array<size_t, 256> darker{}, brighter{};
  size_t darkCount = 0, brightCount = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &picture.rgb[3 * i];
    const int32_t luma = Luma1000(p[0], p[1], p[2]);
    // Rounded to the nearest whole luma; the highest, 255000, gives 255, so the index stays inside
    // the tables.
    const auto whole = static_cast<size_t>((luma + 500) / 1000);
    if (luma < range.darkest) ++darker[whole], ++darkCount;
    if (luma > range.brightest) ++brighter[whole], ++brightCount;
  }
  // One flat tone when its commonest whole luma holds at least half of them.
  const auto graded = [](const std::array<size_t, 256>& counts, size_t count) {
    // With 600 dark pixels, 300 of one tone are enough to call them flat, as 2 * 300 is not below
    // 600.
    return 2 * *std::max_element(counts.begin(), counts.end()) < count;
  };
  const auto percent = [&](size_t count) { return std::to_string(count * 100 / pixels) + "%"; };
  // Each warning needs more than half of the pixels, so at most one of the two can apply. The
  // percentage shown is rounded down.
  if (2 * darkCount > pixels && graded(darker, darkCount)) {
    return "most of the picture (" + percent(darkCount) +
           ") is darker than the palette's darkest colour; --levels auto lifts it";
  }
  if (2 * brightCount > pixels && graded(brighter, brightCount)) {
    return "most of the picture (" + percent(brightCount) +
           ") is brighter than the palette's brightest colour; --levels auto brings it down";
  }
  return std::nullopt;
}

}  // namespace gtia
