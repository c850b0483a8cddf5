// The fitted picture of a file two ways: as gtia9 reads it (a JPEG shrunk while it is decoded,
// fitted row by row) and by the full-scale road (decoded whole, then fitted). Prints the mean
// squared error between them, per colour component on the 0..255 scale.
//
//   gtia9_fit_compare PICTURE [WIDTHxHEIGHT]
#include <cstdio>
#include <string>

#include "pictures/fitted_picture.h"
#include "pictures/pictures.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gtia9_fit_compare PICTURE [WIDTHxHEIGHT]\n");
    return 2;
  }
  gtia::FitRequest request;
  if (argc > 2 && std::sscanf(argv[2], "%dx%d", &request.width, &request.height) != 2) return 2;
  const auto fitted = gtia::ReadFittedPicture(argv[1], request);
  const auto whole = gtia::ReadPicture(argv[1]);
  if (!fitted || !whole) {
    std::fprintf(stderr, "%s\n", (!fitted ? fitted.error() : whole.error()).Message().c_str());
    return 1;
  }
  const gtia::RgbPicture road = gtia::FitPicture(whole->picture, request);
  double squares = 0;
  for (size_t i = 0; i < road.rgb.size(); ++i) {
    const double d = static_cast<double>(fitted->picture.rgb[i]) - road.rgb[i];
    squares += d * d;
  }
  std::printf("%.3f\n", squares / static_cast<double>(road.rgb.size()));
  return 0;
}
