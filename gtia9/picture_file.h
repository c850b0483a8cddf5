// Pictures as they come from the user: PNG, JPEG, GIF (its first frame), BMP (40-, 108- and
// 124-byte headers, 24 and 32 bits, bottom-up and top-down), TGA, PNM (binary), and whatever
// else the decoder knows, read into 8-bit red, green and blue.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/rgb_picture.h"

namespace gtia9 {

using gtia::RgbPicture;

// The largest picture that is decoded, in pixels (four bytes each while it is decoded).
inline constexpr int64_t MaxPicturePixels = 400'000'000;

// Decodes a picture file held in memory. A picture with transparency is laid over black, the
// display's background. A JPEG whose Exif data says the camera was turned is turned upright.
// On failure returns nothing and says why in `error` (without the file's name).
std::optional<RgbPicture> DecodePicture(std::span<const uint8_t> file, std::string& error);

// Reads and decodes the file at `path`; `error` names the file.
std::optional<RgbPicture> ReadPicture(const std::string& path, std::string& error);

// The Exif orientation (1..8) of a JPEG file, 1 when it has none.
int JpegOrientation(std::span<const uint8_t> file);

// Turns or mirrors `picture` as Exif orientation `orientation` (2..8) asks, so it shows upright.
RgbPicture Orient(const RgbPicture& picture, int orientation);

}  // namespace gtia9
