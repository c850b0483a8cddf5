/*
 * Feeds a picture file from the decoder into a FitStream row by row, timing the two apart, and
 * works out beforehand how much memory that takes. Both functions derive the decoder's use from
 * the FitRequest in the same way, so an estimate and a read with equal requests agree on it.
 */
#include "gtia9/picture_file.h"

#include <chrono>

#include "pictures/limits.h"

namespace gtia9 {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

gtia::Result<FittedPicture> ReadFittedPicture(const std::string& path, const FitRequest& request) {
  FitStream stream(request);
  const gtia::RowSink fit = stream.Sink();
  Clock::duration fitting{};
  // The fit's own time is counted as it runs; the rest is the decoder's.
  const gtia::RowSink timed{[&](int width, int height) {
                              const auto start = Clock::now();
                              gtia::Status begun = fit.begin(width, height);
                              fitting += Clock::now() - start;
                              return begun;
                            },
                            [&](const uint8_t* rgb) {
                              const auto start = Clock::now();
                              fit.row(rgb);
                              fitting += Clock::now() - start;
                            }};
  const auto start = Clock::now();
  auto warning = gtia::ReadPictureRows(path, FitUseFor(request), timed);
  if (!warning) return warning.error();
  FittedPicture fitted;
  const auto finishing = Clock::now();
  fitted.picture = stream.Finish();
  fitting += Clock::now() - finishing;
  fitted.warning = std::move(*warning);
  fitted.fitSeconds = std::chrono::duration<double>(fitting).count();
  // All time not spent in the fit counts as decoding, file reading included: 250 ms in all with 40
  // ms of fitting leaves 210 ms.
  fitted.decodeSeconds = std::chrono::duration<double>(Clock::now() - start - fitting).count();
  return fitted;
}

gtia::Result<int64_t> PictureMemoryNeed(const std::string& path, const FitRequest& request) {
  const auto header = gtia::ReadPictureHeader(path);
  if (!header) return header.error();
  const gtia::FitUseOf use = FitUseFor(request);
  const int shrink = header->format == gtia::PictureFormat::Jpeg ? gtia::JpegShrink(*header, use) : 1;
  // Rounded up, so a partly filled last column still counts: 1001 pixels shrunk by 4 give (1001 +
  // 3) / 4 = 251, and a shrink of 1 changes nothing.
  const int width = (header->UprightWidth() + shrink - 1) / shrink;
  const int height = (header->UprightHeight() + shrink - 1) / shrink;
  // The last term is three bytes for each pixel of the requested size, multiplied as int64_t so
  // that it does not overflow int.
  return gtia::DecodeMemory(*header, use) + FitMemory(width, height, request) +
         3 * int64_t{request.width} * request.height;
}

}  // namespace gtia9
