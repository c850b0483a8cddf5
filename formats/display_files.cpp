// Building, reading, checking and decoding the three display files (layout in display_files.h).
//
// What a folder must hold to be shown:
//   sliced.pal  exactly 9 bytes;
//   sliced.dli  empty (a picture of one line) or 767 + H bytes for H = 2..257 lines;
//   sliced.bin  H lines of the same whole number of bytes, 1..96 of them (2..192 pixels);
//   every register number, in sliced.bin and in the change records, 0..8.
// Colour bytes are taken as they come except bit 0, which the colour registers ignore.
#include "formats/display_files.h"

#include <algorithm>

#include "common/files.h"

namespace gtia {

namespace {

// The files are small; anything above this is not a display file and is not read in full.
constexpr std::uintmax_t LargestFileRead = 1 << 20;

// Looks at the path before reading it, so that a folder or an oversized file gets its own message.
// The error_code overloads report through code instead of throwing; a failed status query counts
// as missing too.
Result<std::vector<uint8_t>> ReadDisplayFile(const std::filesystem::path& path) {
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (code || !std::filesystem::exists(status)) return Fail(path.string(), "missing");
  if (!std::filesystem::is_regular_file(status)) return Fail(path.string(), "not a file");
  const std::uintmax_t size = std::filesystem::file_size(path, code);
  if (code) return Fail(path.string(), code.message());
  if (size > LargestFileRead) return Fail(path.string(), std::to_string(size) + " bytes is too long for a display file");
  return ReadWholeFile(path, LargestFileRead);
}

}  // namespace

// The change table gets its full length whatever the height, so that SetChangeRecord can write
// records in any order. A zeroed record is not a no-op: the decoder takes it as register 0
// becoming colour 0. A builder must therefore fill both slots of every line from 1 on, rewriting a
// colour already held where nothing changes.
DisplayFiles NewDisplayFiles(int width, int height) {
  DisplayFiles files;
  files.width = width;
  files.height = height;
  // A negative height would turn into a huge size_t, hence the clamp to 0.
  files.packed.reserve(static_cast<size_t>(width / 2) * static_cast<size_t>(std::max(height, 0)));
  files.changes.assign(ChangeTableBytes, 0);
  return files;
}

// The number indexes the array unchecked, so the caller must keep it within 0..8.
void SetInitialRegister(DisplayFiles& files, int registerNumber, uint8_t colourByte) {
  files.initial[static_cast<size_t>(registerNumber)] = colourByte;
}

void SetChangeRecord(DisplayFiles& files, int slot, int line, uint8_t registerNumber, uint8_t colourByte) {
  const ChangeRecordPlace place = ChangeRecordOffsets(slot, line);
  files.changes[static_cast<size_t>(place.registerOffset)] = registerNumber;
  files.changes[static_cast<size_t>(place.colourOffset)] = colourByte;
}

// Lines carry no number, so they must be appended from top to bottom. Four pixels add two bytes;
// an odd last pixel is dropped. Testing i + 1 rather than size() - 1 keeps an empty span from
// wrapping around.
void AppendPackedLine(DisplayFiles& files, std::span<const uint8_t> registerNumbers) {
  for (size_t i = 0; i + 1 < registerNumbers.size(); i += 2) {
    files.packed.push_back(static_cast<uint8_t>(PackedPair(registerNumbers[i], registerNumbers[i + 1])));
  }
}

// Cuts the full-length table in memory down to what sliced.dli holds for this height;
// MakeDisplayFiles pads it out again. The min keeps the copy inside a table that is shorter than
// expected.
std::vector<uint8_t> ChangeTableFileBytes(const DisplayFiles& files) {
  const size_t length = std::min(ChangeTableLength(files.height), files.changes.size());
  return std::vector<uint8_t>(files.changes.begin(), files.changes.begin() + static_cast<std::ptrdiff_t>(length));
}

Status CheckDisplaySize(int width, int height) {
  if (!IsDisplayWidth(width)) {
    return Fail("width " + std::to_string(width) + " is not an even number from 2 to " +
                std::to_string(MaxDisplayWidth) + " (two pixels make a byte of sliced.bin)");
  }
  if (!IsDisplayHeight(height)) {
    return Fail("height " + std::to_string(height) + " is not from 1 to " + std::to_string(MaxDisplayHeight));
  }
  return Success();
}

// Stops at the first fault. Sizes come before contents because the loops below divide by the line
// length and index the change table without bounds checks of their own.
Status CheckDisplayFiles(const DisplayFiles& files) {
  if (!IsDisplayHeight(files.height)) {
    return Fail(ChangeTableFileName,
                std::to_string(files.height) + " lines is outside 1.." + std::to_string(MaxDisplayHeight));
  }
  if (!IsDisplayWidth(files.width)) {
    return Fail(PackedPixelFileName, "lines of " + std::to_string(files.width) + " pixels; a line holds an even 2.." +
                                         std::to_string(MaxDisplayWidth));
  }
  // At least 1, since the width was found to be 2 or more, so the divisions by it below are sound.
  const size_t lineBytes = static_cast<size_t>(files.width / 2);
  if (files.packed.size() != lineBytes * static_cast<size_t>(files.height)) {
    return Fail(PackedPixelFileName, std::to_string(files.packed.size()) + " bytes for " +
                                         std::to_string(files.height) + " lines of " + std::to_string(files.width) +
                                         " pixels");
  }
  if (files.changes.size() != ChangeTableBytes) {
    return Fail(ChangeTableFileName, "the change table holds " + std::to_string(files.changes.size()) +
                                         " bytes, not " + std::to_string(ChangeTableBytes));
  }
  for (size_t i = 0; i < files.packed.size(); ++i) {
    const int left = files.packed[i] >> 4, right = files.packed[i] & 0x0F;
    if (left < DisplayRegisters && right < DisplayRegisters) continue;
    const bool leftBad = left >= DisplayRegisters;
    return Fail(PackedPixelFileName, "register " + std::to_string(leftBad ? left : right) + " at line " +
                                         std::to_string(i / lineBytes) + " column " +
                                         std::to_string(2 * (i % lineBytes) + (leftBad ? 0 : 1)) + " is above " +
                                         std::to_string(DisplayRegisters - 1));
  }
  // Records for lines at or past the height are not looked at, so the padding there may hold
  // anything.
  for (int line = 1; line < files.height; ++line) {
    for (int slot = 0; slot < ChangeSlots; ++slot) {
      const auto at = static_cast<size_t>(ChangeRecordOffsets(slot, line).registerOffset);
      if (files.changes[at] < DisplayRegisters) continue;
      return Fail(ChangeTableFileName, "register " + std::to_string(files.changes[at]) + " at offset " +
                                           std::to_string(at) + " (line " + std::to_string(line) + ", slot " +
                                           std::to_string(slot) + ") is above " +
                                           std::to_string(DisplayRegisters - 1));
    }
  }
  return Success();
}

// The files store no size, so it is derived from their lengths: the change table gives the height,
// then the packed bytes give the width. For example, 959 bytes of changes mean 192 lines, and 7680
// packed bytes then make lines of 40 bytes, or 80 pixels.
Result<DisplayFiles> MakeDisplayFiles(std::vector<uint8_t> packed, std::vector<uint8_t> initial,
                                      std::vector<uint8_t> changes) {
  if (initial.size() != 9) {
    return Fail(InitialRegisterFileName, std::to_string(initial.size()) + " bytes; it holds 9, registers 0..8");
  }
  DisplayFiles files;
  // A change table holds entries for lines 1 .. H - 1 and ends with the last one of slot 1.
  if (changes.empty()) {
    files.height = 1;
  } else if (changes.size() >= 769 && changes.size() <= 767 + static_cast<size_t>(MaxDisplayHeight)) {
    // Lengths 769..1024 give 2..257 lines. 768 would work out as one line, but is refused because
    // a one-line picture has an empty table.
    files.height = static_cast<int>(changes.size()) - 767;
  } else {
    return Fail(ChangeTableFileName, std::to_string(changes.size()) + " bytes; it holds 767 + lines bytes for 2.." +
                                         std::to_string(MaxDisplayHeight) + " lines, or none for one line");
  }
  // Empty input needs its own test: 0 divides evenly by any height and would give a width of 0.
  if (packed.empty() || packed.size() % static_cast<size_t>(files.height) != 0) {
    return Fail(PackedPixelFileName, std::to_string(packed.size()) + " bytes do not make " +
                                         std::to_string(files.height) + " lines of equal length (from " +
                                         ChangeTableFileName + ")");
  }
  const size_t lineBytes = packed.size() / static_cast<size_t>(files.height);
  if (lineBytes > static_cast<size_t>(MaxDisplayWidth / 2)) {
    return Fail(PackedPixelFileName, std::to_string(files.height) + " lines of " + std::to_string(lineBytes) +
                                         " bytes; a line holds at most " + std::to_string(MaxDisplayWidth / 2));
  }
  files.width = static_cast<int>(2 * lineBytes);
  files.packed = std::move(packed);
  std::copy(initial.begin(), initial.end(), files.initial.begin());
  files.changes = std::move(changes);
  // Restores the full length that CheckDisplayFiles demands.
  files.changes.resize(ChangeTableBytes, 0);
  // The sizes are settled by now, so what can still be refused here is a register number above 8.
  if (Status checked = CheckDisplayFiles(files); !checked) return checked.error();
  return files;
}

// A record naming the border register counts as a change even if it writes the colour already
// held. Colours are not compared, and a picture of one line passes, having no records.
bool BorderStaysFixed(const DisplayFiles& files) {
  for (int line = 1; line < files.height; ++line) {
    for (int slot = 0; slot < ChangeSlots; ++slot) {
      const auto at = static_cast<size_t>(ChangeRecordOffsets(slot, line).registerOffset);
      if (at < files.changes.size() && files.changes[at] == BorderRegister) return false;
    }
  }
  return true;
}

Result<DisplayFiles> ReadDisplayFiles(const std::filesystem::path& folder) {
  auto packed = ReadDisplayFile(folder / PackedPixelFileName);
  if (!packed) return packed.error();
  auto initial = ReadDisplayFile(folder / InitialRegisterFileName);
  if (!initial) return initial.error();
  auto changes = ReadDisplayFile(folder / ChangeTableFileName);
  if (!changes) return changes.error();
  auto files = MakeDisplayFiles(std::move(*packed), std::move(*initial), std::move(*changes));
  // MakeDisplayFiles knows just the bare file names, so the folder is put in front for the
  // message.
  if (!files) return Fail((folder / files.error().file).string(), files.error().reason);
  return files;
}

// Replays the files from the top line down. Registers carry over between lines, so a line's
// colours depend on every record above it. Unchecked files are accepted: what the packed bytes do
// not cover stays register 0, colour 0.
DecodedPicture DecodeDisplayFiles(const DisplayFiles& files) {
  DecodedPicture picture;
  picture.width = std::max(files.width, 0);
  picture.height = std::max(files.height, 0);
  picture.colourBytes.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height), 0);
  picture.registerNumbers.assign(picture.colourBytes.size(), 0);
  picture.lineRegisters.resize(static_cast<size_t>(picture.height));

  // Sixteen slots, so that any four-bit pixel names one; only 0..8 are ever set.
  std::array<uint8_t, 16> registers{};
  std::copy(files.initial.begin(), files.initial.end(), registers.begin());
  const size_t lineBytes = static_cast<size_t>(picture.width / 2);
  for (int line = 0; line < picture.height; ++line) {
    // Slot order matters: if both records of a line name one register, slot 1's colour stands. The
    // records are applied before the line's pixels are looked up, so they already show on that
    // line.
    for (int slot = 0; line > 0 && slot < ChangeSlots; ++slot) {
      const ChangeRecordPlace place = ChangeRecordOffsets(slot, line);
      if (static_cast<size_t>(place.colourOffset) >= files.changes.size()) break;
      const uint8_t registerNumber = files.changes[static_cast<size_t>(place.registerOffset)];
      // Numbers of 16 and above are skipped, as they would write past the array.
      if (registerNumber < registers.size()) {
        registers[registerNumber] = files.changes[static_cast<size_t>(place.colourOffset)];
      }
    }
    // The colour registers ignore bit 0 of what is written to them.
    std::array<uint8_t, 16>& shown = picture.lineRegisters[static_cast<size_t>(line)];
    // Masks a copy and leaves the running registers as written: a byte of 41 is shown as 40.
    for (size_t r = 0; r < shown.size(); ++r) shown[r] = static_cast<uint8_t>(registers[r] & 0xFE);
    const size_t rowStart = static_cast<size_t>(line) * static_cast<size_t>(picture.width);
    for (size_t i = 0; i < lineBytes; ++i) {
      const size_t at = static_cast<size_t>(line) * lineBytes + i;
      if (at >= files.packed.size()) break;
      const uint8_t left = static_cast<uint8_t>(files.packed[at] >> 4), right = files.packed[at] & 0x0F;
      picture.registerNumbers[rowStart + 2 * i] = left;
      picture.registerNumbers[rowStart + 2 * i + 1] = right;
      picture.colourBytes[rowStart + 2 * i] = shown[left];
      picture.colourBytes[rowStart + 2 * i + 1] = shown[right];
    }
  }
  return picture;
}

}  // namespace gtia
