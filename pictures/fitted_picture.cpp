#include "pictures/fitted_picture.h"

#include <chrono>

#include "pictures/limits.h"

namespace gtia {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Result<FittedPicture> ReadFittedPicture(const std::string& path, const FitRequest& request) {
  FitStream stream(request);
  const RowSink fit = stream.Sink();
  Clock::duration fitting{};
  // The fit's own time is counted as it runs; the rest is the decoder's.
  const RowSink timed{[&](int width, int height) {
                              const auto start = Clock::now();
                              Status begun = fit.begin(width, height);
                              fitting += Clock::now() - start;
                              return begun;
                            },
                            [&](const uint8_t* rgb) {
                              const auto start = Clock::now();
                              fit.row(rgb);
                              fitting += Clock::now() - start;
                            }};
  const auto start = Clock::now();
  auto warning = ReadPictureRows(path, FitUseFor(request), timed);
  if (!warning) return warning.error();
  FittedPicture fitted;
  const auto finishing = Clock::now();
  fitted.picture = stream.Finish();
  fitting += Clock::now() - finishing;
  fitted.warning = std::move(*warning);
  fitted.fitSeconds = std::chrono::duration<double>(fitting).count();
  fitted.decodeSeconds = std::chrono::duration<double>(Clock::now() - start - fitting).count();
  return fitted;
}

Result<int64_t> PictureMemoryNeed(const std::string& path, const FitRequest& request) {
  const auto header = ReadPictureHeader(path);
  if (!header) return header.error();
  const FitUseOf use = FitUseFor(request);
  const int shrink = header->format == PictureFormat::Jpeg ? JpegShrink(*header, use) : 1;
  const int width = (header->UprightWidth() + shrink - 1) / shrink;
  const int height = (header->UprightHeight() + shrink - 1) / shrink;
  return DecodeMemory(*header, use) + FitMemory(width, height, request) +
         3 * int64_t{request.width} * request.height;
}

}  // namespace gtia
