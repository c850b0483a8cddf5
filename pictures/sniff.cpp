#include "pictures/sniff.h"

#include <cstring>

namespace gtia {

namespace {

bool StartsWith(std::span<const uint8_t> bytes, const char* signature, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

// A TGA header (18 bytes, little-endian):
//   0  length of the image identification field     1  colour map type: 0 none, 1 present
//   2  image type: 1 colour-mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length coded
//   3  first colour map entry (16)   5  colour map length (16)   7  colour map entry bits
//   8  x origin (16)   10  y origin (16)   12  width (16)   14  height (16)
//   16 bits per pixel   17  descriptor: bits 0..3 alpha bits, bit 5 top-down, bits 6..7 zero
bool PlausibleTga(std::span<const uint8_t> h) {
  if (h.size() < 18) return false;
  const auto u16 = [&](size_t at) { return static_cast<unsigned>(h[at] | h[at + 1] << 8); };
  const unsigned mapType = h[1], type = h[2], mapLength = u16(5), mapBits = h[7];
  const unsigned width = u16(12), height = u16(14), bits = h[16], descriptor = h[17];
  if (mapType > 1 || width == 0 || height == 0 || (descriptor & 0xC0) != 0) return false;
  switch (type & ~8u) {
    case 1:  // colour-mapped: a map of 15- to 32-bit entries indexed by 8 or 16 bits
      return mapType == 1 && mapLength > 0 && (bits == 8 || bits == 16) &&
             (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32);
    case 2:
      return (bits == 15 || bits == 16 || bits == 24 || bits == 32) && (mapType == 0 || mapLength > 0);
    case 3:
      return (bits == 8 || bits == 16) && mapType == 0;
    default:
      return false;
  }
}

}  // namespace

std::optional<PictureFormat> SniffFormat(std::span<const uint8_t> first) {
  if (StartsWith(first, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
  if (StartsWith(first, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (StartsWith(first, "GIF87a", 6) || StartsWith(first, "GIF89a", 6)) return PictureFormat::Gif;
  if (StartsWith(first, "BM", 2)) return PictureFormat::Bmp;
  // Binary grey and colour PNM, and the whitespace that must follow the magic number.
  if (first.size() >= 3 && first[0] == 'P' && (first[1] == '5' || first[1] == '6') &&
      (first[2] == ' ' || first[2] == '\t' || first[2] == '\n' || first[2] == '\r' || first[2] == '#')) {
    return PictureFormat::Pnm;
  }
  if (PlausibleTga(first)) return PictureFormat::Tga;
  return std::nullopt;
}

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png: return "PNG";
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Bmp: return "BMP";
    case PictureFormat::Tga: return "TGA";
    case PictureFormat::Pnm: return "PNM";
  }
  return "picture";
}

}  // namespace gtia
