// Pictures as they come from the user, read into 8-bit red, green and blue:
//   PNG   every colour type and depth, interlaced or not (libspng);
//   JPEG  baseline and progressive, grey, colour and CMYK, turned upright by its Exif
//         orientation (libjpeg-turbo);
//   GIF   its first frame; BMP with OS/2's 12-byte header and 40-, 108- and 124-byte ones, 24
//         and 32 bits, bottom-up and top-down (and the palette depths); TGA; binary PNM (P5,
//         P6) (stb_image). A colour index past its table is black.
// The decoder is chosen from the file's first bytes, never its name; TGA, which has no
// signature, is recognised by a plausible header when nothing else matches.
//
// A picture with transparency is laid over black, the display's background. A file is read
// once, and only as far as its picture needs, so a device that never ends is refused after its
// first bytes, or its header's limit. A header is checked (size, pixel count, bytes the file can
// hold, the work the file can justify: limits.h) before anything is allocated for its pixels.
//
// A damaged or truncated file is refused, with one exception: where the format keeps a usable
// picture in the part that was read (an interlaced PNG whose first passes are complete, a
// progressive JPEG whose first scans are), the picture is given with a warning that says how
// much of it is missing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/result.h"
#include "common/rgb_picture.h"

namespace gtia {

enum class PictureFormat { Png, Jpeg, Gif, Bmp, Tga, Pnm };

// "PNG", "JPEG", ...
const char* FormatName(PictureFormat format);

// What a picture's header says, before any pixel is decoded.
struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  int width = 0, height = 0;  // as stored, before the Exif turn
  int orientation = 1;        // Exif orientation 1..8 (JPEG only)
  bool layered = false;       // interlaced PNG, progressive JPEG: held whole while decoded
  int components = 3;         // components stored per pixel, alpha included
  int bits = 8;               // per component as stored (PNG and PNM may hold 16)

  // The size once upright: orientations 5..8 exchange width and height.
  int UprightWidth() const { return orientation >= 5 ? height : width; }
  int UprightHeight() const { return orientation >= 5 ? width : height; }
};

// What the fit that follows will use of a picture of a given upright size: the part of it that
// is resampled (in its pixels) and the size that part becomes. A decoder that can shrink while
// it decodes (JPEG, by eighths in the DCT domain) shrinks only as far as still leaves enough of
// the target's pixels in both directions (JpegScale, pictures/limits.h).
struct FitUse {
  double regionWidth = 0, regionHeight = 0;
  int targetWidth = 0, targetHeight = 0;
};
using FitUseOf = std::function<FitUse(int uprightWidth, int uprightHeight)>;

// Where a decoder puts the picture, upright: told its size once (after any shrinking), then
// given every row of red, green, blue, top first. `begin` may refuse; decoding then stops with
// its error.
struct RowSink {
  std::function<Status(int width, int height)> begin;
  std::function<void(const uint8_t* rgb)> row;
};

struct LoadedPicture {
  RgbPicture picture;
  std::string warning;  // empty, or how much of a partial picture is missing
};

// The header of the picture file at `path`, from its first bytes. Errors name `path`.
Result<PictureHeader> ReadPictureHeader(const std::string& path);

// Decodes the picture file at `path` into `sink`. Returns the warning for a partial picture
// (empty when the picture is whole). Errors name `path`; nothing is given to the sink's `row`
// when the header is refused.
Result<std::string> ReadPictureRows(const std::string& path, const FitUseOf& use, const RowSink& sink);

// Reads and decodes the whole picture at `path`. Errors name `path`.
Result<LoadedPicture> ReadPicture(const std::string& path, const FitUseOf& use = {});

// Decodes a picture file held in memory (errors name no file).
Result<LoadedPicture> DecodePicture(std::span<const uint8_t> file, const FitUseOf& use = {});
Result<std::string> DecodePictureRows(std::span<const uint8_t> file, const FitUseOf& use, const RowSink& sink);
Result<PictureHeader> DecodePictureHeader(std::span<const uint8_t> file);

}  // namespace gtia
