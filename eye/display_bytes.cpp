// A sliced picture as the three display files' bytes (their layout: formats/display_files.h).
#include <algorithm>
#include <span>
#include <string>

#include "eye/eye_slicer.h"

namespace gtia::eye {

// Replays the change records from the top, keeping one running set of nine registers and copying
// it out for each line.
std::vector<uint8_t> LineColours(const SlicedPicture& picture) {
  const auto lines = static_cast<size_t>(std::max(picture.height, 0));
  std::vector<uint8_t> colours(9 * lines);
  std::array<uint8_t, 9> registers = picture.initialColours;
  for (size_t line = 0; line < lines; ++line) {
    if (line >= 1 && line - 1 < picture.changes.size()) {
      const LineChanges& records = picture.changes[line - 1];
      for (size_t slot = 0; slot < 2; ++slot)
        if (records.registerNumber[slot] < 9) registers[records.registerNumber[slot]] = records.paletteIndex[slot];
    }
    std::copy(registers.begin(), registers.end(), colours.begin() + static_cast<std::ptrdiff_t>(9 * line));
  }
  return colours;
}

// Checks come before the writes that depend on them, and the first failure ends the work with the
// name of the display file concerned. The files are built in a local value, so a refused picture
// yields just the error and no half-filled files.
Result<DisplayFiles> EncodeDisplayFiles(const SlicedPicture& picture) {
  if (const Status size = CheckDisplaySize(picture.width, picture.height); !size)
    return Fail(PackedPixelFileName, "a picture of " + std::to_string(picture.width) + " x " +
                                         std::to_string(picture.height) + " cannot be shown: " + size.error().reason);
  const auto width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
  if (picture.registers.size() != width * height)
    return Fail(PackedPixelFileName, "holds " + std::to_string(picture.registers.size()) + " pixels, not " +
                                         std::to_string(width * height));
  // The size check has to come first: with a height of 0, height - 1 would wrap round to a huge
  // count.
  if (picture.changes.size() != height - 1)
    return Fail(ChangeTableFileName, "holds change records for " + std::to_string(picture.changes.size()) +
                                         " lines, not " + std::to_string(height - 1));
  for (const uint8_t index : picture.initialColours)
    if (index >= PaletteSize) return Fail(InitialRegisterFileName, "palette index " + std::to_string(index) + " is above 127");

  DisplayFiles files = NewDisplayFiles(picture.width, picture.height);
  for (size_t r = 0; r < 9; ++r) {
    // The files hold twice the palette index, so 0..127 becomes the even values 0..254 and still
    // fits a byte.
    SetInitialRegister(files, static_cast<int>(r), static_cast<uint8_t>(picture.initialColours[r] * 2));
  }
  for (size_t line = 1; line < height; ++line) {
    const LineChanges& records = picture.changes[line - 1];
    for (size_t slot = 0; slot < 2; ++slot) {
      // Checked before the doubling below, where an index of 128 or more would wrap: 130 * 2 would
      // be stored as 4.
      if (records.registerNumber[slot] >= DisplayRegisters || records.paletteIndex[slot] >= PaletteSize)
        return Fail(ChangeTableFileName, "line " + std::to_string(line) + " slot " + std::to_string(slot) +
                                             " changes register " + std::to_string(records.registerNumber[slot]) +
                                             " to palette index " + std::to_string(records.paletteIndex[slot]));
      SetChangeRecord(files, static_cast<int>(slot), static_cast<int>(line), records.registerNumber[slot],
                      static_cast<uint8_t>(records.paletteIndex[slot] * 2));
    }
  }
  // All pixels are checked before the first line is packed, and the message gives the pixel's
  // position counted row by row.
  for (size_t i = 0; i < picture.registers.size(); ++i) {
    if (picture.registers[i] >= DisplayRegisters)
      return Fail(PackedPixelFileName, "pixel " + std::to_string(i) + " shows register " +
                                           std::to_string(picture.registers[i]) + " (0..8 exist)");
  }
  // Lines are appended, so they must go in from top to bottom.
  for (size_t y = 0; y < height; ++y) {
    AppendPackedLine(files, std::span<const uint8_t>(picture.registers).subspan(y * width, width));
  }
  if (Status check = CheckDisplayFiles(files); !check) return check.error();
  return files;
}

}  // namespace gtia::eye
