// palettemodel: the colour model of colour/palette_model.h, fitted and written.
//
//   palettemodel fit MEASURED.act [OTHER.act...]
//     Fits the six parameters of the model (phase step, phase offset, chroma amplitude, black
//     level, white level, luminance gamma) to the measured palette: least squares, over all 256
//     entries and their three channels, of the difference in linear light (sRGB decoding) of
//     the model's unrounded colours and the measured bytes. Prints the parameters as
//     NtscModel() takes them and how far the rounded palette is from the measured one; then, for
//     each other palette, how far the fitted model is from it and that palette's own fit.
//     The bundled NTSC model comes from `palettemodel fit data/jakub.act`.
//
//   palettemodel write ntsc|pal [NAME=VALUE...] FILE.act
//     Writes a machine's palette (colour/palette_model.h MachinePalette) with the adjustments
//     given. data/pal-model.act is `palettemodel write pal data/pal-model.act`.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "colour/linear_light.h"
#include "colour/palette_file.h"
#include "colour/palette_model.h"
#include "common/files.h"

namespace {

using gtia::ModelParameters;
using gtia::PaletteFile;

constexpr size_t ParameterCount = 6;
using Point = std::array<double, ParameterCount>;

ModelParameters ParametersOf(const Point& p) { return {p[0], p[1], p[2], p[3], p[4], p[5]}; }
Point PointOf(const ModelParameters& m) {
  return {m.phaseStep, m.phaseOffset, m.chromaAmplitude, m.blackLevel, m.whiteLevel, m.luminanceGamma};
}

double SquaredError(const Point& point, const PaletteFile& measured) {
  const ModelParameters model = ParametersOf(point);
  double sum = 0;
  for (int entry = 0; entry < 256; ++entry) {
    const gtia::ModelRgb rgb = gtia::ModelEntry(model, {}, entry >> 4, entry & 15);
    const std::array<double, 3> channels = {rgb.red, rgb.green, rgb.blue};
    for (size_t c = 0; c < 3; ++c) {
      const double difference =
          gtia::LinearLight(channels[c]) - gtia::LinearLight(measured[3 * static_cast<size_t>(entry) + c]);
      sum += difference * difference;
    }
  }
  return sum;
}

// Nelder and Mead's downhill simplex: the clipping of R, G, B makes the error only piecewise
// smooth, which the simplex does not mind.
Point Minimise(const Point& start, const Point& scale, const PaletteFile& measured) {
  std::array<Point, ParameterCount + 1> simplex{};
  std::array<double, ParameterCount + 1> error{};
  for (size_t v = 0; v <= ParameterCount; ++v) {
    simplex[v] = start;
    if (v > 0) simplex[v][v - 1] += scale[v - 1];
    error[v] = SquaredError(simplex[v], measured);
  }
  const auto along = [&](const Point& from, const Point& to, double t) {
    Point p{};
    for (size_t k = 0; k < ParameterCount; ++k) p[k] = from[k] + t * (to[k] - from[k]);
    return p;
  };
  for (int iteration = 0; iteration < 20000; ++iteration) {
    std::array<size_t, ParameterCount + 1> order{};
    for (size_t v = 0; v <= ParameterCount; ++v) order[v] = v;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return error[a] < error[b]; });
    const size_t best = order.front(), worst = order.back(), second = order[ParameterCount - 1];
    if (error[worst] - error[best] <= 1e-14 * (1 + error[best])) break;
    Point centre{};
    for (size_t v = 0; v <= ParameterCount; ++v) {
      if (v == worst) continue;
      for (size_t k = 0; k < ParameterCount; ++k) centre[k] += simplex[v][k] / ParameterCount;
    }
    const Point reflected = along(simplex[worst], centre, 2);
    const double reflectedError = SquaredError(reflected, measured);
    if (reflectedError < error[best]) {
      const Point expanded = along(simplex[worst], centre, 3);
      const double expandedError = SquaredError(expanded, measured);
      simplex[worst] = expandedError < reflectedError ? expanded : reflected;
      error[worst] = std::min(expandedError, reflectedError);
    } else if (reflectedError < error[second]) {
      simplex[worst] = reflected;
      error[worst] = reflectedError;
    } else {
      const Point contracted = along(simplex[worst], centre, reflectedError < error[worst] ? 1.5 : 0.5);
      const double contractedError = SquaredError(contracted, measured);
      if (contractedError < std::min(error[worst], reflectedError)) {
        simplex[worst] = contracted;
        error[worst] = contractedError;
      } else {
        for (size_t v = 0; v <= ParameterCount; ++v) {
          if (v == best) continue;
          simplex[v] = along(simplex[best], simplex[v], 0.5);
          error[v] = SquaredError(simplex[v], measured);
        }
      }
    }
  }
  return simplex[static_cast<size_t>(std::min_element(error.begin(), error.end()) - error.begin())];
}

// The public model of the chip that the fit starts from: 25 degrees a hue, hue 1 at -58 degrees,
// amplitude 50, Y = 255 (l + 1) / 16.
ModelParameters PublicNtscModel() { return {25, -58, 50, 255.0 / 16, 255, 1}; }

ModelParameters Fit(const PaletteFile& measured) {
  // From the public model, with hue 1 tried all round the circle, since the phase is where the error has its many
  // valleys; each start is polished by restarting the simplex where it stopped.
  const Point scale = {1, 10, 5, 5, 5, 0.05};
  Point best{};
  double bestError = -1;
  for (int offset = -180; offset < 180; offset += 30) {
    Point point = PointOf(PublicNtscModel());
    point[1] = offset;
    for (int restart = 0; restart < 4; ++restart) point = Minimise(point, scale, measured);
    const double error = SquaredError(point, measured);
    if (bestError < 0 || error < bestError) {
      best = point;
      bestError = error;
    }
  }
  // A negative amplitude is the same chroma half a turn round: given as a positive one, with the
  // offset in -180..180.
  if (best[2] < 0) {
    best[2] = -best[2];
    best[1] += 180;
  }
  best[1] -= 360 * std::floor((best[1] + 180) / 360);
  return ParametersOf(best);
}

void PrintParameters(const ModelParameters& m) {
  std::printf("  model.phaseStep = %.4f;\n  model.phaseOffset = %.4f;\n  model.chromaAmplitude = %.4f;\n"
              "  model.blackLevel = %.4f;\n  model.whiteLevel = %.4f;\n  model.luminanceGamma = %.5f;\n",
              m.phaseStep, m.phaseOffset, m.chromaAmplitude, m.blackLevel, m.whiteLevel, m.luminanceGamma);
}

void PrintDifference(const char* what, const PaletteFile& model, const PaletteFile& measured) {
  for (const auto entries : {gtia::PaletteEntries::RegisterColours, gtia::PaletteEntries::All}) {
    const gtia::PaletteDifference d = gtia::ComparePalettes(model, measured, entries);
    std::printf("  %s, %s: CIEDE2000 mean %.3f, worst %.3f (entry %d, hue %d luminance %d); RGB distance mean %.2f, worst %.2f\n",
                what, entries == gtia::PaletteEntries::All ? "all 256 entries" : "128 register colours", d.meanDeltaE,
                d.worstDeltaE, d.worstEntry, d.worstEntry >> 4, d.worstEntry & 15, d.meanRgbDistance,
                d.worstRgbDistance);
  }
}

int RunFit(int count, char** paths) {
  std::vector<PaletteFile> palettes;
  for (int n = 0; n < count; ++n) {
    const auto palette = gtia::ReadPaletteFile(paths[n]);
    if (!palette) {
      std::fprintf(stderr, "palettemodel: %s\n", palette.error().Message().c_str());
      return 1;
    }
    palettes.push_back(*palette);
  }
  const ModelParameters fitted = Fit(palettes[0]);
  std::printf("%s, fitted (squared error in linear light %.6g):\n", paths[0], SquaredError(PointOf(fitted), palettes[0]));
  PrintParameters(fitted);
  const PaletteFile fittedPalette = gtia::ModelPalette(fitted);
  PrintDifference("fitted model", fittedPalette, palettes[0]);
  PrintDifference("NtscModel() as built", gtia::ModelPalette(gtia::NtscModel()), palettes[0]);
  PrintDifference("public model (25 degrees a hue, hue 1 at -58)", gtia::ModelPalette(PublicNtscModel()), palettes[0]);
  for (size_t n = 1; n < palettes.size(); ++n) {
    std::printf("%s:\n", paths[n]);
    PrintDifference("model fitted to the first", fittedPalette, palettes[n]);
    const ModelParameters own = Fit(palettes[n]);
    std::printf("  its own fit (squared error in linear light %.6g):\n", SquaredError(PointOf(own), palettes[n]));
    PrintParameters(own);
    PrintDifference("its own fit", gtia::ModelPalette(own), palettes[n]);
  }
  return 0;
}

int RunWrite(int count, char** arguments) {
  const auto machine = gtia::ParseMachine(arguments[0]);
  if (!machine) {
    std::fprintf(stderr, "palettemodel: %s\n", machine.error().Message().c_str());
    return 2;
  }
  gtia::Adjustments adjustments;
  for (int n = 1; n + 1 < count; ++n) {
    const std::string_view setting = arguments[n];
    const size_t equals = setting.find('=');
    const gtia::Status set = equals == std::string_view::npos
                                 ? gtia::Status(gtia::Fail(std::string("\"").append(gtia::PrintableText(setting)).append("\" is not NAME=VALUE")))
                                 : gtia::SetAdjustment(adjustments, setting.substr(0, equals), setting.substr(equals + 1));
    if (!set) {
      std::fprintf(stderr, "palettemodel: %s\n", set.error().Message().c_str());
      return 2;
    }
  }
  const auto palette = gtia::MachinePalette(*machine, adjustments);
  const gtia::Status written = palette ? gtia::WriteFileReplacing(arguments[count - 1], *palette) : gtia::Status(palette.error());
  if (!written) {
    std::fprintf(stderr, "palettemodel: %s\n", written.error().Message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "fit" && argc >= 3) return RunFit(argc - 2, argv + 2);
  if (command == "write" && argc >= 4) return RunWrite(argc - 2, argv + 2);
  const bool help = argc == 2 && command == "--help";
  std::fprintf(help ? stdout : stderr,
               "usage: palettemodel fit MEASURED.act [OTHER.act...]\n"
               "       palettemodel write ntsc|pal [NAME=VALUE...] FILE.act\n"
               "Fits the colour model to a measured palette, or writes a machine's palette file.\n"
               "Adjustments:\n");
  for (const gtia::AdjustmentRange& range : gtia::AdjustmentRanges()) {
    std::fprintf(help ? stdout : stderr, "  %-10s %g to %g, %s (neutral %g): %s\n", range.name, range.minimum,
                 range.maximum, range.unit, range.neutral, range.meaning);
  }
  return help ? 0 : 2;
}
