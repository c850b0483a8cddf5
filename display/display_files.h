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
#include <optional>
#include <string>
#include <vector>

namespace gtia {

struct DisplayFiles {
  int width = 0;   // 2 x the bytes of a packed line (an odd last pixel is never stored)
  int height = 0;  // from the change table's length; 1 when it is empty but pixels exist
  std::vector<uint8_t> packed;             // sliced.bin
  std::array<uint8_t, 9> initial{};        // sliced.pal
  std::vector<uint8_t> changes;            // sliced.dli, zero-extended to 1024 bytes
};

// Reads the three files of a folder; on failure returns nothing and says why in `error`
// (which file, and what is wrong with it).
std::optional<DisplayFiles> ReadDisplayFiles(const std::filesystem::path& folder, std::string& error);

// The colour byte (0..254, even) of every pixel as the display shows it, row by row.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> colourBytes;  // width x height
};
DecodedPicture DecodeDisplayFiles(const DisplayFiles& files);

}  // namespace gtia
