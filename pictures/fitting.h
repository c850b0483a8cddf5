// Fitting a picture to the display: its size in display pixels, which are wider than tall.
//
// A display pixel is `pixelAspect` times as wide as it is tall, so the display of W x H pixels
// has the shape of W x pixelAspect by H square pixels, and a photograph keeps its proportions
// when it is resampled to that shape:
//   crop     the largest centred part of the picture with the display's shape fills the display;
//   pad      the whole picture, as large as it fits, centred on black;
//   stretch  the whole picture to the whole display, proportions ignored.
// A picture that already has the display's size is taken pixel for pixel, whatever the fit:
// it was made for the display's pixels.
//
// Resampling works in linear light (the picture's sRGB values are converted, filtered and
// converted back), with the Mitchell filter along a side that shrinks and Catmull-Rom along one
// that grows, over exactly the part of the picture that the fit keeps (its edges fall between
// pixels as they may), the picture's edge pixels repeated beyond it. It is separable: each row
// is resampled across as it arrives and added into the display lines it reaches, so a picture
// is fitted while it is decoded and never held whole: the fit holds the display's sums, one
// row's weights and one row of the picture in linear light.
#pragma once

#include <cstdint>
#include <vector>

#include "common/rgb_picture.h"
#include "pictures/pictures.h"

namespace gtia {


enum class Fit { Crop, Pad, Stretch };

// A display pixel is 4 high-resolution pixels of 7.16 MHz wide on a line of an NTSC field,
// against 12.27 MHz square pixels of a 480-line picture: 4 x 12.27 / 7.16 / 2.
inline constexpr double NtscPixelAspect = 3.43;
// The same on PAL: 4 x 14.75 / 7.09 / 2.
inline constexpr double PalPixelAspect = 4.16;

// The pixel shapes a fit takes.
inline constexpr double MinPixelAspect = 0.25, MaxPixelAspect = 16;

struct FitRequest {
  int width = 80, height = 192;
  Fit fit = Fit::Crop;
  double pixelAspect = NtscPixelAspect;
};

// What the fit of `request` uses of a picture of width x height, for a decoder that can shrink
// while it decodes; and the same as a function of the picture's size.
FitUse FitUseOfSize(int width, int height, const FitRequest& request);
FitUseOf FitUseFor(const FitRequest& request);

// The bytes the fit holds for a picture of width x height (besides the fitted picture).
int64_t FitMemory(int width, int height, const FitRequest& request);

// A fit fed row by row: give Sink() to a decoder, then take the fitted picture from Finish().
// The sink refers to this object, which must outlive it.
class FitStream {
 public:
  explicit FitStream(const FitRequest& request) : request_(request) {}
  // Before the rows come: they are of a picture of width x height (upright) that its decoder
  // shrank to eighths/8 (a JPEG, in the DCT domain). Its rows are then side x eighths / 8
  // rounded up long, the last pixel only partly the picture's, and the fit places the picture
  // by that exact extent, so that it covers the display as the full-size picture would.
  void ShrunkFrom(int width, int height, int eighths);
  RowSink Sink();
  // The fitted picture of request.width x request.height, once every row has been given.
  RgbPicture Finish();

  // One side's resampling: where each target pixel's filter lies on the source.
  struct Axis {
    int sourceSize = 0, targetSize = 0;
    double start = 0;      // where the kept part of the source begins, in its pixels
    double scale = 1;      // target pixels per source pixel
    double radius = 2;     // of the filter, in source pixels
    bool shrinking = false;
    double Centre(int target) const { return start + (target + 0.5) / scale; }
    double Weight(double distance) const;  // unnormalised, at `distance` source pixels
  };

 private:
  Status Begin(int width, int height);
  void Row(const uint8_t* rgb);

  FitRequest request_;
  RgbPicture fitted_;
  bool exact_ = false;  // the source has the display's size: rows are copied
  int sourceWidth_ = 0, sourceHeight_ = 0, row_ = 0;
  double extentWidth_ = 0, extentHeight_ = 0;  // of a shrunk picture, in its pixels; else 0
  int x0_ = 0, y0_ = 0;  // where the resampled rectangle lies on the display
  Axis across_, down_;
  // Across: for each target column, the first source column and its weights (edges merged).
  std::vector<int> firstColumn_, columnCount_;
  std::vector<size_t> weightAt_;
  std::vector<float> columnWeights_;
  int lowColumn_ = 0, highColumn_ = 0;  // the source columns any weight reaches
  // Down: per target line, 1 over the sum of its weights, and the weight of the source's first
  // and last rows repeated beyond the edges.
  std::vector<double> lineNorm_, weightAbove_, weightBelow_;
  std::vector<float> linear_;     // one source row in linear light
  std::vector<double> acrossRow_;  // one source row resampled across
  std::vector<double> sums_;      // the display's sums, target line by line
};

// Fits a whole picture. `source` must not be empty.
RgbPicture FitPicture(const RgbPicture& source, const FitRequest& request);

}  // namespace gtia
