// Arbitrary bytes as a small fitted picture for the eye slicer, with each of its dithers and a
// changing or fixed border: every result must pass the display files' checks and decode to
// exactly the colours the slicer meant for each line, a fixed border must never change, and the
// slicer must never fail on a picture of a size the display holds.
//
//   byte 0   width / 2 - 1 (mod 16): 2..32 pixels
//   byte 1   height - 1 (mod 48): 1..48 lines
//   byte 2   the dither (mod 3), and the border: changing below 128, fixed from 128
//   then     red, green, blue of each pixel, row by row; missing bytes are 0
#include <cstdint>
#include <vector>

#include "colour/chart.h"
#include "colour/palette_model.h"
#include "colour/palette_file.h"
#include "eye/eye_slicer.h"
#include "formats/display_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gtia::Palette palette = gtia::PaletteOfFile(gtia::MeasuredNtscPalette());
  if (size < 3) return 0;
  gtia::RgbPicture picture;
  picture.width = 2 * (data[0] % 16 + 1);
  picture.height = data[1] % 48 + 1;
  picture.rgb.assign(3 * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height), 0);
  for (size_t i = 3; i < size && i - 3 < picture.rgb.size(); ++i) picture.rgb[i - 3] = data[i];
  const gtia::Dither dithers[] = {gtia::Dither::Diffuse, gtia::Dither::None,
                                          gtia::Dither::Ordered};
  gtia::eye::EyeSettings settings;
  settings.dither = dithers[data[2] % 3];
  settings.border = data[2] < 128 ? gtia::Border::Changing : gtia::Border::Fixed;

  const auto sliced = gtia::eye::SliceForTheEye(picture, palette, settings);
  if (!sliced) __builtin_trap();
  const auto files = gtia::eye::EncodeDisplayFiles(*sliced);
  if (!files || !gtia::CheckDisplayFiles(*files)) __builtin_trap();
  if (settings.border == gtia::Border::Fixed && !gtia::BorderStaysFixed(*files)) __builtin_trap();
  const gtia::DecodedPicture decoded = gtia::DecodeDisplayFiles(*files);
  const std::vector<uint8_t> lines = gtia::eye::LineColours(*sliced);
  for (size_t y = 0; y < static_cast<size_t>(picture.height); ++y) {
    for (size_t x = 0; x < static_cast<size_t>(picture.width); ++x) {
      const size_t at = y * static_cast<size_t>(picture.width) + x;
      const uint8_t meant = lines[9 * y + sliced->registers[at]];
      if (decoded.colourBytes[at] != meant * 2) __builtin_trap();
    }
  }
  return 0;
}
