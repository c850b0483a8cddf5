// A PNG writer for exactly one kind of picture, the screen. The file is, in order:
//
//   8 bytes   signature 89 50 4E 47 0D 0A 1A 0A
//   chunks, each: length (4 bytes, big-endian, of the data alone), type (4 ASCII letters),
//                 data, CRC-32 (4 bytes, big-endian) of type and data
//     IHDR  13 bytes: width 320 and height 200 (4 bytes each), bit depth 8, colour type 2
//           (red, green, blue), compression 0, filter 0, interlace 0
//     pHYs   9 bytes: 6 pixels per unit across, 5 down, unit 0 (none): the aspect ratio alone,
//           so that a viewer that honours it shows the screen's 4:3 shape
//     IDAT  a zlib stream (RFC 1950) of the 200 rows, each a filter byte 0 followed by 320
//           pixels of red, green, blue
//     IEND  no data
//
// The zlib stream is the 2-byte header 78 01, the rows in "stored" deflate blocks (RFC 1951:
// a header byte 0, or 1 for the last block, then LEN and its complement NLEN, 2 bytes each,
// little-endian, then LEN bytes copied as they are, at most 65535), and the Adler-32 of the
// rows, big-endian. Nothing is compressed: the file is 192 KiB, written once per run, and needs
// no library.
#include "preview/screen_png.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "preview/screen_colours.h"

namespace gtia {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = CrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const std::vector<uint8_t>& bytes) {
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

std::vector<uint8_t> StoredZlibStream(const std::vector<uint8_t>& raw) {
  constexpr size_t MaxStoredBlock = 65535;
  std::vector<uint8_t> out{0x78, 0x01};
  size_t at = 0;
  do {
    const size_t length = std::min(MaxStoredBlock, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    const auto len = static_cast<uint16_t>(length);
    const auto nlen = static_cast<uint16_t>(~len);
    out.insert(out.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8),
                           static_cast<uint8_t>(nlen), static_cast<uint8_t>(nlen >> 8)});
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  PutBigEndian32(out, Adler32(raw));
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeScreenPng(const Screen& screen) {
  const std::vector<uint8_t> shown = ShownPixels(screen);
  constexpr size_t RowBytes = ScreenWidth * 3;
  std::vector<uint8_t> rows;
  rows.reserve((RowBytes + 1) * ScreenHeight);
  for (size_t y = 0; y < ScreenHeight; ++y) {
    rows.push_back(0);  // filter type 0: the row as it is
    rows.insert(rows.end(), shown.begin() + static_cast<std::ptrdiff_t>(y * RowBytes),
                shown.begin() + static_cast<std::ptrdiff_t>((y + 1) * RowBytes));
  }

  std::vector<uint8_t> header;
  PutBigEndian32(header, ScreenWidth);
  PutBigEndian32(header, ScreenHeight);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  std::vector<uint8_t> aspect;
  PutBigEndian32(aspect, 6);
  PutBigEndian32(aspect, 5);
  aspect.push_back(0);

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "pHYs", aspect);
  PutChunk(png, "IDAT", StoredZlibStream(rows));
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteScreenPng(const Screen& screen, const std::string& path, std::string& reason) {
  const std::vector<uint8_t> png = EncodeScreenPng(screen);
  // Written beside the target and renamed over it, so a failed write never leaves half a picture.
  const std::string temporary = path + ".part" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const size_t written = std::fwrite(png.data(), 1, png.size(), file);
  const int writeError = written == png.size() ? 0 : errno;
  const bool closed = std::fclose(file) == 0;
  if (written != png.size() || !closed) {
    reason = std::strerror(writeError != 0 ? writeError : errno);
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace gtia
