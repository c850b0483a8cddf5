#include "pictures/limits.h"

#include <algorithm>

namespace gtia {

namespace {

// What any decode holds besides the pixels: the first bytes kept for sniffing, a library's
// tables and state, the zlib window.
constexpr int64_t FixedOverhead = int64_t{2} << 20;

// A side longer than any picture taken is refused, so the estimates count it as just too long:
// what any header says then stays far inside 64 bits.
int64_t Side(int side) { return std::clamp<int64_t>(side, 0, MaxPictureSide + 1); }

}  // namespace

std::string SizeRefusal(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return "the picture has no pixels";
  if (width > MaxPictureSide || height > MaxPictureSide) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels has a side longer than " +
           std::to_string(MaxPictureSide) + " pixels";
  }
  if (width * height > MaxPicturePixels) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
           std::to_string(MaxPicturePixels / 1000000) + " megapixels";
  }
  return {};
}

int JpegShrink(const PictureHeader& header, const FitUseOf& use) {
  if (!use) return 1;
  const FitUse fit = use(header.UprightWidth(), header.UprightHeight());
  for (const int shrink : {8, 4, 2}) {
    if (fit.regionWidth / shrink >= 2.0 * fit.targetWidth && fit.regionHeight / shrink >= 2.0 * fit.targetHeight) {
      return shrink;
    }
  }
  return 1;
}

int64_t DecodeMemory(const PictureHeader& header, const FitUseOf& use) {
  const int64_t width = Side(header.width), height = Side(header.height);
  const int64_t pixels = width * height;
  const int64_t bytesPerComponent = header.bits > 8 ? 2 : 1;
  switch (header.format) {
    case PictureFormat::Png: {
      // Two scanlines as stored, one row of 8-bit red, green, blue, alpha and one of red, green,
      // blue; an interlaced picture is held whole as red, green, blue, alpha.
      const int64_t rows = width * (2 * header.components * bytesPerComponent + 4 + 3);
      return FixedOverhead + rows + (header.layered ? 4 * pixels : 0);
    }
    case PictureFormat::Jpeg: {
      const int64_t shrink = JpegShrink(header, use);
      const int64_t shrunk = ((width + shrink - 1) / shrink) * ((height + shrink - 1) / shrink);
      // A sequential JPEG keeps a band of 16 rows of coefficients and samples at full width; a
      // progressive one the coefficients of the whole picture (2 bytes each, at full size) and its
      // file, to be read again should it be cut between two scans. A
      // turned picture is held whole, twice, while it is turned.
      int64_t bytes = FixedOverhead + 16 * width * header.components * 4;
      if (header.layered) bytes += 2 * pixels * header.components + pixels;  // and the file, kept
      if (header.orientation != 1) bytes += 2 * 3 * shrunk;
      return bytes;
    }
    case PictureFormat::Gif:
      // stb keeps the frame, its background (both 4 bytes a pixel) and a byte a pixel of history.
      return FixedOverhead + 9 * pixels;
    case PictureFormat::Bmp:
    case PictureFormat::Tga:
      return FixedOverhead + 4 * pixels;
    case PictureFormat::Pnm:
      // 16-bit samples are read whole and then made 8-bit in a second picture.
      return FixedOverhead + pixels * header.components * (bytesPerComponent == 2 ? 3 : 1);
  }
  return FixedOverhead + 9 * pixels;
}

bool TooManyPixelsFor(int64_t pixels, uint64_t bytes) {
  return pixels > FreePixels && static_cast<uint64_t>(pixels) / PixelsPerByte > bytes;
}

bool TooManyBlockScansFor(int64_t blockScans, uint64_t bytes) {
  return blockScans > FreeBlockScans && static_cast<uint64_t>(blockScans) / BlockScansPerByte > bytes;
}

std::string CompressionRefusal(int64_t width, int64_t height, uint64_t bytes, bool read) {
  if (width <= 0 || height <= 0 || !TooManyPixelsFor(width * height, bytes)) return {};
  return std::to_string(width) + " x " + std::to_string(height) + " pixels " +
         (read ? "from the first " + std::to_string(bytes) + " bytes of the file"
               : "in a file of " + std::to_string(bytes) + " bytes") +
         ": compressed beyond any photograph or drawing (past " + std::to_string(FreePixels >> 20) +
         " Mi pixels, a picture needs a byte of file for every " + std::to_string(PixelsPerByte) + " pixels)";
}

std::string ScanRefusal(int scans, int64_t blockScans, uint64_t bytes) {
  return "its " + std::to_string(scans) + " scans visit " + std::to_string(blockScans) + " blocks in " +
         std::to_string(bytes) + " bytes of file: more than any photograph needs (at most " +
         std::to_string(FreeBlockScans >> 20) + " Mi blocks, or " + std::to_string(BlockScansPerByte) +
         " for every byte of the file)";
}

}  // namespace gtia
