/*
 * Gives tests a temporary working directory, whole-file reading and writing, generated pictures
 * and palettes, and a way to run commands. ScratchFolder changes the current directory of the
 * whole process, so relative paths used during its lifetime land in the temporary folder. File
 * helpers throw on failure, which ends a test early instead of letting it compare wrong data.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formats/bmp24.h"

namespace gtia::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gtia-test-XXXXXX").string();
  // mkdtemp replaces the X characters in this buffer with the name it created, so the path is
  // taken from the buffer afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

// Leaves the folder before deleting it. The error-code overloads keep file system failures from
// throwing out of the destructor. Nested folders must end in reverse order, as each returns to the
// directory it started in.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // Read-only files and folders made by a test must not stop the clean-up.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  // Looks at the link itself, so a symbolic link with no target still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

Bytes MakeBmp24(int width, int height, const std::function<Colour(int, int)>& pixel) {
  Bytes bytes = NewBmp24(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = pixel(x, y);
      // The position comes from Bmp24Pixel, so the rows can be filled from the top here whatever
      // their order in the file.
      uint8_t* at = Bmp24Pixel(bytes, width, height, x, y);
      at[0] = static_cast<uint8_t>(c.blue);
      at[1] = static_cast<uint8_t>(c.green);
      at[2] = static_cast<uint8_t>(c.red);
    }
  }
  return bytes;
}

RgbPicture MakePicture(int width, int height, const std::function<std::array<uint8_t, 3>(int x, int y)>& pixel) {
  RgbPicture picture{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
  size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (const uint8_t component : pixel(x, y)) picture.rgb[at++] = component;
    }
  }
  return picture;
}

Bytes MakeChart(const Palette& palette) {
  return MakeBmp24(144, 96, [&](int x, int y) {
    // Swatches are 18 x 6 pixels in 16 rows of 8. Pixel (20, 7) lies in row 1, column 1, and so
    // shows index 9.
    return palette.entries[static_cast<size_t>((y / 6) * 8 + x / 18)];
  });
}

Palette SpreadPalette() {
  Palette palette;
  // The second component encodes i % 8 and the third i / 8, so no two entries match. Index 9 gives
  // 77, 40, 20.
  for (int i = 0; i < PaletteSize; ++i) {
    // Distinct colours: hue-like rows from the index's bits, a luminance ramp across columns.
    palette.entries[static_cast<size_t>(i)] = Colour{static_cast<int16_t>((i * 37) % 256),
                                                     static_cast<int16_t>((i % 8) * 32 + 8),
                                                     static_cast<int16_t>((i / 8) * 16 + 4)};
  }
  return palette;
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  // Follows the shell's custom for a death by signal: signal 9 gives 137. A result of -1 means
  // that the command could not be started or waited for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::filesystem::path BuiltProgram(const std::string& name) {
  return std::filesystem::path(GTIA_BUILD_DIR) / name;
}

std::filesystem::path DataFolder() { return std::filesystem::path(GTIA_DATA_DIR); }

}  // namespace gtia::testing
