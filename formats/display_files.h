// The three display files: what a picture is on the Atari, and the one place their layout is
// written down. None has a header; every value is one byte. A register number is 0..8, a colour
// byte is palette index x 2 (the value of a colour register: hue in bits 4..7, luminance in bits
// 1..3; the registers ignore bit 0).
//
// sliced.bin, packed pixels: width / 2 bytes per line (an odd width drops the line's last
// pixel), lines 0 .. height - 1 one after another, height x (width / 2) bytes in all.
//   offset y * (width / 2) + i   register number of pixel 2i x 16 + that of pixel 2i + 1
//                                (the left pixel in the high four bits)
//
// sliced.pal, initial registers: nine bytes, registers 0..8 as line 0 shows them.
//   offset r                     the colour byte of register r (2 where line 0 leaves it free)
//
// sliced.dli, change tables: for each of the two change slots k a block of 512 bytes at k x 512,
// a register table and a colour table of 256 entries each, indexed by line - 1 (line 0 has none;
// its registers are in sliced.pal). Line L's record k says: from line L on, that register holds
// that colour.
//   offset       L - 1           slot 0: register number of line L's first record
//   offset 256 + L - 1           slot 0: its colour byte
//   offset 512 + L - 1           slot 1: register number of line L's second record
//   offset 768 + L - 1           slot 1: its colour byte
// A slot without a change holds a fill record: register 0 with the colour it already holds.
// Only lines 1 .. height - 1 are written, so the file is 767 + height bytes for a height of
// 2..257, empty below that; the unwritten entries of the first three tables are zero.
//
// Decoding replays what the display does: the registers start as sliced.pal, and before each
// line L >= 1 is shown, slot 0's record and then slot 1's record are applied.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace gtia {

// What the display files can describe: 2..192 pixels (an even count) by 1..257 lines, shown
// through the nine colour registers 0..8.
inline constexpr int MaxDisplayWidth = 192;
inline constexpr int MaxDisplayHeight = 257;
inline constexpr int DisplayRegisters = 9;

// Whether a picture of width x height is one the display files can describe, and if not, why
// ("width 81 is not an even number from 2 to 192 (two pixels make a byte of sliced.bin)").
constexpr bool IsDisplayWidth(int width) { return width >= 2 && width <= MaxDisplayWidth && width % 2 == 0; }
constexpr bool IsDisplayHeight(int height) { return height >= 1 && height <= MaxDisplayHeight; }
Status CheckDisplaySize(int width, int height);

// Register 8 is also the colour of the border left and right of the picture, so a line whose
// record changes it starts a new stripe of border there.
inline constexpr int BorderRegister = 8;
enum class Border {
  Changing,  // register 8 is one of the nine like the others: the border may stripe
  Fixed,     // register 8 keeps sliced.pal's colour for the whole picture: no record names it
};

inline constexpr const char* PackedPixelFileName = "sliced.bin";
inline constexpr const char* InitialRegisterFileName = "sliced.pal";
inline constexpr const char* ChangeTableFileName = "sliced.dli";

inline constexpr int ChangeSlots = 2;
// The change table in full: two slots of a register table and a colour table of 256 lines.
inline constexpr size_t ChangeTableBytes = 1024;

// Where change record `slot` of line `line` (1..256) lies in sliced.dli: its register number at
// `registerOffset`, its colour byte at `colourOffset`.
struct ChangeRecordPlace {
  int32_t registerOffset, colourOffset;
};
constexpr ChangeRecordPlace ChangeRecordOffsets(int slot, int line) {
  const int32_t registerOffset = slot * 512 + (line - 1);
  return {registerOffset, registerOffset + 256};
}

// The length of sliced.dli for a picture of `height` lines (0..257).
constexpr size_t ChangeTableLength(int height) { return height >= 2 ? static_cast<size_t>(767 + height) : 0; }

// The packed byte of two neighbouring pixels' register numbers (0..15 each).
constexpr int PackedPair(int left, int right) { return left * 16 + right; }

struct DisplayFiles {
  int width = 0;   // 2 x the bytes of a packed line (an odd last pixel is never stored)
  int height = 0;  // from the change table's length; 1 when it is empty but pixels exist
  std::vector<uint8_t> packed;             // sliced.bin
  std::array<uint8_t, 9> initial{};        // sliced.pal
  std::vector<uint8_t> changes;            // sliced.dli, zero-extended to 1024 bytes
};

// Display files built as a slicer produces them: NewDisplayFiles for a picture of width x height,
// then SetInitialRegister, SetChangeRecord and AppendPackedLine (its width's register numbers).
DisplayFiles NewDisplayFiles(int width, int height);
void SetInitialRegister(DisplayFiles& files, int registerNumber, uint8_t colourByte);
void SetChangeRecord(DisplayFiles& files, int slot, int line, uint8_t registerNumber, uint8_t colourByte);
void AppendPackedLine(DisplayFiles& files, std::span<const uint8_t> registerNumbers);

// The bytes of sliced.dli as written: the change table cut to ChangeTableLength(height).
std::vector<uint8_t> ChangeTableFileBytes(const DisplayFiles& files);

// Reads the three files of a folder; the error names the file at fault and what is wrong with
// it. What it accepts also passes CheckDisplayFiles.
Result<DisplayFiles> ReadDisplayFiles(const std::filesystem::path& folder);

// The same from the three files' bytes, already read; an error names the file by its plain name.
Result<DisplayFiles> MakeDisplayFiles(std::vector<uint8_t> packed, std::vector<uint8_t> initial,
                                      std::vector<uint8_t> changes);

// Whether `files` describe a picture the display can show: the size within the limits above,
// `packed` exactly height x width / 2 bytes, `changes` 1024 bytes, and every register number
// (in `packed` and in the records of lines 1 .. height - 1) 0..8. An error names the file that
// holds the fault.
Status CheckDisplayFiles(const DisplayFiles& files);

// Whether the border keeps sliced.pal's colour: no record of lines 1 .. height - 1 names
// BorderRegister. Expects files that pass CheckDisplayFiles.
bool BorderStaysFixed(const DisplayFiles& files);

// The colour byte (0..254, even) of every pixel as the display shows it, row by row.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> colourBytes;  // width x height
  // What the colour bytes are made of: each pixel's register number, and the colour bytes that
  // the sixteen register slots (only 0..8 are ever set) hold while each line is shown.
  std::vector<uint8_t> registerNumbers;                  // width x height
  std::vector<std::array<uint8_t, 16>> lineRegisters;    // height
};
// Expects files that pass CheckDisplayFiles; on any others it still reads nothing out of bounds,
// but the picture means nothing.
DecodedPicture DecodeDisplayFiles(const DisplayFiles& files);

}  // namespace gtia
