/*
 * Runs the slicer the settings name and times its two steps. Both roads first map the fitted
 * picture onto the palette; morrit's then slices that mapping, while the eye's goes back to the
 * fitted picture and does its own dithering. An error from either slicer or from the encoding is
 * passed on and no partial result is returned.
 */
#include "convert/slice_fitted.h"

#include <chrono>

#include "eye/eye_slicer.h"
#include "quantizer/mapping.h"
#include "slicer/slice_picture.h"

namespace gtia {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

Result<Sliced> SliceFitted(const RgbPicture& fitted, const Palette& palette, NearestColourCache& nearest,
                           SlicerName slicer, Dither dither, Border border) {
  auto start = Clock::now();
  Sliced sliced;
  sliced.mapped.width = static_cast<int16_t>(fitted.width);
  sliced.mapped.height = static_cast<int16_t>(fitted.height);
  const bool morrit = slicer == SlicerName::Morrit;
  // On the eye road the dither goes to the slicer instead, so `mapped` stays a plain record of
  // nearest colours.
  const Dither mapping = morrit ? dither : Dither::None;
  sliced.mapped.pixels = MapToPalette(fitted, palette, nearest, mapping);
  sliced.mappedIsNearest = mapping == Dither::None || mapping == Dither::Default;
  sliced.mapSeconds = SecondsSince(start);

  // The clock restarts here so that the mapping is not counted in the slicing time.
  start = Clock::now();
  if (morrit) {
    auto files = SlicePicture(sliced.mapped, palette, border);
    if (!files) return files.error();
    sliced.files = std::move(*files);
  } else {
    const auto eye = eye::SliceForTheEye(fitted, palette, eye::EyeSettings{dither, border});
    if (!eye) return eye.error();
    auto files = eye::EncodeDisplayFiles(*eye);
    if (!files) return files.error();
    sliced.files = std::move(*files);
  }
  sliced.sliceSeconds = SecondsSince(start);
  return sliced;
}

}  // namespace gtia
