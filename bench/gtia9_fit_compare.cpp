// The fitted picture of a file two ways: as gtia9 reads it (a JPEG shrunk while it is decoded,
// fitted row by row) and by the full-scale road (decoded whole, then fitted). Prints the mean
// squared error between them, per colour component on the 0..255 scale.
//
//   gtia9_fit_compare PICTURE [WIDTHxHEIGHT [crop|pad|stretch [PIXEL_ASPECT]]] [--scales]
//
// With --scales (a JPEG only), one line for each DCT scale 1/8 .. 8/8 instead: the scale, the
// decoded size, how many times the target's pixels the fit's region then holds across and down,
// the error of that scale's road, and a star at the scale gtia9 chooses. This is how the choice
// of scale (pictures/limits.cpp) was measured.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t

#include "pictures/fitted_picture.h"
#include "pictures/limits.h"
#include "pictures/pictures.h"

namespace {

double Distance(const gtia::RgbPicture& a, const gtia::RgbPicture& b) {
  double squares = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
    squares += d * d;
  }
  return squares / static_cast<double>(a.rgb.size());
}

// The JPEG at `path` decoded at eighths/8 by libjpeg itself, as RGB; libjpeg's own error
// handler ends the program on a damaged file, which is what a measurement wants.
gtia::RgbPicture DecodeAtScale(const std::string& path, unsigned eighths) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::perror(path.c_str());
    std::exit(1);
  }
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  info.scale_num = eighths;
  info.scale_denom = 8;
  info.out_color_space = JCS_EXT_RGB;
  jpeg_start_decompress(&info);
  gtia::RgbPicture picture;
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.rgb.resize(3 * size_t{info.output_width} * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.rgb.data() + 3 * size_t{info.output_width} * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return picture;
}

// The fit of `decoded`, the picture of `header` decoded at eighths/8, as gtia9 fits it.
gtia::RgbPicture FitShrunk(const gtia::RgbPicture& decoded, const gtia::PictureHeader& header, int eighths,
                           const gtia::FitRequest& request) {
  gtia::FitStream stream(request);
  if (eighths < 8) stream.ShrunkFrom(header.width, header.height, eighths);
  const gtia::RowSink sink = stream.Sink();
  if (!sink.begin(decoded.width, decoded.height)) std::exit(1);
  for (int y = 0; y < decoded.height; ++y) sink.row(decoded.Pixel(0, y));
  return stream.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  bool scales = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scales") == 0) {
      scales = true;
    } else {
      args.emplace_back(argv[i]);
    }
  }
  gtia::FitRequest request;
  bool usable = !args.empty() && args.size() <= 4;
  if (usable && args.size() > 1) usable = std::sscanf(args[1].c_str(), "%dx%d", &request.width, &request.height) == 2;
  if (usable && args.size() > 2) {
    if (args[2] == "crop") {
      request.fit = gtia::Fit::Crop;
    } else if (args[2] == "pad") {
      request.fit = gtia::Fit::Pad;
    } else if (args[2] == "stretch") {
      request.fit = gtia::Fit::Stretch;
    } else {
      usable = false;
    }
  }
  if (usable && args.size() > 3) usable = std::sscanf(args[3].c_str(), "%lf", &request.pixelAspect) == 1;
  if (!usable) {
    std::fprintf(stderr, "usage: gtia9_fit_compare PICTURE [WIDTHxHEIGHT [crop|pad|stretch [PIXEL_ASPECT]]] [--scales]\n");
    return 2;
  }
  const std::string& path = args[0];
  const auto whole = gtia::ReadPicture(path);
  if (!whole) {
    std::fprintf(stderr, "%s\n", whole.error().Message().c_str());
    return 1;
  }
  const gtia::RgbPicture road = gtia::FitPicture(whole->picture, request);
  if (!scales) {
    const auto fitted = gtia::ReadFittedPicture(path, request);
    if (!fitted) {
      std::fprintf(stderr, "%s\n", fitted.error().Message().c_str());
      return 1;
    }
    std::printf("%.3f\n", Distance(fitted->picture, road));
    return 0;
  }
  const auto header = gtia::ReadPictureHeader(path);
  if (!header || header->format != gtia::PictureFormat::Jpeg || header->orientation != 1) {
    std::fprintf(stderr, "%s: --scales takes an upright JPEG\n", path.c_str());
    return 1;
  }
  const int chosen = gtia::JpegScale(*header, gtia::FitUseFor(request));
  for (unsigned eighths = 1; eighths <= 8; ++eighths) {
    const gtia::RgbPicture decoded = DecodeAtScale(path, eighths);
    const gtia::FitUse use = gtia::FitUseOfSize(decoded.width, decoded.height, request);
    std::printf("%u/8 %5d x %-5d across %6.3f down %6.3f MSE %7.3f%s\n", eighths, decoded.width, decoded.height,
                use.regionWidth / use.targetWidth, use.regionHeight / use.targetHeight,
                Distance(FitShrunk(decoded, *header, static_cast<int>(eighths), request), road), static_cast<int>(eighths) == chosen ? " *" : "");
  }
  return 0;
}
