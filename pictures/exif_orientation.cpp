#include "pictures/exif_orientation.h"

#include <cstring>

namespace gtia {

namespace {

// The Exif block of a JPEG: an APP1 segment "Exif\0\0" holding a TIFF file, whose first
// directory may hold tag 0x0112, the orientation, as one 16-bit value.
constexpr uint16_t OrientationTag = 0x0112;

struct TiffReader {
  std::span<const uint8_t> tiff;
  bool bigEndian = false;
  bool Has(size_t at, size_t n) const { return at <= tiff.size() && n <= tiff.size() - at; }
  uint32_t U16(size_t at) const {
    return bigEndian ? uint32_t{tiff[at]} << 8 | tiff[at + 1] : uint32_t{tiff[at + 1]} << 8 | tiff[at];
  }
  uint32_t U32(size_t at) const {
    return bigEndian ? U16(at) << 16 | U16(at + 2) : U16(at + 2) << 16 | U16(at);
  }
};

}  // namespace

int OrientationInExif(std::span<const uint8_t> tiff) {
  TiffReader reader{tiff};
  if (!reader.Has(0, 8)) return 1;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    reader.bigEndian = true;
  } else if (tiff[0] != 'I' || tiff[1] != 'I') {
    return 1;
  }
  const size_t directory = reader.U32(4);
  if (!reader.Has(directory, 2)) return 1;
  const size_t entries = reader.U16(directory);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (!reader.Has(entry, 12)) return 1;
    if (reader.U16(entry) != OrientationTag) continue;
    const uint32_t value = reader.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int JpegOrientation(std::span<const uint8_t> file) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return 1;
  size_t at = 2;
  // Segments up to the start of the scan: FF, marker, 16-bit big-endian length (itself included).
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xDA || marker == 0xD9) break;
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = size_t{file[at + 2]} << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > file.size()) break;
    const std::span<const uint8_t> body = file.subspan(at + 4, length - 2);
    if (marker == 0xE1 && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) {
      return OrientationInExif(body.subspan(6));
    }
    at += 2 + length;
  }
  return 1;
}

RgbPicture Orient(const RgbPicture& picture, int orientation) {
  if (orientation < 2 || orientation > 8) return picture;
  // Orientations 5..8 exchange width and height.
  const bool turned = orientation >= 5;
  RgbPicture result;
  result.width = turned ? picture.height : picture.width;
  result.height = turned ? picture.width : picture.height;
  result.rgb.resize(picture.rgb.size());
  const int w = picture.width, h = picture.height;
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      int sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                       // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;       // upside down
        case 4: sy = h - 1 - y; break;                       // mirrored upside down
        case 5: sx = y; sy = x; break;                       // mirrored, turned
        case 6: sx = y; sy = h - 1 - x; break;               // turned a quarter clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;       // mirrored, turned the other way
        case 8: sx = w - 1 - y; sy = x; break;               // turned a quarter anticlockwise
        default: break;
      }
      std::memcpy(result.rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(result.width) +
                                           static_cast<size_t>(x)),
                  picture.Pixel(sx, sy), 3);
    }
  }
  return result;
}

}  // namespace gtia
