// The format of a picture file, told from its first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pictures/pictures.h"

namespace gtia {

// Bytes enough to tell every format, a TGA's 18-byte header included.
inline constexpr size_t SniffBytes = 18;

// The format whose signature `first` starts with (PNG, JPEG, GIF, BMP, binary PNM), else TGA
// when `first` is a plausible TGA header, else nothing.
std::optional<PictureFormat> SniffFormat(std::span<const uint8_t> first);

}  // namespace gtia
