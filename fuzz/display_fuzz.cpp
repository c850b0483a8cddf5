// Arbitrary bytes as the three display files, through the checks and the decoder.
// Input: two bytes a and b, then the bytes, cut into sliced.pal (a % 16 bytes), sliced.dli
// (b * 5 bytes, at most what is left) and sliced.bin (the rest).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/display_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t initialSize = data[0] % 16;
  size_t changesSize = size_t{data[1]} * 5;
  data += 2;
  size -= 2;
  const size_t initialTaken = std::min(initialSize, size);
  std::vector<uint8_t> initial(data, data + initialTaken);
  data += initialTaken;
  size -= initialTaken;
  changesSize = std::min(changesSize, size);
  std::vector<uint8_t> changes(data, data + changesSize);
  std::vector<uint8_t> packed(data + changesSize, data + size);
  const auto files = gtia::MakeDisplayFiles(packed, initial, changes);
  if (!files) {
    if (files.error().reason.empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  const gtia::DecodedPicture picture = gtia::DecodeDisplayFiles(*files);
  if (picture.colourBytes.size() != static_cast<size_t>(files->width) * static_cast<size_t>(files->height)) {
    __builtin_trap();
  }
  for (const uint8_t colourByte : picture.colourBytes) {
    if (colourByte % 2 != 0) __builtin_trap();
  }
  return 0;
}
