#include "gtia9/batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "common/interruption.h"
#include "common/threads.h"
#include "gtia9/folder_record.h"
#include "gtia9/messages.h"
#include "gtia9/options.h"
#include "gtia9/output_folder.h"
#include "gtia9/progress.h"
#include "gtia9/report.h"
#include "gtia9/run_files.h"
#include "pictures/fitted_picture.h"
#include "viewer/viewer_image.h"

#ifndef GTIA9_VERSION
#define GTIA9_VERSION "unknown"
#endif

namespace gtia9 {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

std::set<FileIdentity> IdentitiesOf(const std::vector<std::string>& paths) {
  std::set<FileIdentity> identities;
  for (const std::string& path : paths) {
    struct stat status {};
    if (!path.empty() && ::stat(path.c_str(), &status) == 0) identities.emplace(status.st_dev, status.st_ino);
  }
  return identities;
}

// Whether `folder` is known to be gtia9's own, so that a conversion may replace its files: its
// settings.ini reads as gtia9's record; or, without one (an older gtia9 wrote none), it holds
// nothing but files of gtia9's names and temporary files of a run writing it now. A settings.ini
// of the user's, or any other file, makes it the user's.
bool IsGtia9Folder(const std::filesystem::path& folder) {
  std::error_code code;
  if (std::filesystem::exists(folder / FolderRecordName, code)) {
    const auto record = ReadFolderRecord(folder);
    return record && *record && !(*record)->version.empty();
  }
  std::filesystem::directory_iterator entries(folder, code);
  if (code) return false;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    const bool gtia9s = gtia::IsTemporaryName(name) ||
                        std::any_of(OutputNames.begin(), OutputNames.end(), [&](const char* own) { return name == own; });
    if (!gtia9s) return false;
  }
  return true;
}

// Whether a picture's files can go into `folder`: it does not exist yet, or it is gtia9's own and
// holds none of the run's inputs under a name that gtia9 writes.
bool FolderIsFree(const std::filesystem::path& folder, const std::set<FileIdentity>& inputs) {
  std::error_code code;
  const auto status = std::filesystem::status(folder, code);
  if (!std::filesystem::exists(status)) return true;
  if (!std::filesystem::is_directory(status)) return false;
  const bool holdsAnInput = std::any_of(OutputNames.begin(), OutputNames.end(), [&](const char* name) {
    struct stat file {};
    return ::stat((folder / name).c_str(), &file) == 0 && inputs.count({file.st_dev, file.st_ino}) > 0;
  });
  return !holdsAnInput && IsGtia9Folder(folder);
}

// The report may be written over no file of the run: neither an input nor a file of a picture's
// folder (which would lose the display file, or be removed with the folder's old files).
std::optional<std::string> ReportOverlap(const std::vector<std::string>& pictures,
                                         const std::vector<std::filesystem::path>& folders, const MachineChoice& machine,
                                         const std::string& report) {
  if (report.empty() || report == StandardOutputName) return std::nullopt;
  std::vector<RunFile> others;
  for (const std::string& picture : pictures) {
    if (picture != StandardInputName) others.push_back({picture, "a picture to convert"});
  }
  others.push_back({machine.chartPath, "the chart"});
  others.push_back({machine.palettePath, "the palette file"});
  for (size_t i = 0; i < folders.size(); ++i) {
    std::error_code code;
    if (!std::filesystem::is_directory(folders[i], code)) continue;  // the report's folder exists
    for (const char* name : OutputNames) {
      others.push_back({(folders[i] / name).string(), "a file of " + gtia::PrintableText(pictures[i]) + "'s folder"});
    }
  }
  return OverlappingFile(others, {{report, "the report, --report"}});
}

// "name-N", the name cut short (at a whole UTF-8 character) where the number would make it longer
// than the longest file name of the usual file systems.
std::string Numbered(const std::string& name, int n) {
  constexpr size_t LongestName = 255;
  const std::string number = "-" + std::to_string(n);
  size_t keep = std::min(name.size(), LongestName - number.size());
  while (keep > 0 && keep < name.size() && (static_cast<uint8_t>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + number;
}

}  // namespace

std::optional<Refusal> CheckConvertRequest(const std::vector<std::string>& pictures,
                                           const gtia::ConvertSettings& settings, const BatchSettings& batch) {
  const gtia::ExtraOutputs& outputs = settings.outputs;
  if (outputs.xex || outputs.cartridge || batch.coderKit) {
    if (const gtia::Status shown = gtia::CheckViewerSize(settings.fit.width, settings.fit.height); !shown) {
      std::vector<std::string> options;
      if (outputs.xex) options.emplace_back("--xex");
      if (outputs.cartridge) options.emplace_back("--car");
      if (batch.coderKit) options.emplace_back("--asm");
      std::string option;
      for (size_t i = 0; i < options.size(); ++i) {
        option += (i == 0 ? "" : i + 1 == options.size() ? " and " : ", ") + options[i];
      }
      return Refusal{option + ": " + shown.error().reason + " (--size " + std::to_string(settings.fit.width) + "x" +
                         std::to_string(settings.fit.height) + ")",
                     true};
    }
  }
  if (std::count(pictures.begin(), pictures.end(), std::string(StandardInputName)) > 1) {
    return Refusal{"- (standard input) holds one picture: give it once", true};
  }
  std::error_code code;
  const auto output = std::filesystem::status(batch.outputFolder, code);
  if (std::filesystem::exists(output) && !std::filesystem::is_directory(output)) {
    return Refusal{"-o " + gtia::PrintableText(batch.outputFolder.string()) + ": is a file, not a folder"};
  }
  if (const auto tooLong = gtia::TooLongName(batch.outputFolder)) {
    return Refusal{"-o " + gtia::PrintableText(batch.outputFolder.string()) + ": " + *tooLong};
  }
  if (!batch.reportPath.empty() && batch.reportPath != StandardOutputName) {
    const std::filesystem::path report = batch.reportPath;
    if (std::filesystem::is_directory(report, code)) {
      return Refusal{"--report " + gtia::PrintableText(batch.reportPath) + ": is a folder"};
    }
    const std::filesystem::path folder = report.parent_path().empty() ? std::filesystem::path(".") : report.parent_path();
    if (!std::filesystem::is_directory(folder, code)) {
      return Refusal{"--report " + gtia::PrintableText(batch.reportPath) + ": the folder " +
                     gtia::PrintableText(folder.string()) + " does not exist"};
    }
    if (const auto tooLong = gtia::TooLongName(report)) {
      return Refusal{"--report " + gtia::PrintableText(batch.reportPath) + ": " + *tooLong};
    }
    const bool exists = std::filesystem::exists(report, code);
    if (::access(folder.c_str(), W_OK) != 0 || (exists && ::access(report.c_str(), W_OK) != 0)) {
      return Refusal{"--report " + gtia::PrintableText(batch.reportPath) + ": cannot be written (" +
                     std::strerror(errno) + ")"};
    }
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> PictureFolders(const std::vector<std::string>& pictures,
                                                  const std::filesystem::path& outputFolder,
                                                  const std::vector<std::string>& inputs) {
  const std::set<FileIdentity> identities = IdentitiesOf(inputs);
  const auto stemOf = [](const std::string& picture) {
    if (picture == StandardInputName) return std::string("stdin");
    const std::string stem = std::filesystem::path(picture).stem().string();
    // "..." has the stem "..": a folder must never be named after a step out of the output.
    return stem.empty() || stem == "." || stem == ".." ? std::string("picture") : stem;
  };
  std::map<std::string, int> stems;
  for (const std::string& picture : pictures) ++stems[stemOf(picture)];
  std::vector<std::filesystem::path> folders;
  std::set<std::string> taken;
  std::set<FileIdentity> takenFolders;  // by a link to another picture's folder, say
  const auto isTaken = [&](const std::string& name) {
    const std::set<FileIdentity> folder = IdentitiesOf({(outputFolder / name).string()});
    return taken.count(name) > 0 || (!folder.empty() && takenFolders.count(*folder.begin()) > 0) ||
           !FolderIsFree(outputFolder / name, identities);
  };
  for (const std::string& picture : pictures) {
    std::string name = stemOf(picture);
    if (stems[name] > 1) {
      const std::string extension = std::filesystem::path(picture).extension().string();
      if (extension.size() > 1) name.append("-").append(extension, 1);
    }
    std::string unique = name;
    for (int n = 2; isTaken(unique); ++n) unique = Numbered(name, n);
    taken.insert(unique);
    const std::set<FileIdentity> folder = IdentitiesOf({(outputFolder / unique).string()});
    takenFolders.insert(folder.begin(), folder.end());
    folders.push_back(outputFolder / unique);
  }
  return folders;
}

namespace {

// The memory that the pictures in flight may take together. A picture waits until its share is
// free; one that needs more than the whole budget waits until it is the only one in flight.
class MemoryBudget {
 public:
  explicit MemoryBudget(int64_t bytes) : total_(bytes) {}

  void Take(int64_t bytes) {
    std::unique_lock<std::mutex> guard(lock_);
    freed_.wait(guard, [&] { return inFlight_ == 0 || used_ + bytes <= total_; });
    used_ += bytes;
    ++inFlight_;
  }
  void Give(int64_t bytes) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      used_ -= bytes;
      --inFlight_;
    }
    freed_.notify_all();
  }

 private:
  const int64_t total_;
  std::mutex lock_;
  std::condition_variable freed_;
  int64_t used_ = 0;
  int inFlight_ = 0;
};

}  // namespace

int RunConvert(const std::vector<std::string>& pictures, const gtia::ConvertSettings& pictureSettings,
               const MachineChoice& machine, const BatchSettings& settings, Streams& streams) {
  const auto palette = ChoosePalette(machine);
  if (!palette) {
    PrintError(streams, palette.error().Message());
    return ExitFailed;
  }
  gtia::ConvertSettings perPicture = pictureSettings;
  perPicture.lineFigures = !settings.reportPath.empty();
  FolderRecord record{GTIA9_VERSION, machine, perPicture};
  record.machine.pixelAspect = perPicture.fit.pixelAspect;
  const std::string recordText = FormatFolderRecord(record);
  gtia::NearestColourCache nearest(*palette);

  std::vector<std::string> inputs = pictures;
  inputs.push_back(machine.chartPath);
  inputs.push_back(machine.palettePath);
  const std::vector<std::filesystem::path> folders = PictureFolders(pictures, settings.outputFolder, inputs);
  if (const auto overlap = ReportOverlap(pictures, folders, machine, settings.reportPath)) {
    PrintError(streams, "convert: " + *overlap);
    return ExitFailed;
  }
  const int processors = gtia::UsableProcessors();
  const int jobs = std::clamp(settings.jobs > 0 ? settings.jobs : processors, 1,
                              std::max(1, static_cast<int>(pictures.size())));
  PrintStage(streams, "converting " + std::to_string(pictures.size()) + (pictures.size() == 1 ? " picture" : " pictures") +
                          " on " + std::to_string(jobs) + (jobs == 1 ? " thread" : " threads") + ": " +
                          FolderRecordLine(record));

  // Ctrl-C leaves no temporary file behind, and no progress bar on the terminal.
  const bool drawsProgress = settings.progress && streams.errIsTerminal;
  const gtia::InterruptionCleanup cleanup([drawsProgress] {
    if (drawsProgress) (void)gtia::WriteAll(STDERR_FILENO, std::string_view("\r\x1b[K"));
  });

  std::vector<PictureResult> results(pictures.size());
  std::vector<bool> done(pictures.size(), false);
  std::mutex lock;  // guards done, printed, the progress bar and both streams
  size_t printed = 0, finished = 0;
  ProgressBar progress(drawsProgress, pictures.size());

  // Prints every result whose predecessors are all printed, so the lines keep the given order.
  const auto printReady = [&] {
    for (; printed < results.size() && done[printed]; ++printed) {
      const PictureResult& result = results[printed];
      progress.Clear();
      if (!result.ok) {
        PrintError(streams, result.error);
        continue;
      }
      for (const std::string& warning : result.warnings) PrintWarning(streams, warning);
      PrintStage(streams, gtia::PrintableText(result.picture) + ": dither " + WordOf(DitherChoices(), result.dither) +
                              ", stages" + TimingsLine(result.times).substr(1));
      // With --report -, standard output is the report's.
      if (SaysResults(streams) && settings.reportPath != StandardOutputName) {
        streams.out << FiguresLine(result) << "\n";
        if (settings.timings) streams.out << TimingsLine(result.times) << "\n";
        streams.out << std::flush;
      }
    }
    progress.Draw(finished);
  };

  {
    const std::lock_guard<std::mutex> guard(lock);
    progress.Draw(0);
  }
  const OutputFolder::Waiting sayWaiting = [&](const std::filesystem::path& folder) {
    const std::lock_guard<std::mutex> guard(lock);
    progress.Clear();
    PrintNote(streams, WaitingNote(folder));
    progress.Draw(finished);
  };
  // What a picture will take is told from its header; one that cannot be read takes nothing
  // here and fails in its conversion, saying why. One job at a time never waits for memory
  // (the only picture in flight always has its share), so its headers are not read twice.
  MemoryBudget budget(settings.memoryBudget > 0 ? settings.memoryBudget : DefaultMemoryBudget());
  std::atomic<size_t> next{0};
  gtia::RunOnThreads(jobs, [&] {
    for (size_t i = next++; i < pictures.size(); i = next++) {
      int64_t share = 0;
      if (jobs > 1) {
        const auto need =
            gtia::PictureMemoryNeed(pictures[i] == StandardInputName ? "/dev/stdin" : pictures[i], perPicture.fit);
        if (need) share = *need;
      }
      budget.Take(share);
      PictureResult result = ConvertPictureFile(pictures[i], folders[i], perPicture, *palette, nearest, recordText,
                                                 settings.coderKit, sayWaiting);
      budget.Give(share);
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
    const std::span bytes(reinterpret_cast<const uint8_t*>(csv.data()), csv.size());
    const gtia::Status written = WriteOutputFile(streams, settings.reportPath, bytes);
    if (!written) {
      PrintError(streams, "--report: " + written.error().Message() + " (the pictures' folders are written)");
      status = ExitFailed;
    }
  }
  const auto failed = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const PictureResult& r) { return !r.ok; }));
  if (failed > 0) PrintError(streams, std::to_string(failed) + " of " + std::to_string(pictures.size()) + " pictures failed");
  return status;
}

}  // namespace gtia9
