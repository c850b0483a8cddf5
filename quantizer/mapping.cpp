/*
 * Turns an RGB picture into one palette index per pixel. MapToPalette sizes the index vector and
 * hands it to the mapper for the dither mode, which fills it through the shared
 * NearestColourCache. MapOrdered and MapFloyd alter each colour before the search; MapFloyd also
 * reads the chosen entry back from the palette, so cache and palette have to describe the same
 * colours.
 */
#include "quantizer/mapping.h"

#include <algorithm>
#include <array>

namespace gtia {

namespace {

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// The cache takes blue first, so the channels are swapped here. Dithered values can leave the byte
// range: red 250 plus 15 is looked up as 255 instead of wrapping to 9.
int Nearest(NearestColourCache& nearest, int red, int green, int blue) {
  return nearest.Nearest(Clamp(blue), Clamp(green), Clamp(red));
}

void MapPlain(const RgbPicture& picture, NearestColourCache& nearest, std::vector<uint8_t>& indices) {
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint8_t* p = picture.rgb.data() + 3 * i;
    indices[i] = static_cast<uint8_t>(nearest.Nearest(p[2], p[1], p[0]));
  }
}

void MapOrdered(const RgbPicture& picture, NearestColourCache& nearest, std::vector<uint8_t>& indices) {
  static constexpr std::array<std::array<int, 8>, 8> Bayer = {{{0, 32, 8, 40, 2, 34, 10, 42},
                                                                {48, 16, 56, 24, 50, 18, 58, 26},
                                                                {12, 44, 4, 36, 14, 46, 6, 38},
                                                                {60, 28, 52, 20, 62, 30, 54, 22},
                                                                {3, 35, 11, 43, 1, 33, 9, 41},
                                                                {51, 19, 59, 27, 49, 17, 57, 25},
                                                                {15, 47, 7, 39, 13, 45, 5, 37},
                                                                {63, 31, 55, 23, 61, 29, 53, 21}}};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // -16 .. +15: half the 32 of 255 between neighbouring luminances, either way.
      const int offset = Bayer[static_cast<size_t>(y % 8)][static_cast<size_t>(x % 8)] / 2 - 16;
      const uint8_t* p = picture.Pixel(x, y);
      // All three channels get the same offset, which shifts brightness and not hue, except where
      // the clamp cuts in.
      indices[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(Nearest(nearest, p[0] + offset, p[1] + offset, p[2] + offset));
    }
  }
}

void MapFloyd(const RgbPicture& picture, const Palette& palette, NearestColourCache& nearest,
              std::vector<uint8_t>& indices) {
  // Errors in sixteenths, for this line and the next, with a pixel of margin on either side.
  const size_t width = static_cast<size_t>(picture.width);
  // Pixel x sits in slot x + 1, so shares pushed past either end of the line land in slots 0 and
  // width + 1, which no pixel reads.
  std::vector<int> thisLine(3 * (width + 2), 0), nextLine(3 * (width + 2), 0);
  for (int y = 0; y < picture.height; ++y) {
    // After the swap this buffer still holds the finished line's errors, and shares are added to
    // it, so it has to start at zero.
    std::fill(nextLine.begin(), nextLine.end(), 0);
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* p = picture.Pixel(static_cast<int>(x), y);
      int* error = thisLine.data() + 3 * (x + 1);
      std::array<int, 3> wanted{};
      // Adding 8 rounds the sixteenths: an error of 10 passed to the right arrives as 70, and 78 /
      // 16 adds 4.
      for (size_t c = 0; c < 3; ++c) wanted[c] = std::clamp(p[c] + (error[c] + 8) / 16, 0, 255);
      const int index = Nearest(nearest, wanted[0], wanted[1], wanted[2]);
      indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
      const Colour& got = palette.entries[static_cast<size_t>(index)];
      const std::array<int, 3> shown = {got.red, got.green, got.blue};
      for (size_t c = 0; c < 3; ++c) {
        // Measured from the clamped value, so whatever the clamp cut off is not carried on to the
        // neighbours.
        const int e = wanted[c] - shown[c];
        error[3 + c] += 7 * e;
        nextLine[3 * x + c] += 3 * e;
        nextLine[3 * (x + 1) + c] += 5 * e;
        nextLine[3 * (x + 2) + c] += e;
      }
    }
    std::swap(thisLine, nextLine);
  }
}

}  // namespace

std::vector<uint8_t> MapToPalette(const RgbPicture& picture, const Palette& palette,
                                  NearestColourCache& nearest, Dither dither) {
  std::vector<uint8_t> indices(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  switch (dither) {
    case Dither::Default:
    case Dither::None: MapPlain(picture, nearest, indices); break;
    case Dither::Ordered: MapOrdered(picture, nearest, indices); break;
    case Dither::Diffuse: MapFloyd(picture, palette, nearest, indices); break;
  }
  return indices;
}

}  // namespace gtia
