#include "gtia9/slicer_choice.h"

#include <chrono>

#include "slicer/slice_picture.h"

namespace gtia9 {

gtia::Result<Sliced> SliceFitted(const gtia::RgbPicture& fitted, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const SliceRequest& request) {
  const auto start = std::chrono::steady_clock::now();
  Sliced sliced;
  sliced.mapped.width = static_cast<int16_t>(fitted.width);
  sliced.mapped.height = static_cast<int16_t>(fitted.height);
  sliced.mapped.pixels = MapToPalette(fitted, palette, nearest, request.dither);
  sliced.mapSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto files = gtia::SlicePicture(sliced.mapped, palette);
  if (!files) return files.error();
  sliced.files = std::move(*files);
  return sliced;
}

}  // namespace gtia9
