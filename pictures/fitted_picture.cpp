/*
 * Runs a decoder's rows straight into a FitStream, and tells beforehand how much memory that
 * takes. While reading, two wrappers stand between decoder and fit: one notes the size and scale
 * settled for a shrinking decoder, the other passes the rows on and times the fit. The memory
 * estimate works out the same scale from the header, so both must follow the same scaling rule.
 */
#include "pictures/fitted_picture.h"

#include <chrono>
#include <filesystem>

#include "pictures/limits.h"

namespace gtia {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Result<FittedPicture> ReadFittedPicture(const std::string& path, const FitRequest& request) {
  FitStream stream(request);
  const RowSink fit = stream.Sink();
  // A decoder that shrinks while it decodes (JPEG) asks what the fit uses of the picture, and
  // shrinks it to JpegScaleFor of the answer: the fit is told so, to place it exactly.
  const FitUseOf fitUse = FitUseFor(request);
  // Filled in when the decoder asks for the fit's use; eighths stays 8 if it never asks, and the
  // picture then counts as full size.
  int uprightWidth = 0, uprightHeight = 0, eighths = 8;
  const FitUseOf use = [&](int width, int height) {
    uprightWidth = width;
    uprightHeight = height;
    const FitUse answer = fitUse(width, height);
    eighths = JpegScaleFor(answer);
    return answer;
  };
  Clock::duration fitting{};
  // The fit's own time is counted as it runs; the rest is the decoder's.
  const RowSink timed{[&](int width, int height) {
                              const auto start = Clock::now();
                              // The size shows whether the rows really are the shrunk picture:
                              // 1001 pixels across at 4 eighths arrive as 501, of which the
                              // picture covers 500.5. ShrunkFrom has to come before begin, which
                              // places the picture by that extent.
                              if (eighths < 8 && width == JpegScaledSide(uprightWidth, eighths) &&
                                  height == JpegScaledSide(uprightHeight, eighths)) {
                                stream.ShrunkFrom(uprightWidth, uprightHeight, eighths);
                              }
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
  auto warning = ReadPictureRows(path, use, timed);
  if (!warning) return warning.error();
  FittedPicture fitted;
  const auto finishing = Clock::now();
  // Finish turns the sums into sRGB bytes, so it counts as fitting too.
  fitted.picture = stream.Finish();
  fitting += Clock::now() - finishing;
  fitted.warning = std::move(*warning);
  fitted.fitSeconds = std::chrono::duration<double>(fitting).count();
  // All that is not fitting, opening and reading the file included: 0.9 s in all with 0.2 s of
  // fitting gives 0.7.
  fitted.decodeSeconds = std::chrono::duration<double>(Clock::now() - start - fitting).count();
  return fitted;
}

Result<int64_t> PictureMemoryNeed(const std::string& path, const FitRequest& request) {
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  // Reading a pipe's header would use up bytes that the later decode needs, so its need is given
  // as 0. A missing path goes on, for ReadPictureHeader to report.
  if (!code && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return int64_t{0};
  const auto header = ReadPictureHeader(path);
  if (!header) return header.error();
  const FitUseOf use = FitUseFor(request);
  const int eighths = header->format == PictureFormat::Jpeg ? JpegScale(*header, use) : 8;
  const int width = JpegScaledSide(header->UprightWidth(), eighths);
  const int height = JpegScaledSide(header->UprightHeight(), eighths);
  // The last term is the fitted picture, which FitMemory leaves out: 46080 bytes for 80 x 192.
  return DecodeMemory(*header, use) + FitMemory(width, height, request) +
         3 * int64_t{request.width} * request.height;
}

}  // namespace gtia
