#include "gtia9/convert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/program.h"
#include "common/files.h"
#include "formats/display_files.h"
#include "gtia9/output_folder.h"
#include "gtia9/palette_choice.h"
#include "gtia9/picture_file.h"
#include "gtia9/progress.h"
#include "gtia9/slicing.h"
#include "slicer/output_files.h"
#include "viewer/viewer_image.h"

namespace gtia9 {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Everything after the picture has been sliced: read back, decoded, measured and written.
bool WriteResults(const RgbPicture& fitted, const IndexedPicture& indexed, const ConvertSettings& settings,
                  const gtia::Palette& palette, OutputFolder& folder, PictureResult& result) {
  // The preview and the figures come from the files as written, through the display's decoder.
  auto packed = gtia::ReadWholeFile(folder.StagedPath(gtia::PackedPixelFileName));
  if (!packed) {
    result.error = packed.error().Message();
    return false;
  }
  auto initial = gtia::ReadWholeFile(folder.StagedPath(gtia::InitialRegisterFileName));
  if (!initial) {
    result.error = initial.error().Message();
    return false;
  }
  auto changes = gtia::ReadWholeFile(folder.StagedPath(gtia::ChangeTableFileName));
  if (!changes) {
    result.error = changes.error().Message();
    return false;
  }
  const auto files = gtia::MakeDisplayFiles(std::move(*packed), std::move(*initial), std::move(*changes));
  if (!files) {
    result.error = (folder.Path() / files.error().file).string() + ": " + files.error().reason;
    return false;
  }
  const RgbPicture sliced = ColoursOfDecoded(gtia::DecodeDisplayFiles(*files), palette);
  const RgbPicture mapped = ColoursOfIndices(indexed.width, indexed.height, indexed.indices, palette);
  result.sliced = CompareLines(fitted, sliced, 0, fitted.height);
  result.mapped = CompareLines(fitted, mapped, 0, fitted.height);
  if (!settings.reportPath.empty()) {
    for (int y = 0; y < fitted.height; ++y) {
      result.lines.push_back({CompareLines(fitted, sliced, y, y + 1), CompareLines(fitted, mapped, y, y + 1)});
    }
  }

  const std::vector<uint8_t> png = EncodePng(WidePixelPicture(sliced, settings.fit.pixelAspect));
  if (png.empty()) {
    result.error = (folder.Path() / "preview.png").string() + ": cannot be encoded";
    return false;
  }
  bool written = folder.Write("preview.png", png);
  if (written && settings.keepIndexed) {
    written = folder.Write("bc128.bin", EncodeIndexedPicture(indexed)) &&
              folder.Write("bc128.bmp", EncodeMappedBmp(indexed, palette));
  }
  // Further outputs made from the display files are staged here, so that they are committed
  // together with the rest.
  bool refused = false;  // a picture the viewer cannot show
  const auto writeViewer = [&](bool wanted, const char* name, auto build) {
    if (!written || !wanted) return;
    const auto bytes = build(*files);
    if (!bytes) {
      result.error = (folder.Path() / bytes.error().file).string() + ": " + bytes.error().reason;
      refused = true;
    }
    written = bytes && folder.Write(name, *bytes);
  };
  writeViewer(settings.writeXex, "picture.xex", gtia::BuildXex);
  writeViewer(settings.writeCartridge, "picture.car", gtia::BuildCartridge);
  if (refused) return false;
  if (!written || !folder.Commit()) {
    result.error = folder.Error();
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> PictureFolders(const std::vector<std::string>& pictures,
                                                  const std::filesystem::path& outputFolder) {
  const auto stemOf = [](const std::string& picture) {
    const std::string stem = std::filesystem::path(picture).stem().string();
    // "..." has the stem "..": a folder must never be named after a step out of the output.
    return stem.empty() || stem == "." || stem == ".." ? std::string("picture") : stem;
  };
  std::map<std::string, int> stems;
  for (const std::string& picture : pictures) ++stems[stemOf(picture)];
  std::vector<std::filesystem::path> folders;
  std::set<std::string> taken;
  for (const std::string& picture : pictures) {
    std::string name = stemOf(picture);
    if (stems[name] > 1) {
      const std::string extension = std::filesystem::path(picture).extension().string();
      if (extension.size() > 1) name.append("-").append(extension, 1);
    }
    std::string unique = name;
    for (int n = 2; taken.count(unique) > 0; ++n) unique = name + "-" + std::to_string(n);
    taken.insert(unique);
    folders.push_back(outputFolder / unique);
  }
  return folders;
}

PictureResult ConvertPicture(const std::string& picture, const std::filesystem::path& folder,
                             const ConvertSettings& settings, const gtia::Palette& palette,
                             gtia::NearestColourCache& nearest) {
  PictureResult result;
  result.picture = picture;
  result.folder = folder;
  try {
    const auto read = ReadFittedPicture(picture, settings.fit);
    if (!read) {
      result.error = read.error().Message();
      return result;
    }
    const RgbPicture& fitted = read->picture;
    result.warning = read->warning.empty() ? std::string() : picture + ": " + read->warning;
    result.times.decode = read->decodeSeconds;
    result.times.fit = read->fitSeconds;

    auto start = Clock::now();
    start = Clock::now();
    IndexedPicture indexed;
    indexed.width = fitted.width;
    indexed.height = fitted.height;
    indexed.indices = MapToPalette(fitted, palette, nearest, settings.dither);
    result.times.map = Seconds(start);

    start = Clock::now();
    OutputFolder output(folder);
    if (!output.Ok()) {
      result.error = output.Error();
      return result;
    }
    std::string error;
    if (!SliceIntoFolder(indexed, palette, output, error)) {
      result.error = picture + ": " + error;
      return result;
    }
    result.times.slice = Seconds(start);

    start = Clock::now();
    result.ok = WriteResults(fitted, indexed, settings, palette, output, result);
    result.times.write = Seconds(start);
  } catch (const std::bad_alloc&) {
    result.ok = false;
    result.error = picture + ": out of memory";
  } catch (const std::exception& failure) {
    result.ok = false;
    result.error = picture + ": " + failure.what();
  }
  return result;
}

std::string FormatPsnr(double psnr) { return std::isinf(psnr) ? std::string("inf") : FormatNumber(psnr); }

std::string FormatReport(const std::vector<PictureResult>& results) {
  std::string csv = "picture,line,sliced_mse,sliced_psnr_db,mapped_mse,mapped_psnr_db\n";
  const auto row = [&](const PictureResult& result, const std::string& line, const Quality& sliced,
                       const Quality& mapped) {
    csv += CsvField(result.picture) + "," + line + "," + FormatNumber(sliced.meanSquaredError) + "," +
           FormatPsnr(sliced.psnr) + "," + FormatNumber(mapped.meanSquaredError) + "," + FormatPsnr(mapped.psnr) +
           "\n";
  };
  for (const PictureResult& result : results) {
    if (!result.ok) continue;
    for (size_t y = 0; y < result.lines.size(); ++y) {
      row(result, std::to_string(y), result.lines[y].sliced, result.lines[y].mapped);
    }
    row(result, "all", result.sliced, result.mapped);
  }
  return csv;
}

int RunConvert(const std::vector<std::string>& pictures, const ConvertSettings& settings, std::ostream& out,
               std::ostream& err) {
  const auto chosen = ChoosePalette(settings.chartPath, settings.palettePath);
  if (!chosen) {
    err << "gtia9: " << chosen.error().Message() << "\n";
    return 1;
  }
  const gtia::Palette& palette = *chosen;
  gtia::NearestColourCache nearest(palette);

  const std::vector<std::filesystem::path> folders = PictureFolders(pictures, settings.outputFolder);
  const int processors = gtia::UsableProcessors();
  const int jobs = std::clamp(settings.jobs > 0 ? settings.jobs : processors, 1,
                              std::max(1, static_cast<int>(pictures.size())));

  std::vector<PictureResult> results(pictures.size());
  std::vector<bool> done(pictures.size(), false);
  std::mutex lock;  // guards done, printed, the progress bar and both streams
  size_t printed = 0, finished = 0;
  ProgressBar progress(settings.progress, pictures.size());

  // Prints every result whose predecessors are all printed, so the lines keep the given order.
  const auto printReady = [&] {
    for (; printed < results.size() && done[printed]; ++printed) {
      const PictureResult& result = results[printed];
      progress.Clear();
      if (!result.warning.empty()) err << "gtia9: warning: " << gtia::PrintableText(result.warning) << "\n" << std::flush;
      if (!result.ok) {
        err << "gtia9: " << result.error << "\n" << std::flush;
        continue;
      }
      out << result.picture << " -> " << result.folder.string() << ": sliced MSE "
          << FormatNumber(result.sliced.meanSquaredError) << ", PSNR " << FormatPsnr(result.sliced.psnr)
          << " dB; 128 colours MSE " << FormatNumber(result.mapped.meanSquaredError) << ", PSNR "
          << FormatPsnr(result.mapped.psnr) << " dB\n";
      if (settings.timings) {
        const StageTimes& t = result.times;
        out << "  decode " << FormatNumber(1000 * t.decode) << " ms, fit " << FormatNumber(1000 * t.fit)
            << " ms, map " << FormatNumber(1000 * t.map) << " ms, slice " << FormatNumber(1000 * t.slice)
            << " ms, write " << FormatNumber(1000 * t.write) << " ms\n";
      }
      out << std::flush;
    }
    progress.Draw(finished);
  };

  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < pictures.size(); i = next++) {
      PictureResult result = ConvertPicture(pictures[i], folders[i], settings, palette, nearest);
      const std::lock_guard<std::mutex> guard(lock);
      results[i] = std::move(result);
      done[i] = true;
      ++finished;
      printReady();
    }
  };
  {
    const std::lock_guard<std::mutex> guard(lock);
    progress.Draw(0);
  }
  {
    std::vector<std::jthread> workers;
    try {
      for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones that started share the pictures.
    }
    work();
  }
  progress.Clear();

  int status = std::all_of(results.begin(), results.end(), [](const PictureResult& r) { return r.ok; }) ? 0 : 1;
  if (!settings.reportPath.empty()) {
    const std::string csv = FormatReport(results);
    const gtia::Status written =
        gtia::WriteFileReplacing(settings.reportPath, std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()));
    if (!written) {
      err << "gtia9: " << written.error().Message() << "\n";
      status = 1;
    }
  }
  const size_t failed = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const PictureResult& r) { return !r.ok; }));
  if (failed > 0) err << "gtia9: " << failed << " of " << pictures.size() << " pictures failed\n";
  return status;
}

}  // namespace gtia9
