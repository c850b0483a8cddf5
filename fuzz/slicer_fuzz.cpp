// Arbitrary bytes as the palette chart and the indexed picture, through the whole slicer with
// the screen in memory and the key wait at the end of /dev/null.
// Input: one byte n (taken modulo 129), n palette samples of blue, green, red that are placed
// at their chart offsets (so a short input still sets colours, and a chart that ends early is
// tried too), then bc128.bin.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "colour/chart.h"
#include "morrit/driver.h"

namespace {

int keyInput = -1;

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string folder = "/tmp/slicer-fuzz-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) std::abort();
  keyInput = ::open("/dev/null", O_RDONLY);
  if (keyInput < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t samples = std::min<size_t>(data[0] % 129, (size - 1) / 3);
  std::vector<uint8_t> chart;
  for (size_t i = 0; i < samples; ++i) {
    // Samples in reading order: the chart's bottom row (entries 120..127) first.
    const int index = (15 - static_cast<int>(i / 8)) * 8 + static_cast<int>(i % 8);
    const auto at = static_cast<size_t>(gtia::ChartSampleOffset(index));
    if (chart.size() < at + 3) chart.resize(at + 3);
    std::copy_n(data + 1 + 3 * i, 3, chart.begin() + static_cast<long>(at));
  }
  const size_t pictureStart = 1 + 3 * samples;
  WriteFile("colors3.bmp", chart.data(), chart.size());
  WriteFile("bc128.bin", data + pictureStart, size - pictureStart);
  for (const char* output : {"sliced.bin", "sliced.pal", "sliced.dli"}) ::unlink(output);

  std::string console;
  gtia::ProgramOptions options;
  options.moduleName = "MORRIT";
  options.consoleWidth = 40;
  options.consoleSink = [&](std::string_view text) { console.append(text); };
  options.keyInput = keyInput;
  gtia::Program program(options);
  gtia::PreviewDisplay display;
  const int status = gtia::RunSlicer(program, display);
  if (status != 0 && status != 1) std::abort();
  return 0;
}
