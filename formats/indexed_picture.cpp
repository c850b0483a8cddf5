/*
 * Converts between an indexed picture in memory and its file bytes, in both directions. Encoding
 * puts a four-byte header before the pixels and checks nothing, so the caller must supply pixels
 * that match the size. Decoding first has the header's size checked against the display limits,
 * then allocates, copies and checks each pixel.
 */
#include "formats/indexed_picture.h"

#include <algorithm>
#include <string>

#include "formats/display_files.h"

namespace gtia {

namespace {

// The cast to 16 bits restores the sign: bytes 193, 0 give 193, while 255, 255 give -1, which the
// range checks refuse.
int16_t StoredInteger(uint8_t low, uint8_t high) {
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace

std::array<uint8_t, IndexedPictureHeaderBytes> IndexedPictureHeader(int16_t width, int16_t height) {
  const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
  return {static_cast<uint8_t>(w & 0xFF), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h & 0xFF),
          static_cast<uint8_t>(h >> 8)};
}

std::vector<uint8_t> EncodeIndexedPicture(const IndexedPicture& picture) {
  const auto header = IndexedPictureHeader(picture.width, picture.height);
  std::vector<uint8_t> bytes(header.size() + picture.pixels.size());
  std::copy(header.begin(), header.end(), bytes.begin());
  std::copy(picture.pixels.begin(), picture.pixels.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return bytes;
}

Result<size_t> IndexedPictureLength(std::span<const uint8_t, IndexedPictureHeaderBytes> header) {
  const int16_t width = StoredInteger(header[0], header[1]);
  const int16_t height = StoredInteger(header[2], header[3]);
  if (width < 0 || width > MaxDisplayWidth) {
    return Fail(IndexedPictureName,
                "width " + std::to_string(width) + " is outside 0.." + std::to_string(MaxDisplayWidth));
  }
  if (height < 0 || height > MaxDisplayHeight) {
    return Fail(IndexedPictureName,
                "height " + std::to_string(height) + " is outside 0.." + std::to_string(MaxDisplayHeight));
  }
  return IndexedPictureHeaderBytes + static_cast<size_t>(width) * static_cast<size_t>(height);
}

Result<IndexedPicture> DecodeIndexedPicture(std::span<const uint8_t> file) {
  // Zeros stand in for header bytes the file lacks: a file of the single byte 5 reads as width 5,
  // height 0, a picture without pixels.
  std::array<uint8_t, IndexedPictureHeaderBytes> header{};
  std::copy_n(file.begin(), std::min(file.size(), header.size()), header.begin());
  const auto length = IndexedPictureLength(header);
  if (!length) return length.error();

  IndexedPicture picture;
  picture.width = StoredInteger(header[0], header[1]);
  picture.height = StoredInteger(header[2], header[3]);
  // The length has passed the limits, so this allocates at most 192 x 257 = 49344 bytes.
  picture.pixels.assign(*length - IndexedPictureHeaderBytes, 0);
  if (file.size() > IndexedPictureHeaderBytes) {
    const auto found = file.subspan(IndexedPictureHeaderBytes);
    // Bytes beyond the picture's last pixel are ignored.
    std::copy_n(found.begin(), std::min(found.size(), picture.pixels.size()), picture.pixels.begin());
  }
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    if (picture.pixels[i] <= HighestPaletteIndex) continue;
    const auto width = static_cast<size_t>(picture.width);
    return Fail(IndexedPictureName, "pixel " + std::to_string(picture.pixels[i]) + " at line " +
                                        std::to_string(i / width) + " column " + std::to_string(i % width) +
                                        " is above " + std::to_string(HighestPaletteIndex));
  }
  return picture;
}

}  // namespace gtia
