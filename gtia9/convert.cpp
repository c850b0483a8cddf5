#include "gtia9/convert.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "formats/bmp24.h"
#include "formats/display_files.h"
#include "gtia9/output_folder.h"
#include "gtia9/picture_file.h"
#include "viewer/viewer_image.h"

namespace gtia9 {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The error of a file in `folder`, named in full.
gtia::Error InFolder(const std::filesystem::path& folder, const gtia::Error& error) {
  return gtia::Fail((folder / error.file).string(), error.reason);
}

}  // namespace

int64_t DefaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  const int64_t half = pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize / 2 : int64_t{4} << 30;
  return std::clamp<int64_t>(half, int64_t{256} << 20, int64_t{4} << 30);
}

std::string Needs48KWarning(const std::filesystem::path& xex) {
  return gtia::PrintableText(xex.string()) +
         ": needs an Atari with 48 KiB of memory (it stops with a message on one of 32 KiB); "
         "picture.car runs on 32 KiB";
}

namespace {

// Everything after the picture has been sliced: decoded, measured and written.
gtia::Status WriteResults(const RgbPicture& fitted, const Sliced& sliced, const ConvertSettings& settings,
                          const gtia::Palette& palette, gtia::NearestColourCache& nearestColours,
                          const std::filesystem::path& folderPath, PictureResult& result) {
  // The preview and the figures come from the files through the display's decoder.
  const gtia::DisplayFiles& files = sliced.files;
  const RgbPicture shown = ColoursOfDecoded(gtia::DecodeDisplayFiles(files), palette);
  const RgbPicture mapped = ColoursOfIndices(sliced.mapped.width, sliced.mapped.height, sliced.mapped.pixels, palette);
  // The mapping is every pixel's nearest colour unless morrit's road dithered it.
  const bool mappedIsNearest = settings.slice.slicer == SlicerName::Eye || settings.slice.dither == DitherChoice::None ||
                               settings.slice.dither == DitherChoice::Default;
  const RgbPicture nearest =
      mappedIsNearest ? mapped
                      : ColoursOfIndices(fitted.width, fitted.height,
                                         MapToPalette(fitted, palette, nearestColours, Dither::None), palette);
  const auto shownErrors = gtia::MeasureLineErrors(fitted, shown);
  const auto nearestErrors = gtia::MeasureLineErrors(fitted, nearest);
  if (!shownErrors) return shownErrors.error();
  if (!nearestErrors) return nearestErrors.error();
  result.figures = {gtia::FiguresOfLines(*shownErrors, 0, fitted.height),
                    gtia::FiguresOfLines(*nearestErrors, 0, fitted.height)};
  if (!settings.reportPath.empty()) {
    for (int y = 0; y < fitted.height; ++y) {
      result.lines.push_back({gtia::FiguresOfLines(*shownErrors, y, y + 1), gtia::FiguresOfLines(*nearestErrors, y, y + 1)});
    }
  }

  // Every file is made before the folder is touched, so a picture the viewer refuses leaves
  // nothing behind.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
  outputs.emplace_back(gtia::PackedPixelFileName, files.packed);
  outputs.emplace_back(gtia::InitialRegisterFileName, std::vector<uint8_t>(files.initial.begin(), files.initial.end()));
  outputs.emplace_back(gtia::ChangeTableFileName, gtia::ChangeTableFileBytes(files));
  std::vector<uint8_t> png = PreviewPng(shown, settings.fit.pixelAspect);
  if (png.empty()) return gtia::Fail((folderPath / "preview.png").string(), "cannot be encoded");
  outputs.emplace_back("preview.png", std::move(png));
  if (settings.keepIndexed) {
    outputs.emplace_back(gtia::IndexedPictureName, gtia::EncodeIndexedPicture(sliced.mapped));
    outputs.emplace_back("bc128.bmp", gtia::EncodeBmp24(mapped));
  }
  const auto viewer = [&](bool wanted, const char* name, auto build) -> gtia::Status {
    if (!wanted) return gtia::Success();
    auto bytes = build(files);
    if (!bytes) return InFolder(folderPath, bytes.error());
    outputs.emplace_back(name, std::move(*bytes));
    return gtia::Success();
  };
  if (gtia::Status built = viewer(settings.writeXex, "picture.xex", gtia::BuildXex); !built) return built;
  if (settings.writeXex && gtia::XexNeeds48K(files)) result.warnings.push_back(Needs48KWarning(folderPath / "picture.xex"));
  if (gtia::Status built = viewer(settings.writeCartridge, "picture.car", gtia::BuildCartridge); !built) return built;

  auto folder = OutputFolder::Open(folderPath);
  if (!folder) return folder.error();
  for (const auto& [name, bytes] : outputs) {
    if (gtia::Status written = folder->Write(name, bytes); !written) return written;
  }
  return folder->Commit(OutputFolder::Set::Whole);
}

}  // namespace

PictureResult ConvertPicture(const std::string& picture, const std::filesystem::path& folder,
                             const ConvertSettings& settings, const gtia::Palette& palette,
                             gtia::NearestColourCache& nearest) {
  PictureResult result;
  result.picture = picture;
  result.folder = folder;
  const auto fail = [&](const gtia::Error& error) {
    result.error = error.Message();
    return result;
  };
  try {
    const auto read = ReadFittedPicture(picture, settings.fit);
    if (!read) return fail(read.error());
    const RgbPicture& fitted = read->picture;
    if (!read->warning.empty()) result.warnings.push_back(gtia::PrintableText(picture + ": " + read->warning));
    result.times.decode = read->decodeSeconds;
    result.times.fit = read->fitSeconds;

    auto start = Clock::now();
    const auto sliced = SliceFitted(fitted, palette, nearest, settings.slice);
    if (!sliced) return fail(gtia::Fail(picture, sliced.error().reason));
    result.times.map = sliced->mapSeconds;
    result.times.slice = Seconds(start) - sliced->mapSeconds;

    start = Clock::now();
    const gtia::Status written = WriteResults(fitted, *sliced, settings, palette, nearest, folder, result);
    if (!written) return fail(written.error());
    result.times.write = Seconds(start);
    result.ok = true;
  } catch (const std::bad_alloc&) {
    return fail(gtia::Fail(picture, "out of memory"));
  } catch (const std::exception& failure) {
    return fail(gtia::Fail(picture, failure.what()));
  }
  return result;
}

}  // namespace gtia9
