// A sliced picture as the three display files' bytes (their layout: formats/display_files.h).
#include <algorithm>
#include <string>

#include "eye/eye_slicer.h"

namespace gtia::eye {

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

Result<DisplayFiles> EncodeDisplayFiles(const SlicedPicture& picture) {
  if (picture.width < 2 || picture.width > MaxDisplayWidth || picture.width % 2 != 0 || picture.height < 1 ||
      picture.height > MaxDisplayHeight)
    return Fail(PackedPixelFileName, "a picture of " + std::to_string(picture.width) + " x " +
                                         std::to_string(picture.height) + " cannot be shown");
  const auto width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
  if (picture.registers.size() != width * height)
    return Fail(PackedPixelFileName, "holds " + std::to_string(picture.registers.size()) + " pixels, not " +
                                         std::to_string(width * height));
  if (picture.changes.size() != height - 1)
    return Fail(ChangeTableFileName, "holds change records for " + std::to_string(picture.changes.size()) +
                                         " lines, not " + std::to_string(height - 1));
  for (const uint8_t index : picture.initialColours)
    if (index >= PaletteSize) return Fail(InitialRegisterFileName, "palette index " + std::to_string(index) + " is above 127");

  DisplayFiles files;
  files.width = picture.width;
  files.height = picture.height;
  for (size_t i = 0; i < 9; ++i) files.initial[i] = static_cast<uint8_t>(picture.initialColours[i] * 2);
  files.changes.assign(1024, 0);
  for (size_t line = 1; line < height; ++line) {
    const LineChanges& records = picture.changes[line - 1];
    for (size_t slot = 0; slot < 2; ++slot) {
      if (records.registerNumber[slot] >= DisplayRegisters || records.paletteIndex[slot] >= PaletteSize)
        return Fail(ChangeTableFileName, "line " + std::to_string(line) + " slot " + std::to_string(slot) +
                                             " changes register " + std::to_string(records.registerNumber[slot]) +
                                             " to palette index " + std::to_string(records.paletteIndex[slot]));
      files.changes[slot * 512 + line - 1] = records.registerNumber[slot];
      files.changes[slot * 512 + 256 + line - 1] = static_cast<uint8_t>(records.paletteIndex[slot] * 2);
    }
  }
  files.packed.resize(width / 2 * height);
  for (size_t i = 0; i < files.packed.size(); ++i) {
    const uint8_t left = picture.registers[2 * i], right = picture.registers[2 * i + 1];
    if (left >= DisplayRegisters || right >= DisplayRegisters)
      return Fail(PackedPixelFileName, "pixel " + std::to_string(left >= DisplayRegisters ? 2 * i : 2 * i + 1) +
                                           " shows register " + std::to_string(std::max(left, right)) +
                                           " (0..8 exist)");
    files.packed[i] = static_cast<uint8_t>(left << 4 | right);
  }
  if (Status check = CheckDisplayFiles(files); !check) return check.error();
  return files;
}

}  // namespace gtia::eye
