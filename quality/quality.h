// How near a shown picture comes to the picture it was made from, in three figures:
//
//   plain error     the mean squared error per colour component of the 8-bit sRGB values
//                   (0..65025), and its PSNR, 10 log10(255^2 / MSE) dB;
//   blurred error   the mean squared error per component in linear light scaled to 0..255,
//                   after both pictures are blurred by a Gaussian of sigma 0.5 pixel across and
//                   1.5 lines down (about round on the screen, whose pixels are some 3.4 times
//                   wider than tall; the same sigmas for every pixel shape, so figures compare),
//                   edges mirrored: what the eye sees from a little way off, where dithering
//                   blends;
//   mean CIEDE2000  the colour difference of each pixel, sRGB -> linear -> XYZ (D65) -> CIELAB ->
//                   CIEDE2000 (kL = kC = kH = 1), averaged over the pixels: what the eye sees up
//                   close, where a pixel of the wrong hue counts for what it is.
//
// Each figure is a mean over pixels, so the figures of a range of lines read like those of the
// whole picture. The blur runs over the whole picture, so a range's blurred error is that of its
// lines within the picture, not of the range cut out alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/rgb_picture.h"

namespace gtia {

struct QualityFigures {
  double meanSquaredError = 0;  // per sRGB component, 0..65025
  double psnr = 0;              // dB; infinite when the pictures are equal
  double blurredError = 0;      // per linear-light component scaled to 0..255, after the blur
  double meanDeltaE = 0;        // CIEDE2000 per pixel
};

// The sums behind the figures, line by line, so that any range of lines is measured at once.
struct LineErrors {
  int width = 0;
  std::vector<double> squaredError;         // sum over the line's components
  std::vector<double> blurredSquaredError;  // sum over the line's components
  std::vector<double> deltaE;               // sum over the line's pixels
};

// Fails when the two pictures differ in size or hold fewer bytes than their size says.
Result<LineErrors> MeasureLineErrors(const RgbPicture& reference, const RgbPicture& result);
// The same for several results of one reference, each as MeasureLineErrors gives it: the
// reference is blurred and turned into CIELAB once, and a pixel of the same two colours as its
// left neighbour, or as the first result's pixel there, is not measured again. Each pixel's
// CIEDE2000 is within 1e-12 of DeltaE2000's (QuickDeltaE2000s); the other sums are exact, added
// in the order of the pixels. The memory taken is a few dozen KB, whatever the picture's height.
Result<std::vector<LineErrors>> MeasureLineErrorsOfEach(const RgbPicture& reference,
                                                       std::span<const RgbPicture* const> results);
// The figures of lines first .. last - 1 (clamped to the lines there are; all zero when none).
QualityFigures FiguresOfLines(const LineErrors& errors, int first, int last);
// The figures of the whole pictures.
Result<QualityFigures> MeasureQuality(const RgbPicture& reference, const RgbPicture& result);

// The figures as the front ends show them, two decimals each and "inf" for equal pictures:
// "MSE 598.63, PSNR 20.36 dB, blurred 61.20, CIEDE2000 7.91".
std::string DescribeFigures(const QualityFigures& figures);

}  // namespace gtia
