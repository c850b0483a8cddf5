// Writes a 192 x 257 bc128.bin for the slicer benchmark:
//   slicer_make_picture noise OUT   every pixel a random palette index (about 100 colours a line)
//   slicer_make_picture flat OUT    every line a single colour
//   slicer_make_picture empty OUT   192 x 0: no line at all
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "noise" && kind != "flat" && kind != "empty") {
    std::fprintf(stderr, "usage: slicer_make_picture noise|flat|empty OUT\n");
    return 2;
  }
  const bool noise = kind == "noise";
  constexpr int width = 192;
  const int height = kind == "empty" ? 0 : 257;
  std::vector<uint8_t> bytes = {width & 0xFF, width >> 8, static_cast<uint8_t>(height & 0xFF),
                               static_cast<uint8_t>(height >> 8)};
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> index(0, 127);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bytes.push_back(static_cast<uint8_t>(noise ? index(random) : y % 128));
    }
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
