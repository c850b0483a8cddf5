// The decoders behind pictures.h, one file each: jpeg_decoder.cpp (libjpeg-turbo),
// png_decoder.cpp (libspng) and stb_decoder.cpp (stb_image: GIF, BMP, TGA, PNM). Each reads its
// header, checks it against limits.h before it allocates for the pixels, and gives the rows to
// a sink. Their errors name no file: pictures.cpp adds the file's name.
#pragma once

#include <cstdint>
#include <string>

#include "pictures/byte_source.h"
#include "pictures/pictures.h"

namespace gtia {

Result<PictureHeader> JpegHeader(ByteSource& source);
Result<std::string> DecodeJpeg(ByteSource& source, const FitUseOf& use, const RowSink& sink);

Result<PictureHeader> PngHeader(ByteSource& source);
Result<std::string> DecodePng(ByteSource& source, const RowSink& sink);

Result<PictureHeader> StbHeader(ByteSource& source, PictureFormat format);
Result<std::string> DecodeWithStb(ByteSource& source, PictureFormat format, const RowSink& sink);

// Red, green, blue of `width` pixels of red, green, blue, alpha, laid over black.
void LayOverBlack(const uint8_t* rgba, int64_t width, uint8_t* rgb);

// The most that any picture of `header` can take of its file: reading stops there, so that a
// file that never ends is given up.
uint64_t LongestFile(const PictureHeader& header);

}  // namespace gtia
