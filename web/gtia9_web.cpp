// The page's way into the conversion library: a few C functions that the page's worker calls on
// the WebAssembly module (web/build.sh lists them). Everything that crosses is plain memory: the
// picture's red, green, blue bytes in, one line of JSON and the outputs' bytes out.
//
//   gtia_web_picture(width, height)   room for a picture of width x height (3 bytes a pixel),
//                                     which the worker fills; the picture stays until the next
//   gtia_web_convert(...)             converts it; returns the JSON text of the result:
//     {"error": "..."}                                 when it failed, or
//     {"figures": {"sliced": "MSE ...", "mapped": "MSE ..."},
//      "outputs": [{"name": "sliced.bin", "size": 7680}, ...], "refused": [{"file", "reason"}],
//      "warnings": ["picture.xex: ..."], "preview": {"width", "height"}, "seconds": {"fit", "map", "slice", "show", "total"}}
//   gtia_web_output(i)                the bytes of output i (its size is in the JSON)
//   gtia_web_preview()                the shown picture at the machine's pixel shape, 3 bytes a
//                                     pixel, as preview.png holds it
//   gtia_web_draft(...)               the same arguments: a quick draft of the preview alone,
//                                     {"preview": {"width", "height"}, "dither", "seconds"}
//   gtia_web_draft_preview()          the draft's picture, as gtia_web_preview's
//   gtia_web_size_refusal(w, h)       why a picture of w x h is not taken ("" when it is)
//   gtia_web_adjustment_ranges()      the picture adjustments' ranges, as JSON
// Pointers and texts stay valid until the next call of gtia_web_convert, gtia_web_draft or
// gtia_web_picture.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "colour/palette_file.h"
#include "colour/palette_model.h"
#include "convert/adjustments.h"
#include "convert/convert.h"
#include "convert/preview.h"
#include "convert/slice_fitted.h"
#include "formats/display_files.h"
#include "quality/quality.h"
#include "pictures/limits.h"

namespace {

using gtia::RgbPicture;

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// What one machine's conversions share: its palette and the nearest-colour cache built from it.
struct MachineColours {
  gtia::Palette palette;
  std::unique_ptr<gtia::NearestColourCache> nearest;
};

struct State {
  RgbPicture picture;
  std::optional<MachineColours> machines[2];  // NTSC, PAL
  // The last fit, kept while the picture and the fit's settings stay: a change of slicer or
  // dither slices it again without fitting again.
  bool fittedValid = false;
  gtia::FitRequest fittedFor;
  RgbPicture fitted;
  gtia::Conversion conversion;
  RgbPicture preview;
  RgbPicture draftPreview;
  std::string text;
};

State& TheState() {
  static State state;
  return state;
}

gtia::Result<MachineColours*> ColoursOf(gtia::Machine machine) {
  std::optional<MachineColours>& colours = TheState().machines[machine == gtia::Machine::Pal ? 1 : 0];
  if (!colours) {
    const auto file = gtia::MachinePalette(machine);
    if (!file) return file.error();
    colours.emplace();
    colours->palette = gtia::PaletteOfFile(*file);
    colours->nearest = std::make_unique<gtia::NearestColourCache>(colours->palette);
  }
  return &*colours;
}

bool SameFit(const gtia::FitRequest& a, const gtia::FitRequest& b) {
  return a.width == b.width && a.height == b.height && a.fit == b.fit && a.pixelAspect == b.pixelAspect;
}

const char* Finish(std::string text) {
  TheState().text = std::move(text);
  return TheState().text.c_str();
}

const char* Failure(const gtia::Error& error) { return Finish("{\"error\":" + Quoted(error.Message()) + "}"); }

// machine: 0 NTSC, 1 PAL; fit: 0 crop, 1 pad, 2 stretch; slicer: 0 eye, 1 morrit;
// dither: 0 auto, 1 none, 2 diffuse, 3 ordered; border: 0 changing, 1 fixed; levels: 0 none,
// 1 auto; then brightness, contrast, gamma and saturation (convert/adjustments.h).
struct Request {
  gtia::ConvertSettings settings;
  MachineColours* colours = nullptr;
};

gtia::Result<Request> RequestOf(int machine, int width, int height, int fit, int slicer, int dither, int border,
                                int levels, double brightness, double contrast, double gamma, double saturation) {
  if (TheState().picture.rgb.empty()) return gtia::Fail("no picture has been given");
  if (gtia::Status size = gtia::CheckDisplaySize(width, height); !size) return size.error();
  if (machine < 0 || machine > 1 || fit < 0 || fit > 2 || slicer < 0 || slicer > 1 || dither < 0 || dither > 3 ||
      border < 0 || border > 1 || levels < 0 || levels > 1) {
    return gtia::Fail("the settings are out of range");
  }
  gtia::PictureAdjustments adjustments;
  adjustments.levelsAuto = levels == 1;
  adjustments.brightness = brightness;
  adjustments.contrast = contrast;
  adjustments.gamma = gamma;
  adjustments.saturation = saturation;
  if (gtia::Status checked = gtia::CheckPictureAdjustments(adjustments); !checked) return checked.error();
  const gtia::Machine chosen = machine == 1 ? gtia::Machine::Pal : gtia::Machine::Ntsc;
  const auto colours = ColoursOf(chosen);
  if (!colours) return colours.error();

  Request request;
  request.colours = *colours;
  gtia::ConvertSettings& settings = request.settings;
  settings.fit.width = width;
  settings.fit.height = height;
  settings.fit.fit = static_cast<gtia::Fit>(fit);
  settings.fit.pixelAspect = chosen == gtia::Machine::Pal ? gtia::PalPixelAspect : gtia::NtscPixelAspect;
  settings.slicer = slicer == 1 ? gtia::SlicerName::Morrit : gtia::SlicerName::Eye;
  settings.dither = static_cast<gtia::Dither>(dither);
  settings.border = border == 1 ? gtia::Border::Fixed : gtia::Border::Changing;
  settings.adjustments = adjustments;
  return request;
}

// The picture fitted to `fit`, fitted again only when the picture or the fit's settings changed.
const RgbPicture& FittedFor(const gtia::FitRequest& fit) {
  State& state = TheState();
  if (!state.fittedValid || !SameFit(state.fittedFor, fit)) {
    state.fitted = gtia::FitPicture(state.picture, fit);
    state.fittedFor = fit;
    state.fittedValid = true;
  }
  return state.fitted;
}

const char* DitherName(gtia::Dither dither) {
  switch (dither) {
    case gtia::Dither::None: return "none";
    case gtia::Dither::Diffuse: return "diffuse";
    case gtia::Dither::Ordered: return "ordered";
    case gtia::Dither::Default: break;
  }
  return "auto";
}

}  // namespace

extern "C" {

uint8_t* gtia_web_picture(int width, int height) {
  State& state = TheState();
  state.fittedValid = false;
  state.picture = RgbPicture{};
  if (width <= 0 || height <= 0 || !gtia::SizeRefusal(width, height).empty()) return nullptr;
  state.picture.width = width;
  state.picture.height = height;
  state.picture.rgb.assign(3 * static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return state.picture.rgb.data();
}

const char* gtia_web_size_refusal(double width, double height) {
  return Finish(gtia::SizeRefusal(static_cast<int64_t>(width), static_cast<int64_t>(height)));
}

int gtia_web_max_width() { return gtia::MaxDisplayWidth; }
int gtia_web_max_height() { return gtia::MaxDisplayHeight; }

// The picture adjustments' names, ranges and neutral values, as JSON:
// [{"name": "brightness", "minimum": -100, "maximum": 100, "neutral": 0, "meaning": "..."}, ...]
const char* gtia_web_adjustment_ranges() {
  std::string ranges;
  for (const gtia::PictureAdjustmentRange& range : gtia::PictureAdjustmentRanges()) {
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, ",\"minimum\":%.17g,\"maximum\":%.17g,\"neutral\":%.17g,", range.minimum,
                  range.maximum, range.neutral);
    ranges += std::string(ranges.empty() ? "" : ",") + "{\"name\":" + Quoted(range.name) + numbers +
              "\"meaning\":" + Quoted(range.meaning) + "}";
  }
  return Finish("[" + ranges + "]");
}

const char* gtia_web_convert(int machine, int width, int height, int fit, int slicer, int dither, int border,
                             int levels, double brightness, double contrast, double gamma, double saturation) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  State& state = TheState();
  auto request = RequestOf(machine, width, height, fit, slicer, dither, border, levels, brightness, contrast, gamma,
                           saturation);
  if (!request) return Failure(request.error());
  gtia::ConvertSettings& settings = request->settings;
  // No zlib here: the page encodes preview.png itself from the wide-pixel picture.
  settings.outputs.preview = false;
  settings.outputs.xex = true;
  settings.outputs.cartridge = true;

  const auto fitStart = Clock::now();
  const RgbPicture& fitted = FittedFor(settings.fit);
  const double fitSeconds = std::chrono::duration<double>(Clock::now() - fitStart).count();

  auto conversion = gtia::ConvertFitted(fitted, request->colours->palette, *request->colours->nearest, settings);
  if (!conversion) return Failure(conversion.error());
  state.conversion = std::move(*conversion);
  state.preview = gtia::WidePixelPicture(state.conversion.shown, settings.fit.pixelAspect);

  const gtia::Conversion& c = state.conversion;
  std::string outputs, warnings, refused;
  for (const gtia::OutputFile& output : c.outputs) {
    outputs += std::string(outputs.empty() ? "" : ",") + "{\"name\":" + Quoted(output.name) +
               ",\"size\":" + std::to_string(output.bytes.size()) + "}";
  }
  // A viewer output the display's size does not allow is said so beside its download.
  for (const gtia::Error& refusal : c.refused) {
    refused += std::string(refused.empty() ? "" : ",") + "{\"file\":" + Quoted(refusal.file) +
               ",\"reason\":" + Quoted(refusal.reason) + "}";
  }
  for (const gtia::Warning& warning : c.warnings) {
    warnings += std::string(warnings.empty() ? "" : ",") +
                Quoted(warning.file.empty() ? warning.text : warning.file + ": " + warning.text);
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  return Finish("{\"figures\":{\"sliced\":" + Quoted(gtia::DescribeFigures(c.figures.sliced)) +
                ",\"mapped\":" + Quoted(gtia::DescribeFigures(c.figures.mapped)) + "},\"outputs\":[" + outputs +
                "],\"refused\":[" + refused + "],\"warnings\":[" + warnings + "],\"preview\":{\"width\":" +
                std::to_string(state.preview.width) + ",\"height\":" + std::to_string(state.preview.height) +
                "},\"seconds\":{\"fit\":" + std::to_string(fitSeconds) + ",\"map\":" + std::to_string(c.seconds.map) +
                ",\"slice\":" + std::to_string(c.seconds.slice) + ",\"show\":" + std::to_string(c.seconds.show) +
                ",\"total\":" + std::to_string(total) + "}}");
}

const uint8_t* gtia_web_output(int index) {
  const auto& outputs = TheState().conversion.outputs;
  if (index < 0 || static_cast<size_t>(index) >= outputs.size()) return nullptr;
  return outputs[static_cast<size_t>(index)].bytes.data();
}

const uint8_t* gtia_web_preview() { return TheState().preview.rgb.data(); }

// A quick draft of what gtia_web_convert shows for the same settings, for the page to show while
// the full conversion runs: the same fit, adjustments, machine and border, sliced on morrit's
// road (a few milliseconds, where the eye slicer takes a hundred), with neither figures nor
// files. Returns {"error": "..."} or
//   {"preview": {"width", "height"}, "dither": "ordered", "seconds": {"total"}}
// and the draft's picture, as gtia_web_preview's, is at gtia_web_draft_preview.
const char* gtia_web_draft(int machine, int width, int height, int fit, int slicer, int dither, int border,
                           int levels, double brightness, double contrast, double gamma, double saturation) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  State& state = TheState();
  const auto request = RequestOf(machine, width, height, fit, slicer, dither, border, levels, brightness, contrast,
                                 gamma, saturation);
  if (!request) return Failure(request.error());
  const gtia::ConvertSettings& settings = request->settings;
  const gtia::Palette& palette = request->colours->palette;
  gtia::Dither draftDither = gtia::Dither::None;
  try {
    const auto draft = gtia::DraftOfFitted(FittedFor(settings.fit), palette, *request->colours->nearest, settings,
                                           &draftDither);
    if (!draft) return Failure(draft.error());
    state.draftPreview = gtia::WidePixelPicture(*draft, settings.fit.pixelAspect);
  } catch (const std::bad_alloc&) {
    return Failure(gtia::Fail("out of memory"));
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  return Finish("{\"preview\":{\"width\":" + std::to_string(state.draftPreview.width) +
                ",\"height\":" + std::to_string(state.draftPreview.height) + "},\"dither\":" +
                Quoted(DitherName(draftDither)) + ",\"seconds\":{\"total\":" +
                std::to_string(total) + "}}");
}

const uint8_t* gtia_web_draft_preview() { return TheState().draftPreview.rgb.data(); }

}  // extern "C"
