#include "pictures/fitting.h"

#include "colour/linear_light.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace gtia {

namespace {

// A part of the source, in fractions of its width and height, resampled into a rectangle of
// the output.
struct Placement {
  double s0 = 0, t0 = 0, s1 = 1, t1 = 1;  // source region
  int x = 0, y = 0, width = 0, height = 0;  // target rectangle
};

Placement Place(double sourceWidth, double sourceHeight, const FitRequest& request) {
  Placement place;
  place.width = request.width;
  place.height = request.height;
  if (request.fit == Fit::Stretch) return place;
  // Shapes as width / height in square pixels.
  const double displayShape = request.width * request.pixelAspect / request.height;
  const double sourceShape = sourceWidth / sourceHeight;
  if (request.fit == Fit::Crop) {
    if (sourceShape > displayShape) {
      const double kept = displayShape / sourceShape;  // of the width
      place.s0 = (1 - kept) / 2;
      place.s1 = place.s0 + kept;
    } else {
      const double kept = sourceShape / displayShape;  // of the height
      place.t0 = (1 - kept) / 2;
      place.t1 = place.t0 + kept;
    }
    return place;
  }
  if (sourceShape > displayShape) {
    place.height = std::clamp(static_cast<int>(std::lround(request.height * displayShape / sourceShape)), 1,
                              request.height);
    place.y = (request.height - place.height) / 2;
  } else {
    place.width = std::clamp(static_cast<int>(std::lround(request.width * sourceShape / displayShape)), 1,
                             request.width);
    place.x = (request.width - place.width) / 2;
  }
  return place;
}

// Mitchell-Netravali with B = C = 1/3, and Catmull-Rom (B = 0, C = 1/2); both reach 2 pixels.
double Mitchell(double x) {
  x = std::fabs(x);
  if (x < 1) return (16 + x * x * (21 * x - 36)) / 18;
  if (x < 2) return (32 + x * (-60 + x * (36 - 7 * x))) / 18;
  return 0;
}

double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1 - x * x * (2.5 - 1.5 * x);
  if (x < 2) return 2 - x * (4 + x * (0.5 * x - 2.5));
  return 0;
}

constexpr double FilterRadius = 2;

// `extent`: how many of the source's `sourceSize` pixels the picture covers (fewer than all
// when a decoder shrank it and the last pixel is only partly the picture's).
FitStream::Axis MakeAxis(int sourceSize, double extent, int targetSize, double from, double to) {
  FitStream::Axis axis;
  axis.sourceSize = sourceSize;
  axis.targetSize = targetSize;
  axis.start = from * extent;
  axis.scale = targetSize / ((to - from) * extent);
  axis.shrinking = axis.scale < 1;
  axis.radius = axis.shrinking ? FilterRadius / axis.scale : FilterRadius;
  return axis;
}

// The virtual source pixels (beyond the edges included) whose centres lie within the filter of
// target pixel `target`.
std::array<int64_t, 2> Window(const FitStream::Axis& axis, int target) {
  const double centre = axis.Centre(target);
  return {static_cast<int64_t>(std::floor(centre - axis.radius - 0.5)),
          static_cast<int64_t>(std::ceil(centre + axis.radius - 0.5))};
}

}  // namespace

double FitStream::Axis::Weight(double distance) const {
  return shrinking ? Mitchell(distance * scale) : CatmullRom(distance);
}

FitUse FitUseOfSize(int width, int height, const FitRequest& request) {
  const Placement place = Place(width, height, request);
  return FitUse{(place.s1 - place.s0) * width, (place.t1 - place.t0) * height, place.width, place.height};
}

FitUseOf FitUseFor(const FitRequest& request) {
  return [request](int width, int height) { return FitUseOfSize(width, height, request); };
}

int64_t FitMemory(int width, int height, const FitRequest& request) {
  const FitUse use = FitUseOfSize(width, height, request);
  // The weights across: a float for every source column a target column's filter reaches
  // (four of them, or as many as the filter is wide when it grows), and the row in linear light
  // and in doubles; the sums are the display's, as doubles.
  const double taps = std::max(2 * FilterRadius * use.regionWidth, 2 * FilterRadius * use.targetWidth) + width;
  return static_cast<int64_t>(4 * taps + 12.0 * width) + 3 * 8 * int64_t{request.width} * request.height +
         (int64_t{64} << 10);
}

void FitStream::ShrunkFrom(int width, int height, int eighths) {
  extentWidth_ = width * (eighths / 8.0);
  extentHeight_ = height * (eighths / 8.0);
}

Status FitStream::Begin(int width, int height) {
  if (width <= 0 || height <= 0) return Fail("the picture has no pixels");
  // A shrunk picture's extent lies within its last pixel; anything else is not that picture.
  const bool shrunk = extentWidth_ > width - 1 && extentWidth_ <= width && extentHeight_ > height - 1 &&
                      extentHeight_ <= height;
  const double extentWidth = shrunk ? extentWidth_ : width, extentHeight = shrunk ? extentHeight_ : height;
  sourceWidth_ = width;
  sourceHeight_ = height;
  row_ = 0;
  fitted_.width = request_.width;
  fitted_.height = request_.height;
  try {
    fitted_.rgb.assign(3 * static_cast<size_t>(request_.width) * static_cast<size_t>(request_.height), 0);
    exact_ = !shrunk && width == request_.width && height == request_.height;
    if (exact_) return Success();

    const Placement place = Place(extentWidth, extentHeight, request_);
    x0_ = place.x;
    y0_ = place.y;
    across_ = MakeAxis(width, extentWidth, place.width, place.s0, place.s1);
    down_ = MakeAxis(height, extentHeight, place.height, place.t0, place.t1);

    // Across: each target column's weights, the virtual columns beyond the edges merged into
    // the edge columns they repeat, normalised to a sum of 1.
    firstColumn_.assign(static_cast<size_t>(place.width), 0);
    columnCount_.assign(static_cast<size_t>(place.width), 0);
    weightAt_.assign(static_cast<size_t>(place.width), 0);
    columnWeights_.clear();
    lowColumn_ = width - 1;
    highColumn_ = 0;
    std::vector<double> weights;
    for (int x = 0; x < place.width; ++x) {
      const auto [from, to] = Window(across_, x);
      const int first = static_cast<int>(std::clamp<int64_t>(from, 0, width - 1));
      const int last = static_cast<int>(std::clamp<int64_t>(to, 0, width - 1));
      weights.assign(static_cast<size_t>(last - first + 1), 0.0);
      double total = 0;
      const double centre = across_.Centre(x);
      for (int64_t v = from; v <= to; ++v) {
        const double w = across_.Weight(static_cast<double>(v) + 0.5 - centre);
        weights[static_cast<size_t>(std::clamp<int64_t>(v, 0, width - 1) - first)] += w;
        total += w;
      }
      if (std::fabs(total) < 1e-12) {  // cannot happen with these filters; kept safe all the same
        weights.assign(weights.size(), 0.0);
        weights[0] = total = 1;
      }
      const auto column = static_cast<size_t>(x);
      firstColumn_[column] = first;
      columnCount_[column] = last - first + 1;
      weightAt_[column] = columnWeights_.size();
      for (const double w : weights) columnWeights_.push_back(static_cast<float>(w / total));
      lowColumn_ = std::min(lowColumn_, first);
      highColumn_ = std::max(highColumn_, last);
    }

    // Down: the norm of each target line, and what its filter gives to the rows beyond the
    // edges, which repeat the first and the last row.
    const auto lines = static_cast<size_t>(place.height);
    lineNorm_.assign(lines, 0.0);
    weightAbove_.assign(lines, 0.0);
    weightBelow_.assign(lines, 0.0);
    for (int y = 0; y < place.height; ++y) {
      const auto [from, to] = Window(down_, y);
      const double centre = down_.Centre(y);
      double total = 0, above = 0, below = 0;
      for (int64_t v = from; v <= to; ++v) {
        const double w = down_.Weight(static_cast<double>(v) + 0.5 - centre);
        total += w;
        if (v < 0) above += w;
        if (v >= height) below += w;
      }
      if (std::fabs(total) < 1e-12) total = 1;
      const auto line = static_cast<size_t>(y);
      lineNorm_[line] = 1 / total;
      weightAbove_[line] = above / total;
      weightBelow_[line] = below / total;
    }
    linear_.assign(3 * static_cast<size_t>(width), 0.0F);
    acrossRow_.assign(3 * static_cast<size_t>(place.width), 0.0);
    sums_.assign(3 * static_cast<size_t>(place.width) * lines, 0.0);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory for the fit of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels");
  }
  return Success();
}

void FitStream::Row(const uint8_t* rgb) {
  const int r = row_++;
  if (r >= sourceHeight_) return;
  if (exact_) {
    std::memcpy(fitted_.rgb.data() + 3 * static_cast<size_t>(r) * static_cast<size_t>(sourceWidth_), rgb,
                3 * static_cast<size_t>(sourceWidth_));
    return;
  }
  // The target lines whose filter reaches this row: those whose window holds it, and for the
  // first and last rows those that reach beyond the edge.
  const double centreOfRow = r + 0.5;
  const int lines = down_.targetSize;
  int firstLine = static_cast<int>(std::clamp(std::floor((centreOfRow - down_.radius - down_.start) * down_.scale - 0.5) - 1,
                                              0.0, static_cast<double>(lines)));
  int lastLine = static_cast<int>(std::clamp(std::ceil((centreOfRow + down_.radius - down_.start) * down_.scale - 0.5) + 1,
                                             -1.0, static_cast<double>(lines - 1)));
  if (r == 0) firstLine = 0;
  if (r == sourceHeight_ - 1) lastLine = lines - 1;
  if (firstLine > lastLine) return;

  // Across, in linear light, only over the columns that any weight reaches.
  const std::array<float, 256>& linear = LinearLightOfBytes();
  for (size_t i = 3 * static_cast<size_t>(lowColumn_); i < 3 * static_cast<size_t>(highColumn_ + 1); ++i) {
    linear_[i] = linear[rgb[i]];
  }
  const int columns = across_.targetSize;
  for (int x = 0; x < columns; ++x) {
    const auto column = static_cast<size_t>(x);
    const float* w = columnWeights_.data() + weightAt_[column];
    const float* p = linear_.data() + 3 * static_cast<size_t>(firstColumn_[column]);
    float red = 0, green = 0, blue = 0;
    for (int i = 0; i < columnCount_[column]; ++i, p += 3) {
      red += w[i] * p[0];
      green += w[i] * p[1];
      blue += w[i] * p[2];
    }
    acrossRow_[3 * column] = red;
    acrossRow_[3 * column + 1] = green;
    acrossRow_[3 * column + 2] = blue;
  }
  // Down: added into each line it reaches, with that line's weight for it.
  for (int y = firstLine; y <= lastLine; ++y) {
    const auto line = static_cast<size_t>(y);
    double w = 0;
    if (std::fabs(centreOfRow - down_.Centre(y)) < down_.radius) {
      w = down_.Weight(centreOfRow - down_.Centre(y)) * lineNorm_[line];
    }
    if (r == 0) w += weightAbove_[line];
    if (r == sourceHeight_ - 1) w += weightBelow_[line];
    if (w == 0) continue;
    double* sum = sums_.data() + 3 * static_cast<size_t>(columns) * line;
    for (size_t i = 0; i < 3 * static_cast<size_t>(columns); ++i) sum[i] += w * acrossRow_[i];
  }
}

RowSink FitStream::Sink() {
  return RowSink{[this](int width, int height) { return Begin(width, height); },
                       [this](const uint8_t* rgb) { Row(rgb); }};
}

RgbPicture FitStream::Finish() {
  if (!exact_) {
    const int columns = across_.targetSize;
    for (int y = 0; y < down_.targetSize; ++y) {
      const double* sum = sums_.data() + 3 * static_cast<size_t>(columns) * static_cast<size_t>(y);
      uint8_t* out = fitted_.rgb.data() +
                     3 * (static_cast<size_t>(y0_ + y) * static_cast<size_t>(request_.width) + static_cast<size_t>(x0_));
      for (size_t i = 0; i < 3 * static_cast<size_t>(columns); ++i) out[i] = SrgbOfLinearLight(sum[i]);
    }
  }
  sums_ = {};
  return std::move(fitted_);
}

RgbPicture FitPicture(const RgbPicture& source, const FitRequest& request) {
  FitStream stream(request);
  const RowSink sink = stream.Sink();
  const Status begun = sink.begin(source.width, source.height);
  if (!begun) throw std::bad_alloc();
  for (int y = 0; y < source.height; ++y) sink.row(source.Pixel(0, y));
  return stream.Finish();
}

}  // namespace gtia
