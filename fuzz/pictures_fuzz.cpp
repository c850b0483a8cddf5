// Arbitrary bytes as a picture file through gtia9's whole input path: sniffing, the decoder the
// first bytes choose, the Exif turn, the fit (its shape chosen from the input's length, so that
// crop, pad and stretch, shrinking and growing are all reached), the mapping onto the palette and
// the slicing. The decode must refuse or give exactly the picture its sink was told of, the fit
// must give the display's size, and the display files must pass their checks.
//
// Pictures that would take more than 256 MiB or 4 megapixels are left out once their header is
// read: they are refused or decoded by the same code as smaller ones, only more slowly.
#include <cstdint>
#include <span>

#include "colour/palette_model.h"
#include "convert/slice_fitted.h"
#include "pictures/fitting.h"
#include "pictures/limits.h"
#include "pictures/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  static gtia::NearestColourCache nearest(palette);
  const std::span<const uint8_t> file(data, size);

  const gtia::Fit fits[] = {gtia::Fit::Crop, gtia::Fit::Pad, gtia::Fit::Stretch};
  const gtia::FitRequest request{size % 7 == 0 ? 192 : 80, size % 5 == 0 ? 257 : 48, fits[size % 3],
                                  size % 2 == 0 ? gtia::NtscPixelAspect : 0.25};
  const gtia::FitUseOf use = gtia::FitUseFor(request);
  const auto header = gtia::DecodePictureHeader(file);
  if (header) {
    const int64_t pixels = int64_t{header->width} * header->height;
    if (pixels > 4'000'000 || gtia::DecodeMemory(*header, use) > (int64_t{256} << 20)) return 0;
  }

  gtia::FitStream fit(request);
  const gtia::RowSink sink = fit.Sink();
  int told = -1, rows = 0;
  const gtia::RowSink counted{[&](int width, int height) {
                                if (width <= 0 || height <= 0) __builtin_trap();
                                told = height;
                                return sink.begin(width, height);
                              },
                              [&](const uint8_t* rgb) {
                                ++rows;
                                sink.row(rgb);
                              }};
  const auto decoded = gtia::DecodePictureRows(file, use, counted);
  if (!decoded) return 0;
  if (told < 0 || rows != told) __builtin_trap();
  const gtia::RgbPicture fitted = fit.Finish();
  if (fitted.width != request.width || fitted.height != request.height ||
      fitted.rgb.size() != 3 * static_cast<size_t>(request.width) * static_cast<size_t>(request.height)) {
    __builtin_trap();
  }
  // morrit's road with every dither; the eye slicer has a fuzzer of its own (eye_fuzz.cpp), so
  // that the decoders here keep most of the time.
  const gtia::Dither dithers[] = {gtia::Dither::None, gtia::Dither::Diffuse, gtia::Dither::Ordered};
  const auto sliced = gtia::SliceFitted(fitted, palette, nearest, gtia::SlicerName::Morrit, dithers[size % 3]);
  if (!sliced || !gtia::CheckDisplayFiles(sliced->files)) __builtin_trap();
  if (sliced->mapped.pixels.size() != fitted.rgb.size() / 3) __builtin_trap();
  return 0;
}
