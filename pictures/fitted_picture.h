// gtia9's pictures: read by the pictures library (pictures/pictures.h) straight into the fit, so
// that a picture is fitted while it is decoded and, unless its format needs it, never held
// whole.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "common/rgb_picture.h"
#include "pictures/fitting.h"

namespace gtia {


struct FittedPicture {
  RgbPicture picture;      // request.width x request.height
  std::string warning;     // empty, or how much of a partial picture is missing
  double decodeSeconds = 0, fitSeconds = 0;
};

// Reads the picture at `path` and fits it as `request` asks. Errors name `path`.
Result<FittedPicture> ReadFittedPicture(const std::string& path, const FitRequest& request);

// The bytes that ReadFittedPicture holds at the most for the picture at `path`, told from its
// header alone, for a batch that keeps the pictures in flight within a memory budget.
Result<int64_t> PictureMemoryNeed(const std::string& path, const FitRequest& request);

}  // namespace gtia
