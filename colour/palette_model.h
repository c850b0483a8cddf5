// The 256 colours of the GTIA for NTSC and PAL machines: the measured NTSC palette, a model of
// the chip's video output for machines without a measured palette, and the picture adjustments
// that emulators offer.
//
// The model. Colour byte b has hue h = b >> 4 and luminance l = b & 15. Luminance sets the luma
// Y; hue 0 is grey, hues 1..15 add a chroma of one amplitude C at a phase that grows by one step
// from each hue to the next:
//   Y     = black + (white - black) * (l / 15)^luminanceGamma
//   phase = phaseOffset + (h - 1) * phaseStep                     degrees; hue 0 has C = 0
//   I = C cos(phase),  Q = C sin(phase)
//   R = Y + 0.956 I + 0.621 Q,  G = Y - 0.272 I - 0.647 Q,  B = Y - 1.107 I + 1.704 Q
// in units where 255 is full scale (the television's gamma-encoded signal, so R, G, B are the
// palette's bytes); each of R, G, B is clipped to 0..255 and rounded to the nearest integer,
// halves up. black = 255 / 16, white = 255 and luminanceGamma = 1 give Y = 255 (l + 1) / 16.
//
// The adjustments act on every entry's Y, I, Q (those of the model, or those of a measured
// entry's R, G, B by the inverse of the matrix above), in this order:
//   Y' = contrast * Y + brightness
//   (I', Q') = contrast * saturation * (I, Q) turned by `hue` degrees (the phase grows by `hue`)
//   R, G, B of Y', I', Q' by the matrix, each clipped to 0..255,
//   then v' = 255 * (v / 255)^(1 / gamma), rounded.
// Each at its neutral value leaves the palette as it is, byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "colour/palette_file.h"
#include "common/result.h"

namespace gtia {

enum class Machine { Ntsc, Pal };

// "ntsc" or "pal" (any case); anything else is refused, naming the accepted values.
Result<Machine> ParseMachine(std::string_view text);
const char* MachineName(Machine machine);  // "ntsc", "pal"

struct ModelParameters {
  double phaseStep = 0;        // degrees from one hue to the next
  double phaseOffset = 0;      // degrees, the phase of hue 1
  double chromaAmplitude = 0;  // C of hues 1..15, in luma units (255 is full scale)
  double blackLevel = 0;       // Y of luminance 0
  double whiteLevel = 0;       // Y of luminance 15
  double luminanceGamma = 1;   // the curve between them; 1 spaces the luminances evenly
};

// The NTSC form of the model, fitted to the measured NTSC palette (least squares in linear
// light, tools/palettemodel.cpp): every parameter comes from the fit.
ModelParameters NtscModel();
// PAL: the NTSC fit's amplitude and luminance curve, with the PAL phases of the public model of
// the chip (step 25.7 degrees, hue 1 at -15 degrees). No measured PAL palette is at hand.
ModelParameters PalModel();

struct Adjustments {
  double saturation = 1;  // factor on the chroma
  double contrast = 1;    // factor on luma and chroma alike (a television's picture control)
  double brightness = 0;  // added to the luma, in luma units (255 is full scale)
  double gamma = 1;       // above 1 lifts the mid-tones, below 1 darkens them; black, white stay
  double hue = 0;         // degrees added to every hue's phase
};

// Each adjustment's name, unit, accepted range and neutral value, for command lines and help.
struct AdjustmentRange {
  const char* name;  // "saturation", as SetAdjustment takes it
  double Adjustments::*field;
  double minimum, maximum, neutral;
  const char* unit;     // "factor", "luma units", "degrees", "exponent"
  const char* meaning;  // one line of help
};
std::span<const AdjustmentRange> AdjustmentRanges();

// Refuses a value outside its range (or not a number), naming the adjustment and the range.
Status CheckAdjustments(const Adjustments& adjustments);
// Sets adjustment `name` from its text, decimal or with an exponent ("1.25", "-10", "+8",
// "2e-1"), refusing an unknown name, text that is not a number, and a value outside the range
// (quoting the text); `adjustments` is left as it was on failure.
Status SetAdjustment(Adjustments& adjustments, std::string_view name, std::string_view text);

// One entry of the model, adjusted, before rounding: R, G, B in 0..255. Total on every input: a
// parameter that is not a number gives 0.
struct ModelRgb {
  double red = 0, green = 0, blue = 0;
};
ModelRgb ModelEntry(const ModelParameters& model, const Adjustments& adjustments, int hue, int luminance);

// The model's 256 colours as a palette file. Adjustments are taken as they are (no range check).
PaletteFile ModelPalette(const ModelParameters& model, const Adjustments& adjustments = {});

// A palette file with the adjustments applied to each entry's colour as it is (entries that the
// measurement clipped stay clipped).
PaletteFile AdjustPalette(const PaletteFile& palette, const Adjustments& adjustments);

// The measured NTSC palette, data/jakub.act, compiled in.
const PaletteFile& MeasuredNtscPalette();

// The palette of a machine: NTSC the measured one, PAL the model with PalModel(), each with
// the adjustments, which are checked first. With neutral adjustments these are data/jakub.act
// and data/pal-model.act.
Result<PaletteFile> MachinePalette(Machine machine, const Adjustments& adjustments = {});

// How far one palette is from another: the CIEDE2000 difference (colour_difference.h) of each
// entry's colours, read as sRGB, and the Euclidean distance of their bytes (0..441.7).
enum class PaletteEntries {
  RegisterColours,  // the 128 even entries, the colours a colour register can hold
  All,              // all 256
};
struct PaletteDifference {
  double meanDeltaE = 0, worstDeltaE = 0;
  int worstEntry = 0;  // palette file entry (hue * 16 + luminance) of the worst difference
  double meanRgbDistance = 0, worstRgbDistance = 0;
};
PaletteDifference ComparePalettes(const PaletteFile& first, const PaletteFile& second, PaletteEntries entries);

}  // namespace gtia
