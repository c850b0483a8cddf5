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

int JpegScale(const PictureHeader& header, const FitUseOf& use) {
  return use ? JpegScaleFor(use(header.UprightWidth(), header.UprightHeight())) : 8;
}

// The margin was measured with bench/gtia9_fit_compare --scales: the fitted picture of each
// scale against that of the full-size decode, as mean squared error per colour component on
// the 0..255 scale, for 80 x 192 crop, pad and stretch, 96 x 239, 192 x 240, 192 x 257,
// 160 x 96 and 40 x 100, NTSC and PAL pixels. A shrunk decode loses the detail finer than its
// pixels, which the DCT averages as stored, not in linear light as the fit does, so the error
// depends on the picture more than on the margin. The worst seen:
//                                              1.75   twice, by 1/2, 1/4 or 1/8 (the rule before,
//                                                     placed exactly: FitStream::ShrunkFrom)
//   camera photographs, 12 to 20 megapixels    0.66   0.47
//   the tuning pictures enlarged to 12 MP      1.40   1.21
//   the same with a little noise               4.05   3.91  (the darkest, 80 x 192 at 1/8)
//   the same at 2000 x 1500                    5.11   1.30  (40 x 100)
//   the same at their own size, about 1 MP     7.57   4.12  (40 x 100, or padded)
// 1.75 decodes a 12-megapixel photograph at 1/8 for the default 80 x 192 NTSC display (the
// region then holds 1.82 times its lines; twice would take 2/8), and keeps every picture of
// about 1 megapixel within 2 at 80 x 192 crop (1.5 would not).
int JpegScaleFor(const FitUse& fit) {
  for (int eighths = 1; eighths < 8; ++eighths) {
    if (fit.regionWidth * eighths >= 8 * JpegScaleMargin * fit.targetWidth &&
        fit.regionHeight * eighths >= 8 * JpegScaleMargin * fit.targetHeight) {
      return eighths;
    }
  }
  return 8;
}

int JpegScaledSide(int size, int eighths) {
  return static_cast<int>((int64_t{size} * eighths + 7) / 8);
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
      const int eighths = JpegScale(header, use);
      const int64_t shrunk = int64_t{JpegScaledSide(static_cast<int>(width), eighths)} *
                             JpegScaledSide(static_cast<int>(height), eighths);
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
