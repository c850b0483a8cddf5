// PNG with libspng, read as a stream and decoded row by row, so that a picture that is not
// interlaced is never held whole. An interlaced picture arrives in seven passes (Adam7) and is
// held whole, as red, green and blue, until its last pass.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "pictures/decoders.h"
#include "pictures/limits.h"

namespace gtia {

namespace {

// An ancillary chunk larger than this, or more of them in all, is damage, not a picture.
constexpr size_t MaxChunkBytes = size_t{16} << 20;
constexpr size_t MaxChunkCache = size_t{64} << 20;

// Adam7: where each pass's pixels lie, and how far apart.
constexpr std::array<int, 7> PassX0{0, 4, 0, 2, 0, 1, 0}, PassDx{8, 8, 4, 4, 2, 2, 1};
// After the first N passes, the pixel at (x & ~xMask, y & ~yMask) is known for every (x, y).
constexpr std::array<int, 7> KnownXMask{7, 3, 3, 1, 1, 0, 0}, KnownYMask{7, 7, 3, 3, 1, 1, 0};
// The share of the pixels known after N passes, as a fraction 1 / KnownShare[N - 1].
constexpr std::array<int, 7> KnownShare{64, 32, 16, 8, 4, 2, 1};

struct SpngFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

int ReadStream(spng_ctx*, void* user, void* into, size_t length) {
  auto* source = static_cast<ByteSource*>(user);
  // libspng asks for exactly the bytes it needs: fewer is the end of the file.
  if (source->Read(static_cast<uint8_t*>(into), length) < length) {
    return source->ReadError() != 0 ? SPNG_IO_ERROR : SPNG_IO_EOF;
  }
  return 0;
}

Error SpngFailure(int code, ByteSource& source, const char* where) {
  if (code == SPNG_IO_EOF || source.HitLimit()) return Fail(std::string("damaged: the file ends ") + where);
  if (code == SPNG_IO_ERROR) return Fail(std::string("cannot be read (") + std::strerror(source.ReadError()) + ")");
  if (code == SPNG_EMEM) return Fail("out of memory");
  return Fail(std::string("damaged (") + spng_strerror(code) + ")");
}

Result<SpngContext> OpenPng(ByteSource& source, spng_ihdr& ihdr) {
  SpngContext context(spng_ctx_new(0));
  if (!context) return Fail("out of memory");
  spng_set_png_stream(context.get(), ReadStream, &source);
  spng_set_chunk_limits(context.get(), MaxChunkBytes, MaxChunkCache);
  const int code = spng_get_ihdr(context.get(), &ihdr);
  if (code != 0) return SpngFailure(code, source, "inside its header");
  return context;
}

PictureHeader HeaderOf(const spng_ihdr& ihdr) {
  PictureHeader header;
  header.format = PictureFormat::Png;
  header.width = static_cast<int>(std::min<uint32_t>(ihdr.width, INT32_MAX));
  header.height = static_cast<int>(std::min<uint32_t>(ihdr.height, INT32_MAX));
  header.bits = ihdr.bit_depth;
  header.layered = ihdr.interlace_method != SPNG_INTERLACE_NONE;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: header.components = 2; break;
    case SPNG_COLOR_TYPE_TRUECOLOR: header.components = 3; break;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: header.components = 4; break;
    default: header.components = 1; break;
  }
  return header;
}

// Fills every pixel of an interlaced picture whose first `passes` passes are complete from the
// nearest pixel of those passes above and to the left of it.
void FillFromPasses(RgbPicture& picture, int passes) {
  const int xMask = KnownXMask[static_cast<size_t>(passes - 1)];
  const int yMask = KnownYMask[static_cast<size_t>(passes - 1)];
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int kx = x & ~xMask, ky = y & ~yMask;
      if (kx != x || ky != y) {
        std::memcpy(picture.rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) +
                                              static_cast<size_t>(x)),
                    picture.Pixel(kx, ky), 3);
      }
    }
  }
}

}  // namespace

Result<PictureHeader> PngHeader(ByteSource& source) {
  spng_ihdr ihdr{};
  auto context = OpenPng(source, ihdr);
  if (!context) return context.error();
  return HeaderOf(ihdr);
}

Result<std::string> DecodePng(ByteSource& source, const RowSink& sink) {
  spng_ihdr ihdr{};
  auto opened = OpenPng(source, ihdr);
  if (!opened) return opened.error();
  spng_ctx* context = opened->get();
  const PictureHeader header = HeaderOf(ihdr);
  if (const std::string refusal = SizeRefusal(ihdr.width, ihdr.height); !refusal.empty()) return Fail(refusal);
  const std::optional<uint64_t> fileBytes = source.Size();
  if (fileBytes) {
    if (const std::string refusal = CompressionRefusal(header.width, header.height, *fileBytes); !refusal.empty()) {
      return Fail(refusal);
    }
  }
  source.SetLimit(LongestFile(header));
  // Of a file whose length is not known, the rows decoded so far (of any pass) against the
  // bytes read so far.
  int64_t rowsDecoded = 0;
  const auto tooCompressed = [&] {
    return !fileBytes && TooManyPixelsFor(++rowsDecoded * header.width, source.Position());
  };
  const auto compressionRefusal = [&] {
    return Fail(CompressionRefusal(header.width, rowsDecoded, source.Position(), true));
  };

  int code = spng_decode_image(context, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
  if (code != 0) return SpngFailure(code, source, "early");

  const auto width = static_cast<size_t>(header.width);
  std::vector<uint8_t> rgba(4 * width), rgb(3 * width);
  if (!header.layered) {
    const Status begun = sink.begin(header.width, header.height);
    if (!begun) return begun.error();
    for (int y = 0; y < header.height; ++y) {
      code = spng_decode_row(context, rgba.data(), rgba.size());
      if (code != 0 && code != SPNG_EOI) {
        const int missing = header.height - y;
        if (code == SPNG_IO_EOF) {
          return Fail("damaged: the file ends early, " + std::to_string(int64_t{missing} * 100 / header.height) +
                      "% of its rows (" + std::to_string(missing) + " of " + std::to_string(header.height) +
                      ") are missing");
        }
        return SpngFailure(code, source, "early");
      }
      if (tooCompressed()) return compressionRefusal();
      LayOverBlack(rgba.data(), header.width, rgb.data());
      sink.row(rgb.data());
    }
    return std::string();
  }

  RgbPicture whole;
  whole.width = header.width;
  whole.height = header.height;
  whole.rgb.resize(3 * width * static_cast<size_t>(header.height));
  int pass = 0;
  for (;;) {
    spng_row_info row{};
    // A pass without pixels (every pass past the first few, in a picture one pixel high or
    // wide) has no rows: the picture may end with the last row of an earlier pass.
    if (const int info = spng_get_row_info(context, &row); info != 0) {
      if (info == SPNG_EOI) pass = 7;
      code = info;
      break;
    }
    pass = row.pass;
    code = spng_decode_row(context, rgba.data(), rgba.size());
    if (code != 0 && code != SPNG_EOI) break;
    if (tooCompressed()) return compressionRefusal();
    // The row holds this pass's pixels where they belong; the others are not this pass's.
    LayOverBlack(rgba.data(), header.width, rgb.data());
    uint8_t* into = whole.rgb.data() + 3 * width * row.row_num;
    for (size_t x = static_cast<size_t>(PassX0[static_cast<size_t>(pass)]); x < width;
         x += static_cast<size_t>(PassDx[static_cast<size_t>(pass)])) {
      std::memcpy(into + 3 * x, rgb.data() + 3 * x, 3);
    }
    if (code == SPNG_EOI) {
      pass = 7;
      break;
    }
  }
  std::string warning;
  if (pass < 7) {
    // Cut short: the passes before this one are whole, and show the picture at less detail.
    if (pass == 0) return SpngFailure(code, source, "inside the first pass of its interlacing");
    FillFromPasses(whole, pass);
    const int share = KnownShare[static_cast<size_t>(pass - 1)];
    warning = std::string(code == SPNG_IO_EOF ? "the file ends" : "the file is damaged") + " in pass " +
              std::to_string(pass + 1) + " of the 7 of its interlacing: it is shown from the first " +
              std::to_string(pass) + ", 1/" + std::to_string(share) + " of its pixels, each drawn " +
              std::to_string(share) + " times";
  }
  const Status begun = sink.begin(whole.width, whole.height);
  if (!begun) return begun.error();
  for (int y = 0; y < whole.height; ++y) sink.row(whole.Pixel(0, y));
  return warning;
}

}  // namespace gtia
