#include "gtia9/batch.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <set>

#include "common/files.h"
#include "common/threads.h"
#include "gtia9/palette_choice.h"
#include "gtia9/progress.h"
#include "gtia9/report.h"

namespace gtia9 {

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

int RunConvert(const std::vector<std::string>& pictures, const ConvertSettings& settings, Streams& streams) {
  const auto palette = ChoosePalette(settings.machine);
  if (!palette) {
    streams.err << "gtia9: " << palette.error().Message() << "\n";
    return ExitFailed;
  }
  gtia::NearestColourCache nearest(*palette);

  const std::vector<std::filesystem::path> folders = PictureFolders(pictures, settings.outputFolder);
  const int processors = gtia::UsableProcessors();
  const int jobs = std::clamp(settings.jobs > 0 ? settings.jobs : processors, 1,
                              std::max(1, static_cast<int>(pictures.size())));
  const int fitThreads = std::max(1, processors / jobs);

  std::vector<PictureResult> results(pictures.size());
  std::vector<bool> done(pictures.size(), false);
  std::mutex lock;  // guards done, printed, the progress bar and both streams
  size_t printed = 0, finished = 0;
  ProgressBar progress(settings.progress && streams.errIsTerminal, pictures.size());

  // Prints every result whose predecessors are all printed, so the lines keep the given order.
  const auto printReady = [&] {
    for (; printed < results.size() && done[printed]; ++printed) {
      const PictureResult& result = results[printed];
      progress.Clear();
      if (!result.ok) {
        streams.err << "gtia9: " << result.error << "\n" << std::flush;
        continue;
      }
      streams.out << FiguresLine(result) << "\n";
      if (settings.timings) streams.out << TimingsLine(result.times) << "\n";
      streams.out << std::flush;
    }
    progress.Draw(finished);
  };

  {
    const std::lock_guard<std::mutex> guard(lock);
    progress.Draw(0);
  }
  std::atomic<size_t> next{0};
  gtia::RunOnThreads(jobs, [&] {
    for (size_t i = next++; i < pictures.size(); i = next++) {
      PictureResult result = ConvertPicture(pictures[i], folders[i], settings, *palette, nearest, fitThreads);
      const std::lock_guard<std::mutex> guard(lock);
      results[i] = std::move(result);
      done[i] = true;
      ++finished;
      printReady();
    }
  });
  progress.Clear();

  int status = std::all_of(results.begin(), results.end(), [](const PictureResult& r) { return r.ok; }) ? ExitOk
                                                                                                          : ExitFailed;
  if (!settings.reportPath.empty()) {
    const std::string csv = FormatReport(results);
    const gtia::Status written = gtia::WriteFileReplacing(
        settings.reportPath, std::span(reinterpret_cast<const uint8_t*>(csv.data()), csv.size()));
    if (!written) {
      streams.err << "gtia9: " << written.error().Message() << "\n";
      status = ExitFailed;
    }
  }
  const auto failed = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const PictureResult& r) { return !r.ok; }));
  if (failed > 0) streams.err << "gtia9: " << failed << " of " << pictures.size() << " pictures failed\n";
  return status;
}

}  // namespace gtia9
