// Throwaway: the conversion over gtia9's stages, until convert/convert.cpp lands.
#include <algorithm>
#include <cmath>

#include "convert/convert.h"
#include "gtia9/fitting.h"
#include "gtia9/slicer_choice.h"
#include "viewer/viewer_image.h"

namespace gtia {

namespace {
// Turns one byte per pixel, row by row, into three. `divide` brings both kinds of input to a
// palette index: a colour byte of 148 with `divide` 2 gives entry 74, while an index is used as it
// is with 1. The mask keeps the entry within 0 to 127.
RgbPicture Colours(int width, int height, const std::vector<uint8_t>& indices, const Palette& palette, int divide) {
  RgbPicture picture{width, height, {}};
  for (uint8_t i : indices) {
    const Colour& c = palette.entries[(i / divide) & 0x7F];
    picture.rgb.push_back(static_cast<uint8_t>(c.red));
    picture.rgb.push_back(static_cast<uint8_t>(c.green));
    picture.rgb.push_back(static_cast<uint8_t>(c.blue));
  }
  return picture;
}
}  // namespace

// The cache is built for this one call and dropped after it; a caller converting repeatedly can
// keep its own and call ConvertFitted.
Result<Conversion> ConvertPicture(const RgbPicture& picture, const Palette& palette, const ConvertSettings& settings) {
  NearestColourCache nearest(palette);
  return ConvertFitted(gtia9::FitPicture(picture, settings.fit), palette, nearest, settings);
}

// `nearest` must have been built from the same `palette`. `fitted` is taken by value because it
// ends up in the result.
Result<Conversion> ConvertFitted(RgbPicture fitted, const Palette& palette, NearestColourCache& nearest,
                                 const ConvertSettings& settings) {
  gtia9::SliceRequest request;
  request.slicer = settings.slicer == SlicerName::Eye ? gtia9::SlicerName::Eye : gtia9::SlicerName::Morrit;
  // Converted by number, unlike the slicer above, so both enums must list their values in the same
  // order.
  request.dither = static_cast<gtia9::DitherChoice>(settings.dither);
  auto sliced = gtia9::SliceFitted(fitted, palette, nearest, request);
  if (!sliced) return sliced.error();
  Conversion c;
  c.files = sliced->files;
  const auto decoded = DecodeDisplayFiles(c.files);
  c.shown = Colours(decoded.width, decoded.height, decoded.colourBytes, palette, 2);
  const RgbPicture mapped = Colours(fitted.width, fitted.height, sliced->mapped.pixels, palette, 1);
  // Both figures are measured against the fitted picture, not the one the user supplied.
  auto s = MeasureQuality(fitted, c.shown);
  auto m = MeasureQuality(fitted, mapped);
  if (!s) return s.error();
  if (!m) return m.error();
  c.figures = {*s, *m};
  c.outputs.push_back({PackedPixelFileName, c.files.packed});
  c.outputs.push_back({InitialRegisterFileName, std::vector<uint8_t>(c.files.initial.begin(), c.files.initial.end())});
  c.outputs.push_back({ChangeTableFileName, ChangeTableFileBytes(c.files)});
  if (settings.outputs.xex) {
    auto x = BuildXex(c.files);
    if (!x) return Fail("picture.xex", x.error().reason);
    c.outputs.push_back({"picture.xex", *x});
    if (XexNeeds48K(c.files)) c.warnings.push_back({"picture.xex", "needs an Atari with 48 KiB of memory"});
  }
  if (settings.outputs.cartridge) {
    auto x = BuildCartridge(c.files);
    if (!x) return Fail("picture.car", x.error().reason);
    c.outputs.push_back({"picture.car", *x});
  }
  // Moved only now, since slicing and both measurements read it.
  c.fitted = std::move(fitted);
  return c;
}

RgbPicture WidePixelPicture(const RgbPicture& display, double pixelAspect) {
  // The smallest whole scale that makes the picture at least 400 lines high, held back so that the
  // width stays near 2000, but never below 1. For 80 x 192 at an aspect of 4, that is min(3, 6) =
  // 3, giving 960 x 576. An empty picture would divide by zero.
  const int scale = std::max(1, std::min((400 + display.height - 1) / display.height,
                                         static_cast<int>(2000 / (display.width * pixelAspect))));
  RgbPicture wide;
  wide.width = std::max(1, static_cast<int>(std::lround(display.width * pixelAspect * scale)));
  wide.height = display.height * scale;
  wide.rgb.resize(3 * static_cast<size_t>(wide.width) * static_cast<size_t>(wide.height));
  for (int y = 0; y < wide.height; ++y) {
    for (int x = 0; x < wide.width; ++x) {
      // Nearest column to the left, without blending: at 80 columns widened to 960, x = 959 reads
      // column 79.
      const int column = std::min(display.width - 1, static_cast<int>(int64_t{x} * display.width / wide.width));
      const uint8_t* p = display.Pixel(column, y / scale);
      std::copy(p, p + 3, wide.rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(wide.width) + static_cast<size_t>(x)));
    }
  }
  return wide;
}

}  // namespace gtia
