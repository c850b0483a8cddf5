// The three display files as the Atari's display program takes them, and the picture they make.
//
//   sliced.pal  9 bytes: the colour bytes of registers 0..8 for line 0
//   sliced.dli  for line L >= 1 and change slot k (0, 1): register number at k * 512 + (L - 1),
//               colour byte at k * 512 + 256 + (L - 1); 767 + H bytes for 2 <= H <= 257
//   sliced.bin  H lines of W / 2 bytes: register numbers, the left pixel in the high four bits
//
// Decoding replays what the display does: the registers start as sliced.pal, and before each
// line L >= 1 is shown, slot 0's record and then slot 1's record are applied.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace gtia {

// What the display files can describe: 2..192 pixels (an even count) by 1..257 lines, shown
// through the nine colour registers 0..8.
inline constexpr int MaxDisplayWidth = 192;
inline constexpr int MaxDisplayHeight = 257;
inline constexpr int DisplayRegisters = 9;

inline constexpr const char* PackedPixelFileName = "sliced.bin";
inline constexpr const char* InitialRegisterFileName = "sliced.pal";
inline constexpr const char* ChangeTableFileName = "sliced.dli";

struct DisplayFiles {
  int width = 0;   // 2 x the bytes of a packed line (an odd last pixel is never stored)
  int height = 0;  // from the change table's length; 1 when it is empty but pixels exist
  std::vector<uint8_t> packed;             // sliced.bin
  std::array<uint8_t, 9> initial{};        // sliced.pal
  std::vector<uint8_t> changes;            // sliced.dli, zero-extended to 1024 bytes
};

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

// The colour byte (0..254, even) of every pixel as the display shows it, row by row.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> colourBytes;  // width x height
};
// Expects files that pass CheckDisplayFiles; on any others it still reads nothing out of bounds,
// but the picture means nothing.
DecodedPicture DecodeDisplayFiles(const DisplayFiles& files);

}  // namespace gtia
