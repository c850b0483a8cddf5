#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace gtia {
namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

// The pictures written here are made of wide pixels, each row often drawn several times: a row
// like the one above takes the filter "up" and becomes all zeros, any other row the filter
// "sub" (each byte less the one a pixel to its left), which turns a run of one colour into zeros.
std::vector<uint8_t> FilteredRows(int width, int height, std::span<const uint8_t> pixels, size_t pixelBytes) {
  constexpr uint8_t Sub = 1, Up = 2;
  const size_t rowBytes = pixelBytes * static_cast<size_t>(width);
  std::vector<uint8_t> rows((rowBytes + 1) * static_cast<size_t>(height));
  uint8_t* out = rows.data();
  for (size_t y = 0; y < static_cast<size_t>(height); ++y, out += rowBytes + 1) {
    const uint8_t* row = pixels.data() + y * rowBytes;
    if (y > 0 && std::equal(row, row + rowBytes, row - rowBytes)) {
      out[0] = Up;  // the rest stays zero
      continue;
    }
    out[0] = Sub;
    std::copy(row, row + std::min(pixelBytes, rowBytes), out + 1);
    for (size_t i = pixelBytes; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - row[i - pixelBytes]);
  }
  return rows;
}

// The zlib stream of the filtered rows; empty when zlib fails. `memoryLevel` sizes zlib's state:
// run-length matching never looks in its hash table, so a smaller one only saves sliding it along
// with the window (at 7, blocks of 8 K symbols, which pack these rows no worse).
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& rows, int memoryLevel) {
  if (rows.size() > std::numeric_limits<uInt>::max() / 2) return {};
  // Filtered rows are mostly runs of zeros, which run-length matching packs about as tightly as
  // a full search, in a fraction of the time.
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15, memoryLevel, Z_RLE) != Z_OK) return {};
  std::vector<uint8_t> packed(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = const_cast<Bytef*>(rows.data());
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  const int done = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return {};
  return packed;
}

std::vector<uint8_t> AssembledPng(int width, int height, uint8_t colourType, std::span<const uint8_t> palette,
                                  const std::vector<uint8_t>& packed, std::optional<PixelAspect> aspect) {
  std::vector<uint8_t> header;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, colourType, 0, 0, 0});

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(png, "IHDR", header);
  if (!palette.empty()) PutChunk(png, "PLTE", {palette.begin(), palette.end()});
  if (aspect) {
    std::vector<uint8_t> physical;
    PutBigEndian32(physical, aspect->across);
    PutBigEndian32(physical, aspect->down);
    physical.push_back(0);
    PutChunk(png, "pHYs", physical);
  }
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, std::span<const uint8_t> rgb, std::optional<PixelAspect> aspect) {
  if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  // The memory level these pictures have always been packed with, so that they keep their bytes.
  const std::vector<uint8_t> packed = Deflated(FilteredRows(width, height, rgb, 3), 9);
  if (packed.empty()) return {};
  return AssembledPng(width, height, 2, {}, packed, aspect);
}

std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const uint8_t> palette) {
  if (width <= 0 || height <= 0 || indices.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
      palette.empty() || palette.size() % 3 != 0 || palette.size() > 3 * 256) {
    return {};
  }
  const size_t colours = palette.size() / 3;
  if (std::any_of(indices.begin(), indices.end(), [colours](uint8_t index) { return index >= colours; })) return {};
  const std::vector<uint8_t> packed = Deflated(FilteredRows(width, height, indices, 1), 7);
  if (packed.empty()) return {};
  return AssembledPng(width, height, 3, palette, packed, std::nullopt);
}

}  // namespace gtia
