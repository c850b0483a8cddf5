// Arbitrary bytes as the palette chart and the source picture, through the whole quantizer.
// Input: two bytes of chart length (low byte first), the chart, then the source picture.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "quantizer/quantizer.h"

namespace {

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

uint32_t Field(const uint8_t* data, size_t size, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{at + i < size ? data[at + i] : uint8_t{0}} << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string folder = "/tmp/quantizer-fuzz-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr || ::chdir(folder.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chartSize = std::min<size_t>(size - 2, size_t{data[0]} | (size_t{data[1]} << 8));
  const uint8_t* source = data + 2 + chartSize;
  const size_t sourceSize = size - 2 - chartSize;
  // Huge declared sizes are converted as black pixels past the end: correct, but gigabytes of
  // output teach the fuzzer nothing.
  const uint64_t width = Field(source, sourceSize, 18) & 0xFFFF, height = Field(source, sourceSize, 22) & 0xFFFF;
  if (width * height > 1u << 16) return 0;
  WriteFile("colors3.bmp", data + 2, chartSize);
  WriteFile("pic.bmp", source, sourceSize);
  std::string console;
  gtia::ProgramOptions options;
  options.moduleName = "TALVENOR";
  options.consoleSink = [&](std::string_view text) { console.append(text); };
  gtia::Program program(options);
  const int status = gtia::RunQuantizer(program, "pic.bmp");
  if (status != 0 && status != 1) std::abort();
  return 0;
}
