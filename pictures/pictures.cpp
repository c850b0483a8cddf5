/*
 * Chooses a decoder from the first bytes of a picture and runs it, whether the picture is a file
 * on disk or already in memory. Both become a ByteSource and meet in HeaderFrom or RowsFrom, which
 * look ahead with Peek so that the decoder still starts at the first byte. The calls that return a
 * whole picture are the row calls with a sink that collects the rows. Failures come back as Error
 * values, and running out of memory while decoding becomes one too.
 */
#include "pictures/pictures.h"

#include <cstring>
#include <new>

#include "pictures/byte_source.h"
#include "pictures/decoders.h"
#include "pictures/limits.h"
#include "pictures/sniff.h"

namespace gtia {

namespace {

constexpr const char* KnownFormats = "PNG, JPEG, GIF, BMP, TGA or binary PNM";

Result<PictureFormat> Sniff(ByteSource& source) {
  const std::span<const uint8_t> first = source.Peek(SniffBytes);
  if (first.empty()) {
    // An empty peek has two causes. The read error is tested first, or a failing device would be
    // reported as an empty file.
    if (source.ReadError() != 0) return Fail(std::string("cannot be read (") + std::strerror(source.ReadError()) + ")");
    return Fail("empty file");
  }
  const auto format = SniffFormat(first);
  if (!format) return Fail(std::string("not a picture that can be read (not ") + KnownFormats + ")");
  return *format;
}

Result<PictureHeader> HeaderFrom(ByteSource& source) {
  const auto format = Sniff(source);
  if (!format) return format.error();
  switch (*format) {
    case PictureFormat::Jpeg: return JpegHeader(source);
    case PictureFormat::Png: return PngHeader(source);
    default: return StbHeader(source, *format);
  }
}

// Only the JPEG decoder is given `use`. The others take no fit and give their rows at the stored
// size.
Result<std::string> RowsFrom(ByteSource& source, const FitUseOf& use, const RowSink& sink) {
  const auto format = Sniff(source);
  if (!format) return format.error();
  try {
    switch (*format) {
      case PictureFormat::Jpeg: return DecodeJpeg(source, use, sink);
      case PictureFormat::Png: return DecodePng(source, sink);
      default: return DecodeWithStb(source, *format, sink);
    }
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  }
}

// The sink that keeps the whole picture.
RowSink Keeper(RgbPicture& picture) {
  // Both functions hold a reference, so `picture` must outlive the sink. `begin` must run before
  // `row`, which takes its length from the width set here.
  return RowSink{[&picture](int width, int height) -> Status {
                   picture.width = width;
                   picture.height = height;
                   picture.rgb.clear();
                   // Widened before multiplying: 30000 x 30000 pixels take 2,700,000,000 bytes,
                   // more than an int holds.
                   picture.rgb.reserve(3 * static_cast<size_t>(width) * static_cast<size_t>(height));
                   return Success();
                 },
                 [&picture](const uint8_t* rgb) {
                   picture.rgb.insert(picture.rgb.end(), rgb, rgb + 3 * static_cast<size_t>(picture.width));
                 }};
}

template <typename T>
Result<T> Named(Result<T> result, const std::string& path) {
  if (result) return result;
  Error error = result.error();
  // Decoders know no path, so it is added here, on failure only.
  error.file = path;
  return error;
}

}  // namespace

void LayOverBlack(const uint8_t* rgba, int64_t width, uint8_t* rgb) {
  for (int64_t x = 0; x < width; ++x) {
    const uint8_t* p = rgba + 4 * x;
    // Adding 127 rounds to the nearest value: 201 at alpha 128 gives 25855 / 255 = 101, where
    // plain division gives 100. Alpha 255 leaves a colour unchanged.
    for (size_t c = 0; c < 3; ++c) rgb[3 * x + static_cast<int64_t>(c)] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
  }
}

uint64_t LongestFile(const PictureHeader& header) {
  // Beyond the pixels at their largest (16 bits of four components) and a run-length or
  // compression overhead, room for the ancillary data a file may carry.
  return (uint64_t{64} << 20) + 16 * static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height);
}

Result<PictureHeader> DecodePictureHeader(std::span<const uint8_t> file) {
  ByteSource source(file);
  return HeaderFrom(source);
}

Result<std::string> DecodePictureRows(std::span<const uint8_t> file, const FitUseOf& use, const RowSink& sink) {
  ByteSource source(file);
  return RowsFrom(source, use, sink);
}

Result<LoadedPicture> DecodePicture(std::span<const uint8_t> file, const FitUseOf& use) {
  LoadedPicture decoded;
  // The sink writes straight into `decoded`, so after a failure the rows already kept are dropped
  // with it.
  auto warning = DecodePictureRows(file, use, Keeper(decoded.picture));
  if (!warning) return warning.error();
  decoded.warning = std::move(*warning);
  return decoded;
}

Result<PictureHeader> ReadPictureHeader(const std::string& path) {
  auto source = ByteSource::Open(path);
  if (!source) return source.error();
  return Named(HeaderFrom(*source), path);
}

Result<std::string> ReadPictureRows(const std::string& path, const FitUseOf& use, const RowSink& sink) {
  auto source = ByteSource::Open(path);
  if (!source) return source.error();
  return Named(RowsFrom(*source, use, sink), path);
}

Result<LoadedPicture> ReadPicture(const std::string& path, const FitUseOf& use) {
  LoadedPicture decoded;
  auto warning = ReadPictureRows(path, use, Keeper(decoded.picture));
  if (!warning) return warning.error();
  decoded.warning = std::move(*warning);
  return decoded;
}

}  // namespace gtia
