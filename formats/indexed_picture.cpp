// bc128.bin, the indexed picture: a header of two stored integers (16-bit signed, low byte
// first), then one byte per pixel, line after line from the top, with nothing between lines.
//
//   offset 0               width, 16-bit signed
//   offset 2               height, 16-bit signed
//   offset 4 + y * width   line y: width palette indices 0..127, left to right
//
// The slicer holds lines of at most 192 pixels, 128 palette colours and change tables for at
// most 257 lines, so it takes widths 0..192, heights 0..257 and pixels 0..127 and refuses the
// rest before any output file is replaced. A file shorter than its header says is not refused:
// its missing bytes read as palette index 0.
#include "formats/indexed_picture.h"

#include <span>
#include <string>

#include "colour/palette.h"
#include "formats/display_files.h"

namespace gtia {

IndexedPicture ReadIndexedPicture(OpenFile& file) {
  IndexedPicture picture;
  picture.width = ReadInt16(file, 0);
  picture.height = ReadInt16(file);
  const std::string name = IndexedPictureName;
  if (picture.width < 0 || picture.width > MaxDisplayWidth) {
    Refuse(name + " width " + std::to_string(picture.width) + " is outside 0.." +
           std::to_string(MaxDisplayWidth));
  }
  if (picture.height < 0 || picture.height > MaxDisplayHeight) {
    Refuse(name + " height " + std::to_string(picture.height) + " is outside 0.." +
           std::to_string(MaxDisplayHeight));
  }

  picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  ReadBytes(file, 4, std::span<uint8_t>(picture.pixels));
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    if (picture.pixels[i] < PaletteSize) continue;
    const size_t width = static_cast<size_t>(picture.width);
    Refuse(name + " pixel " + std::to_string(picture.pixels[i]) + " at line " +
           std::to_string(i / width) + " column " + std::to_string(i % width) + " is above " +
           std::to_string(PaletteSize - 1));
  }
  return picture;
}

}  // namespace gtia
