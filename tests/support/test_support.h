// Fixture builders shared by the tests of every subsystem.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "colour/palette.h"
#include "common/rgb_picture.h"

namespace gtia::testing {

using Bytes = std::vector<uint8_t>;

// A fresh folder that is the current directory while the object lives.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path);

// A 24-bit bottom-up BMP with the 54-byte header; `pixel(x, y)` gives blue, green, red of image
// column x, image row y counted from the top.
Bytes MakeBmp24(int width, int height, const std::function<Colour(int x, int y)>& pixel);

// A picture of 8-bit red, green, blue; `pixel(x, y)` gives the colour of column x, row y.
RgbPicture MakePicture(int width, int height, const std::function<std::array<uint8_t, 3>(int x, int y)>& pixel);

// A 144 x 96 chart whose swatch of palette index i is filled with palette.entries[i].
Bytes MakeChart(const Palette& palette);
// A palette of 128 distinct colours spread over the cube, and the chart of it.
Palette SpreadPalette();

// Runs a shell command, returning its exit status.
int RunCommand(const std::string& command);

// Paths of the built programs and the repository's data folder.
std::filesystem::path BuiltProgram(const std::string& name);
std::filesystem::path DataFolder();

}  // namespace gtia::testing
