/*
 * Checks a palette file by its length alone, then picks the register colours from its bytes.
 */
#include "colour/palette_file.h"

#include <algorithm>

#include "common/files.h"

namespace gtia {

Result<PaletteFile> ReadPaletteFile(const std::string& path) {
  auto bytes = ReadWholeFile(path, 1 << 20);
  if (!bytes) return bytes.error();
  if (bytes->size() != PaletteFileSize && bytes->size() != PaletteFileSize + 4) {
    return Fail(path, std::to_string(bytes->size()) + " bytes; a palette file holds 768 (red, green, blue of 256 colours)");
  }
  PaletteFile file{};
  // Drops the 4-byte trailer, if there is one.
  std::copy_n(bytes->begin(), PaletteFileSize, file.begin());
  return file;
}

Palette PaletteOfFile(const PaletteFile& file) {
  Palette palette;
  for (size_t i = 0; i < PaletteSize; ++i) {
    const size_t entry = 2 * i;
    // Red comes first in the file: index 5 is entry 10, bytes 30..32, with blue at 32.
    palette.entries[i] = Colour{file[3 * entry + 2], file[3 * entry + 1], file[3 * entry]};
  }
  return palette;
}

}  // namespace gtia
