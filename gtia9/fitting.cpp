#include "gtia9/fitting.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "gtia9/stb.h"

namespace gtia9 {

namespace {

// Output lines resampled as one piece, by one thread.
constexpr int BandLines = 24;

// A part of the source, in fractions of its width and height, resampled into a rectangle of
// the output.
struct Placement {
  double s0 = 0, t0 = 0, s1 = 1, t1 = 1;  // source region
  int x = 0, y = 0, width = 0, height = 0;  // target rectangle
};

Placement Place(const RgbPicture& source, const FitRequest& request) {
  Placement place;
  place.width = request.width;
  place.height = request.height;
  if (request.fit == Fit::Stretch) return place;
  // Shapes as width / height in square pixels.
  const double displayShape = request.width * request.pixelAspect / request.height;
  const double sourceShape = static_cast<double>(source.width) / source.height;
  if (request.fit == Fit::Crop) {
    if (sourceShape > displayShape) {
      const double kept = displayShape / sourceShape;  // of the width
      place.s0 = (1 - kept) / 2;
      place.s1 = place.s0 + kept;
    } else {
      const double kept = sourceShape / displayShape;  // of the height
      place.t0 = (1 - kept) / 2;
      place.t1 = place.t0 + kept;
    }
    return place;
  }
  if (sourceShape > displayShape) {
    place.height = std::clamp(static_cast<int>(std::lround(request.height * displayShape / sourceShape)), 1,
                              request.height);
    place.y = (request.height - place.height) / 2;
  } else {
    place.width = std::clamp(static_cast<int>(std::lround(request.width * sourceShape / displayShape)), 1,
                             request.width);
    place.x = (request.width - place.width) / 2;
  }
  return place;
}

}  // namespace

RgbPicture FitPicture(const RgbPicture& source, const FitRequest& request) {
  RgbPicture fitted;
  fitted.width = request.width;
  fitted.height = request.height;
  if (source.width == request.width && source.height == request.height) {
    fitted.rgb = source.rgb;
    return fitted;
  }
  fitted.rgb.assign(3 * static_cast<size_t>(request.width) * static_cast<size_t>(request.height), 0);
  const Placement place = Place(source, request);
  const int stride = 3 * request.width;

  // Bands of output lines, each resampled from its own share of the source region; the filter
  // still reads the source lines beyond a band's share, so the bands meet without a seam. The
  // bands do not depend on the threads, so neither does the result (to the last rounding).
  const int bands = (place.height + BandLines - 1) / BandLines;
  std::vector<char> failed(static_cast<size_t>(bands), 0);
  const auto resampleBand = [&](int band) {
    const int first = place.height * band / bands, last = place.height * (band + 1) / bands;
    const double span = place.t1 - place.t0;
    uint8_t* out = fitted.rgb.data() + static_cast<size_t>(place.y + first) * static_cast<size_t>(stride) +
                   3 * static_cast<size_t>(place.x);
    const int done = stbir_resize_region(
        source.rgb.data(), source.width, source.height, 3 * source.width, out, place.width, last - first, stride,
        STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
        STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_SRGB, nullptr, static_cast<float>(place.s0),
        static_cast<float>(place.t0 + span * first / place.height), static_cast<float>(place.s1),
        static_cast<float>(place.t0 + span * last / place.height));
    failed[static_cast<size_t>(band)] = done == 0;
  };
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int band = next++; band < bands; band = next++) resampleBand(band);
  };
  std::vector<std::jthread> helpers;
  try {
    for (int t = 1; t < std::min(request.threads, bands); ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // No more threads to be had: the ones that started share the bands.
  }
  work();
  helpers.clear();
  // The resampler fails only when it cannot have its working memory.
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
  return fitted;
}

}  // namespace gtia9
