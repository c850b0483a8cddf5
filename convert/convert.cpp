/*
 * Takes a picture through to the display files and the other outputs made from them.
 * ConvertPicture checks its input, fits the picture and passes it to ConvertFitted, which adjusts
 * it, settles the dither and slices it; ShowSliced then decodes the files again, measures the
 * result and gathers the outputs. DraftOfFitted shares the adjusting step but returns only a
 * decoded picture. One nearest-colour cache serves both the slicing and the figures, and the
 * public functions turn standard exceptions into failures.
 */
#include "convert/convert.h"

#include <chrono>
#include <exception>
#include <new>

#include "convert/dither_choice.h"
#include "formats/bmp24.h"
#include "formats/png.h"
#include "quantizer/mapping.h"
#include "viewer/viewer_image.h"

namespace gtia {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> BytesOf(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The figures of the shown picture and of the plain 128-colour mapping, whole and line by line.
Status MeasureFigures(const RgbPicture& fitted, const RgbPicture& shown, const RgbPicture& nearest,
                      bool lineFigures, Conversion& conversion) {
  // This order fixes the indices used below: 0 is the shown picture, 1 the nearest mapping.
  const RgbPicture* results[] = {&shown, &nearest};
  const auto errors = MeasureLineErrorsOfEach(fitted, results);
  if (!errors) return errors.error();
  const LineErrors &shownErrors = (*errors)[0], &nearestErrors = (*errors)[1];
  conversion.figures = {FiguresOfLines(shownErrors, 0, fitted.height), FiguresOfLines(nearestErrors, 0, fitted.height)};
  if (lineFigures) {
    for (int y = 0; y < fitted.height; ++y) {
      // The end line is excluded, so y to y + 1 is one line and 0 to the height is the whole
      // picture.
      conversion.lines.push_back({FiguresOfLines(shownErrors, y, y + 1), FiguresOfLines(nearestErrors, y, y + 1)});
    }
  }
  return Success();
}

// Everything made of the sliced picture: the shown picture, the figures and the outputs.
Status ShowSliced(const Sliced& sliced, const Palette& palette, NearestColourCache& nearestColours,
                  const ConvertSettings& settings, Conversion& conversion) {
  // The caller must have filled `conversion.fitted` already. It holds the adjusted picture, so the
  // figures measure the loss against that and not against the picture first given.
  const RgbPicture& fitted = conversion.fitted;
  const DisplayFiles& files = sliced.files;
  // The shown picture and its figures come from the files through the display's decoder.
  conversion.shown = ColoursOfDecoded(DecodeDisplayFiles(files), palette);
  const RgbPicture mapped = ColoursOfIndices(sliced.mapped.width, sliced.mapped.height, sliced.mapped.pixels, palette);
  // The comparison picture has to be undithered; where the slicer's own mapping already is, it is
  // reused instead of mapping every pixel again.
  const RgbPicture nearest =
      sliced.mappedIsNearest
          ? mapped
          : ColoursOfIndices(fitted.width, fitted.height, MapToPalette(fitted, palette, nearestColours, Dither::None),
                             palette);
  if (Status measured = MeasureFigures(fitted, conversion.shown, nearest, settings.lineFigures, conversion); !measured) {
    return measured;
  }

  std::vector<OutputFile>& outputs = conversion.outputs;
  outputs.push_back({PackedPixelFileName, files.packed});
  outputs.push_back({InitialRegisterFileName, BytesOf(files.initial)});
  outputs.push_back({ChangeTableFileName, ChangeTableFileBytes(files)});
  const ExtraOutputs& extra = settings.outputs;
  if (extra.preview) {
    std::vector<uint8_t> png = PreviewPng(conversion.shown, settings.fit.pixelAspect);
    // An empty result means the encoder failed, and that ends the whole conversion, unlike a
    // refused program or cartridge.
    if (png.empty()) return Fail("preview.png", "cannot be encoded");
    outputs.push_back({"preview.png", std::move(png)});
  }
  if (extra.indexed) {
    outputs.push_back({IndexedPictureName, EncodeIndexedPicture(sliced.mapped)});
    outputs.push_back({"bc128.bmp", EncodeBmp24(mapped)});
  }
  // The viewer's refusal of a picture leaves the rest made.
  if (extra.xex) {
    if (auto xex = BuildXex(files); !xex) {
      // The reason is wrapped again under the output's name, so that the user can tell which of
      // the files was refused.
      conversion.refused.push_back(Fail("picture.xex", xex.error().reason));
    } else {
      outputs.push_back({"picture.xex", std::move(*xex)});
    }
    // At this point only picture.xex can have been refused, as the cartridge comes later; the
    // memory warning is therefore given only for a program that was made.
    if (conversion.refused.empty() && XexNeeds48K(files)) {
      conversion.warnings.push_back(
          {"picture.xex", "needs an Atari with 48 KiB of memory (it stops with a message on one of 32 KiB); "
                          "picture.car runs on 32 KiB"});
    }
  }
  if (extra.cartridge) {
    if (auto cartridge = BuildCartridge(files); !cartridge) {
      conversion.refused.push_back(Fail("picture.car", cartridge.error().reason));
    } else {
      outputs.push_back({"picture.car", std::move(*cartridge)});
    }
  }
  conversion.files = files;
  return Success();
}

// The fitted picture adjusted as the settings say, and the dither its slicer is to be given:
// artwork keeps its flat areas flat, it is not dithered unless the settings ask for it.
Dither AdjustFitted(RgbPicture& fitted, const Palette& palette, const ConvertSettings& settings) {
  // Adjusting comes first because LooksFlat below must judge the picture that will be sliced.
  if (!IsNeutral(settings.adjustments)) AdjustPicture(fitted, settings.adjustments, palette);
  if (settings.dither != Dither::Default) return settings.dither;
  if (LooksFlat(fitted)) return Dither::None;
  // Reached only when the settings leave the choice open and the picture is not flat: Eye then
  // diffuses, and other slicers get no dither.
  return settings.slicer == SlicerName::Eye ? Dither::Diffuse : Dither::None;
}

}  // namespace

Result<Conversion> ConvertFitted(RgbPicture fitted, const Palette& palette, NearestColourCache& nearest,
                                 const ConvertSettings& settings) {
  // AdjustPicture would quietly clamp a value outside its range, so it has to be refused before
  // that call.
  if (Status checked = CheckPictureAdjustments(settings.adjustments); !checked) return checked.error();
  try {
    Conversion conversion;
    conversion.fitted = std::move(fitted);
    auto start = Clock::now();
    conversion.dither = AdjustFitted(conversion.fitted, palette, settings);
    // The warning recommends levels auto, so it is pointless when that is on. It looks at the
    // adjusted picture: raised brightness may already have cured the dark tones.
    if (!settings.adjustments.levelsAuto) {
      if (auto warning = ExposureWarning(conversion.fitted, palette)) conversion.warnings.push_back({"", std::move(*warning)});
    }
    const double adjustSeconds = SecondsSince(start);
    const auto sliced = SliceFitted(conversion.fitted, palette, nearest, settings.slicer, conversion.dither, settings.border);
    if (!sliced) return sliced.error();
    // Adjusting has no figure of its own and is counted as mapping time.
    conversion.seconds.map = adjustSeconds + sliced->mapSeconds;
    conversion.seconds.slice = sliced->sliceSeconds;
    start = Clock::now();
    if (Status shown = ShowSliced(*sliced, palette, nearest, settings, conversion); !shown) return shown.error();
    conversion.seconds.show = SecondsSince(start);
    return conversion;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so its handler must stand first to give this
    // message.
    return Fail("out of memory");
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}

Result<RgbPicture> DraftOfFitted(RgbPicture fitted, const Palette& palette, NearestColourCache& nearest,
                                 const ConvertSettings& settings, Dither* dither) {
  if (Status checked = CheckPictureAdjustments(settings.adjustments); !checked) return checked.error();
  try {
    const Dither full = AdjustFitted(fitted, palette, settings);
    // The draft keeps the full conversion's dither when that is none or the slicer is Morrit
    // anyway; otherwise Ordered takes its place. Eye with default settings on a picture that is
    // not flat would diffuse, so its draft is Ordered.
    const Dither draft = settings.slicer == SlicerName::Morrit || full == Dither::None ? full : Dither::Ordered;
    // Set before slicing, so the caller learns the dither even if the slicing fails.
    if (dither != nullptr) *dither = draft;
    const auto sliced = SliceFitted(fitted, palette, nearest, SlicerName::Morrit, draft, settings.border);
    if (!sliced) return sliced.error();
    return ColoursOfDecoded(DecodeDisplayFiles(sliced->files), palette);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}

Result<Conversion> ConvertPicture(const RgbPicture& picture, const Palette& palette, const ConvertSettings& settings) {
  // The sides are tested first, so a negative one never reaches the casts, where it would become a
  // huge number. A picture of 320 x 192 must hold exactly 184320 bytes.
  if (picture.width < 1 || picture.height < 1 ||
      picture.rgb.size() != 3 * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    return Fail("a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " pixels and " + std::to_string(picture.rgb.size()) + " bytes of colour cannot be converted");
  }
  if (Status size = CheckDisplaySize(settings.fit.width, settings.fit.height); !size) return size.error();
  // The negated form also turns away a NaN.
  if (!(settings.fit.pixelAspect >= MinPixelAspect && settings.fit.pixelAspect <= MaxPixelAspect)) {
    return Fail("a pixel aspect of " + std::to_string(settings.fit.pixelAspect) + " is outside 0.25..16");
  }
  try {
    const auto start = Clock::now();
    RgbPicture fitted = FitPicture(picture, settings.fit);
    const double fitSeconds = SecondsSince(start);
    NearestColourCache nearest(palette);
    auto conversion = ConvertFitted(std::move(fitted), palette, nearest, settings);
    // ConvertFitted fills a Conversion of its own and knows nothing of the fitting, so that time
    // is added afterwards, and only on success.
    if (conversion) conversion->seconds.fit = fitSeconds;
    return conversion;
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}

}  // namespace gtia
