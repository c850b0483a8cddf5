#include "colour/palette_model.h"

#include "colour/colour_difference.h"
#include "colour/linear_light.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

namespace gtia {

extern const PaletteFile MeasuredNtscBytes;  // made by colour/CMakeLists.txt from data/jakub.act

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Y, I, Q to R, G, B, as the model states it.
constexpr Matrix YiqToRgb = {{{1, 0.956, 0.621}, {1, -0.272, -0.647}, {1, -1.107, 1.704}}};

// Its exact inverse, so that a measured palette goes through Y, I, Q and back unchanged.
constexpr Matrix Inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix inverse{};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      // Cofactor of m[c][r], from the rows and columns other than c and r.
      const size_t r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
      inverse[r][c] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  }
  return inverse;
}
constexpr Matrix RgbToYiq = Inverse(YiqToRgb);

struct Yiq {
  double y = 0, i = 0, q = 0;
};

constexpr double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// 0..255; not-a-number gives 0.
double Clip(double value) {
  if (!(value > 0)) return 0;
  return value < 255 ? value : 255;
}

ModelRgb Adjusted(const Yiq& entry, const Adjustments& adjustments) {
  const double y = adjustments.contrast * entry.y + adjustments.brightness;
  const double gain = adjustments.contrast * adjustments.saturation;
  const double turn = Radians(adjustments.hue);
  const double i = gain * (entry.i * std::cos(turn) - entry.q * std::sin(turn));
  const double q = gain * (entry.i * std::sin(turn) + entry.q * std::cos(turn));
  std::array<double, 3> rgb{};
  for (size_t c = 0; c < 3; ++c) {
    double value = Clip(y + YiqToRgb[c][1] * i + YiqToRgb[c][2] * q);
    // Skipped when neutral, so that black and white and every byte stay exactly as they are.
    if (adjustments.gamma != 1) value = Clip(255 * std::pow(value / 255, 1 / adjustments.gamma));
    rgb[c] = value;
  }
  return {rgb[0], rgb[1], rgb[2]};
}

uint8_t Rounded(double value) { return static_cast<uint8_t>(std::lround(Clip(value))); }

void Store(PaletteFile& file, size_t entry, const ModelRgb& rgb) {
  file[3 * entry] = Rounded(rgb.red);
  file[3 * entry + 1] = Rounded(rgb.green);
  file[3 * entry + 2] = Rounded(rgb.blue);
}

// Floating std::to_chars and std::from_chars where the C++ library has them. The WebAssembly
// build's does not: there the shortest fixed text that reads back, and strtod on the decimal
// or exponent notation that from_chars takes.
#if defined(__cpp_lib_to_chars)
std::string Number(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

bool ParseNumber(std::string_view digits, double& value) {
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (parsed.ptr != digits.data() + digits.size()) return false;
  // A number too large (or too small) for a double is still a number: its range says the rest.
  if (parsed.ec == std::errc::result_out_of_range) value = std::strtod(std::string(digits).c_str(), nullptr);
  return parsed.ec == std::errc() || parsed.ec == std::errc::result_out_of_range;
}
#else
std::string Number(double value) {
  char text[400];
  for (int decimals = 0; decimals <= 17; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

bool ParseNumber(std::string_view digits, double& value) {
  const auto allDigits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
  const size_t e = digits.find_first_of("eE", start);
  std::string_view mantissa = digits.substr(start, e == std::string_view::npos ? std::string_view::npos : e - start);
  if (e != std::string_view::npos) {
    std::string_view exponent = digits.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    if (exponent.empty() || !allDigits(exponent)) return false;
  }
  const size_t point = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (!allDigits(whole) || !allDigits(fraction)) return false;
  value = std::strtod(std::string(digits).c_str(), nullptr);
  return true;
}
#endif

constexpr std::array<AdjustmentRange, 5> Ranges = {{
    {"saturation", &Adjustments::saturation, 0, 4, 1, "factor", "chroma times this; 0 gives greys"},
    {"contrast", &Adjustments::contrast, 0, 4, 1, "factor", "luma and chroma times this"},
    {"brightness", &Adjustments::brightness, -255, 255, 0, "luma units", "added to the luma (255 is full scale)"},
    {"gamma", &Adjustments::gamma, 0.25, 4, 1, "exponent",
     "each of R, G, B to the power 1/gamma; above 1 lifts the mid-tones"},
    {"hue", &Adjustments::hue, -180, 180, 0, "degrees", "turns every hue's phase by this"},
}};

// `shown`: the value as the user wrote it, if not empty.
Status CheckRange(const AdjustmentRange& range, double value, std::string_view shown = {}) {
  if (value >= range.minimum && value <= range.maximum) return Success();
  return Fail(std::string(range.name) + " " + (shown.empty() ? Number(value) : PrintableText(shown)) + " is outside " + Number(range.minimum) + " to " +
              Number(range.maximum) + " (" + range.unit + "; " + Number(range.neutral) + " leaves the colours as they are)");
}

}  // namespace

Result<Machine> ParseMachine(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "ntsc") return Machine::Ntsc;
  if (lower == "pal") return Machine::Pal;
  return Fail("machine \"" + PrintableText(text) + "\" is not one of ntsc, pal");
}

const char* MachineName(Machine machine) { return machine == Machine::Pal ? "pal" : "ntsc"; }

ModelParameters NtscModel() {
  // `palettemodel fit data/jakub.act` (tools/palettemodel.cpp): least squares in linear light
  // over all 256 entries. The measured hues step 24 degrees, and hue 1 sits some 49 degrees past
  // the public model's -58 (the phase of the NTSC colour burst): NTSC machines and televisions
  // are tuned by hand, and this is how the measured one was.
  ModelParameters model;
  model.phaseStep = 24.0308;
  model.phaseOffset = -9.1504;
  model.chromaAmplitude = 56.0636;
  model.blackLevel = 44.6145;
  model.whiteLevel = 254.5636;
  model.luminanceGamma = 1.00113;
  return model;
}

ModelParameters PalModel() {
  // The public model's PAL phases: hue 1 at -15 degrees, close to the phase of the PAL colour
  // burst, which a PAL television decodes without a hand-set tint; and fourteen steps of about
  // 360 / 14 degrees, so that hue 15 comes round to nearly hue 1, as on PAL machines. Luminance
  // and chroma amplitude are the NTSC fit's: the chip makes them alike for both.
  ModelParameters model = NtscModel();
  model.phaseStep = 25.7;
  model.phaseOffset = -15;
  return model;
}

std::span<const AdjustmentRange> AdjustmentRanges() { return Ranges; }

Status CheckAdjustments(const Adjustments& adjustments) {
  for (const AdjustmentRange& range : Ranges) {
    if (Status checked = CheckRange(range, adjustments.*range.field); !checked) return checked;
  }
  return Success();
}

Status SetAdjustment(Adjustments& adjustments, std::string_view name, std::string_view text) {
  const auto range = std::find_if(Ranges.begin(), Ranges.end(), [&](const AdjustmentRange& r) { return name == r.name; });
  if (range == Ranges.end()) {
    std::string known;
    for (const AdjustmentRange& r : Ranges) known += std::string(known.empty() ? "" : ", ") + r.name;
    return Fail("no adjustment \"" + PrintableText(name) + "\" (there are " + known + ")");
  }
  std::string_view digits = text;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  double value = 0;
  if (digits.empty() || !ParseNumber(digits, value)) {
    return Fail(std::string(range->name) + " \"" + PrintableText(text) + "\" is not a number");
  }
  if (Status checked = CheckRange(*range, value, text); !checked) return checked;
  adjustments.*range->field = value;
  return Success();
}

ModelRgb ModelEntry(const ModelParameters& model, const Adjustments& adjustments, int hue, int luminance) {
  hue &= 15;
  luminance &= 15;
  // l^gamma / 15^gamma rather than (l / 15)^gamma: exact for gamma 1, so that the evenly spaced
  // curve meets the halves (255 * 8 / 16 = 127.5) exactly.
  const double rise = std::pow(luminance, model.luminanceGamma) / std::pow(15.0, model.luminanceGamma);
  Yiq entry{model.blackLevel + (model.whiteLevel - model.blackLevel) * rise, 0, 0};
  if (hue != 0) {
    const double phase = Radians(model.phaseOffset + (hue - 1) * model.phaseStep);
    entry.i = model.chromaAmplitude * std::cos(phase);
    entry.q = model.chromaAmplitude * std::sin(phase);
  }
  return Adjusted(entry, adjustments);
}

PaletteFile ModelPalette(const ModelParameters& model, const Adjustments& adjustments) {
  PaletteFile file{};
  for (int entry = 0; entry < 256; ++entry) {
    Store(file, static_cast<size_t>(entry), ModelEntry(model, adjustments, entry >> 4, entry & 15));
  }
  return file;
}

PaletteFile AdjustPalette(const PaletteFile& palette, const Adjustments& adjustments) {
  PaletteFile file{};
  for (size_t entry = 0; entry < 256; ++entry) {
    std::array<double, 3> yiq{};
    for (size_t row = 0; row < 3; ++row) {
      for (size_t c = 0; c < 3; ++c) yiq[row] += RgbToYiq[row][c] * palette[3 * entry + c];
    }
    Store(file, entry, Adjusted({yiq[0], yiq[1], yiq[2]}, adjustments));
  }
  return file;
}

const PaletteFile& MeasuredNtscPalette() { return MeasuredNtscBytes; }

Result<PaletteFile> MachinePalette(Machine machine, const Adjustments& adjustments) {
  if (Status checked = CheckAdjustments(adjustments); !checked) return checked.error();
  if (machine == Machine::Ntsc) return AdjustPalette(MeasuredNtscPalette(), adjustments);
  return ModelPalette(PalModel(), adjustments);
}

PaletteDifference ComparePalettes(const PaletteFile& first, const PaletteFile& second, PaletteEntries entries) {
  PaletteDifference difference;
  const size_t step = entries == PaletteEntries::RegisterColours ? 2 : 1;
  size_t count = 0;
  for (size_t entry = 0; entry < 256; entry += step, ++count) {
    const uint8_t* x = &first[3 * entry];
    const uint8_t* y = &second[3 * entry];
    const double deltaE = DeltaE2000(LabOfSrgb(x[0], x[1], x[2]), LabOfSrgb(y[0], y[1], y[2]));
    const double rgb = std::sqrt(std::pow(x[0] - y[0], 2) + std::pow(x[1] - y[1], 2) + std::pow(x[2] - y[2], 2));
    difference.meanDeltaE += deltaE;
    difference.meanRgbDistance += rgb;
    if (deltaE > difference.worstDeltaE) {
      difference.worstDeltaE = deltaE;
      difference.worstEntry = static_cast<int>(entry);
    }
    difference.worstRgbDistance = std::max(difference.worstRgbDistance, rgb);
  }
  difference.meanDeltaE /= static_cast<double>(count);
  difference.meanRgbDistance /= static_cast<double>(count);
  return difference;
}

}  // namespace gtia
