/*
 * Maps the fitted picture onto the palette for either slicer, then makes the display files by the
 * chosen one. Morrit's slicer works on the mapped picture, so its dither goes into the mapping.
 * The eye slicer works on the fitted picture and dithers by itself, so its mapping is left
 * undithered. An error from either slicer, or from encoding, is returned in place of the result.
 */
#include "gtia9/slicer_choice.h"

#include <chrono>

#include "eye/eye_slicer.h"
#include "slicer/slice_picture.h"

namespace gtia9 {

namespace {

// Default ends at None here but at Diffuse in EyeDither, so the request must be translated by the
// slicer's own function.
Dither MorritDither(DitherChoice dither) {
  switch (dither) {
    case DitherChoice::Diffuse: return Dither::Floyd;
    case DitherChoice::Ordered: return Dither::Ordered;
    case DitherChoice::Default:
    case DitherChoice::None: break;
  }
  return Dither::None;
}

gtia::eye::EyeDither EyeDither(DitherChoice dither) {
  switch (dither) {
    case DitherChoice::None: return gtia::eye::EyeDither::None;
    case DitherChoice::Ordered: return gtia::eye::EyeDither::Ordered;
    case DitherChoice::Default:
    case DitherChoice::Diffuse: break;
  }
  return gtia::eye::EyeDither::Diffuse;
}

}  // namespace

gtia::Result<Sliced> SliceFitted(const gtia::RgbPicture& fitted, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const SliceRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  Sliced sliced;
  // The size is narrowed to 16 bits, so `fitted` must already be at display size.
  sliced.mapped.width = static_cast<int16_t>(fitted.width);
  sliced.mapped.height = static_cast<int16_t>(fitted.height);
  const bool morrit = request.slicer == SlicerName::Morrit;
  sliced.mapped.pixels = MapToPalette(fitted, palette, nearest, morrit ? MorritDither(request.dither) : Dither::None);
  sliced.mapSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (morrit) {
    auto files = gtia::SlicePicture(sliced.mapped, palette);
    if (!files) return files.error();
    sliced.files = std::move(*files);
    return sliced;
  }
  gtia::eye::EyeSettings settings;
  settings.dither = EyeDither(request.dither);
  const auto eye = gtia::eye::SliceForTheEye(fitted, palette, settings);
  if (!eye) return eye.error();
  auto files = gtia::eye::EncodeDisplayFiles(*eye);
  if (!files) return files.error();
  sliced.files = std::move(*files);
  return sliced;
}

}  // namespace gtia9
