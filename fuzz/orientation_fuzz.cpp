// Arbitrary bytes as a JPEG's segments: the Exif orientation search must stay within the file
// and give 1..8, and the turn must keep every pixel.
#include <cstdint>
#include <span>
#include <vector>

#include "pictures/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int orientation = gtia::JpegOrientation(std::span<const uint8_t>(data, size));
  if (orientation < 1 || orientation > 8) __builtin_trap();
  gtia::RgbPicture picture{3, 2, std::vector<uint8_t>(18)};
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = static_cast<uint8_t>(i);
  const gtia::RgbPicture turned = gtia::Orient(picture, orientation);
  if (turned.width * turned.height != 6 || turned.rgb.size() != 18) __builtin_trap();
  return 0;
}
