// The native half of bench/web_bench.sh: the page's own entry points (web/gtia9_web.cpp),
// compiled natively against the same conversion library, timed on one picture.
//
//   web_bench_native PICTURE RGB_OUT ROUNDS
//
// Writes the decoded picture to RGB_OUT (its width and height as two 32-bit little-endian
// numbers, then red, green, blue of every pixel), so that the WebAssembly half converts the very
// same pixels, and prints one line per setting: "eye default 80x192: median 71.3 ms".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "pictures/pictures.h"

extern "C" {
uint8_t* gtia_web_picture(int width, int height);
const char* gtia_web_convert(int machine, int width, int height, int fit, int slicer, int dither, int border,
                             int levels, double brightness, double contrast, double gamma, double saturation);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_bench_native PICTURE RGB_OUT ROUNDS\n");
    return 2;
  }
  const auto picture = gtia::ReadPicture(argv[1]);
  if (!picture) {
    std::fprintf(stderr, "web_bench_native: %s\n", picture.error().Message().c_str());
    return 1;
  }
  const gtia::RgbPicture& p = picture->picture;
  std::ofstream out(argv[2], std::ios::binary);
  const uint32_t size[2] = {static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height)};
  out.write(reinterpret_cast<const char*>(size), sizeof size);
  out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
  const int rounds = std::max(1, std::atoi(argv[3]));

  // The same table as bench/web_bench.js: slicer 0 eye, 1 morrit; dither 0 default.
  struct Setting {
    const char* name;
    int slicer, dither;
  };
  for (const Setting& setting : {Setting{"eye default", 0, 0}, Setting{"morrit default", 1, 0}}) {
    std::vector<double> ms;
    for (int round = 0; round <= rounds; ++round) {
      std::memcpy(gtia_web_picture(p.width, p.height), p.rgb.data(), p.rgb.size());
      const auto start = std::chrono::steady_clock::now();
      const char* result = gtia_web_convert(0, 80, 192, 0, setting.slicer, setting.dither, 0, 0, 0, 0, 1, 100);
      const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (std::strncmp(result, "{\"error\"", 8) == 0) {
        std::fprintf(stderr, "web_bench_native: %s\n", result);
        return 1;
      }
      if (round > 0) ms.push_back(took);  // the first round builds the nearest-colour cache
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s 80x192: median %.1f ms\n", setting.name, ms[ms.size() / 2]);
  }
  return 0;
}
