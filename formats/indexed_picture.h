// Reading the indexed picture file bc128.bin that the quantizer leaves (layout in the .cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_access.h"

namespace gtia {

inline constexpr const char* IndexedPictureName = "bc128.bin";

struct IndexedPicture {
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices, line after line
};

// Reads the header and the width * height pixel bytes of the open file; bytes past its end read
// as palette index 0. Refuses, with a line naming the file and the value, a width outside
// 0..192, a height outside 0..257 and a pixel above 127, before anything has been written.
IndexedPicture ReadIndexedPicture(OpenFile& file);

}  // namespace gtia
