// bc128.bin, the indexed picture that the quantizer writes and the slicer reads: a header of
// two stored integers (16-bit signed, low byte first), then one palette index per pixel, line
// after line from the top, with nothing between lines.
//
//   offset 0               width, 16-bit signed
//   offset 2               height, 16-bit signed
//   offset 4 + y * width   line y: width palette indices 0..127, left to right
//
// The slicer holds lines of at most 192 pixels, 128 palette colours and change tables for at
// most 257 lines, so it takes widths 0..192, heights 0..257 and pixels 0..127. A file shorter than
// its header says is not refused: its missing bytes read as palette index 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace gtia {

inline constexpr const char* IndexedPictureName = "bc128.bin";
inline constexpr size_t IndexedPictureHeaderBytes = 4;
inline constexpr int HighestPaletteIndex = 127;  // of the 128 colours that a colour register holds

struct IndexedPicture {
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices, line after line
};

// The header of a picture of `width` x `height`.
std::array<uint8_t, IndexedPictureHeaderBytes> IndexedPictureHeader(int16_t width, int16_t height);

// The header and the pixels.
std::vector<uint8_t> EncodeIndexedPicture(const IndexedPicture& picture);

// How many bytes from the start of the file a picture with this header takes; refuses a width
// outside 0..192 or a height outside 0..257. The error names bc128.bin; its reason reads like
// "width 193 is outside 0..192".
Result<size_t> IndexedPictureLength(std::span<const uint8_t, IndexedPictureHeaderBytes> header);

// The picture of a file's bytes. Bytes past the end of `file` read as 0, so a short file gives
// palette index 0 for its missing pixels; a pixel above 127 is refused, naming its line and column.
Result<IndexedPicture> DecodeIndexedPicture(std::span<const uint8_t> file);

}  // namespace gtia
