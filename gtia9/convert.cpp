/*
 * Turns one picture into a folder of display files and reports the outcome in a PictureResult,
 * with standard exceptions turned into its error text. ConvertPictureFile wraps ConvertOrFail,
 * which reads and fits the picture, converts it, builds the coder's kit on request and passes
 * everything to WriteFolder, recording times, warnings and figures on the way. The output folder
 * is opened only once all the bytes exist in memory, and its commit comes last. The memory budget
 * and the 48 KiB warning stand apart from that path.
 */
#include "gtia9/convert.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "gtia9/commands.h"
#include "gtia9/folder_record.h"
#include "gtia9/output_folder.h"
#include "kit/coder_kit.h"
#include "pictures/fitted_picture.h"

namespace gtia9 {

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every file is made before the folder is touched, and the folder takes them all or none.
gtia::Status WriteFolder(const std::filesystem::path& folderPath, const gtia::Conversion& conversion,
                         const std::string& record, const std::vector<gtia::KitFile>& kit,
                         const OutputFolder::Waiting& waiting) {
  // Each early return below leaves before Commit, so a failed write never reaches the step that
  // makes the new files count.
  auto folder = OutputFolder::Open(folderPath, waiting);
  if (!folder) return folder.error();
  for (const gtia::OutputFile& output : conversion.outputs) {
    if (gtia::Status written = folder->Write(output.name, output.bytes); !written) return written;
  }
  for (const gtia::KitFile& file : kit) {
    // The kit's files go under a subfolder by name alone, so picture.s is written as asm/picture.s
    // and is committed together with the display files.
    const std::string name = std::string(CoderKitFolderName) + "/" + file.name;
    if (gtia::Status written = folder->Write(name, file.bytes); !written) return written;
  }
  const std::span<const uint8_t> recordBytes(reinterpret_cast<const uint8_t*>(record.data()), record.size());
  if (gtia::Status written = folder->Write(FolderRecordName, recordBytes); !written) return written;
  return folder->Commit(OutputFolder::Set::Whole);
}

// "picture.xex and picture.car were not written, the other files were"
std::string NotWritten(const gtia::Conversion& conversion) {
  // Expects at least one refused output, which the caller checks. Three names would read "a and b
  // and c were".
  std::string names;
  for (size_t i = 0; i < conversion.refused.size(); ++i) {
    names += (i == 0 ? "" : " and ") + conversion.refused[i].file;
  }
  return names + (conversion.refused.size() > 1 ? " were" : " was") + " not written, the other files were";
}

}  // namespace

int64_t DefaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 for a value it does not know, and then 4 GiB stands in. The product is
  // widened to 64 bits first, since a 32-bit long would overflow. A machine of 6 GiB gets 3 GiB,
  // one of 16 GiB is held to 4 GiB, and one of 256 MiB is raised from 128 to 256 MiB.
  const int64_t half = pages > 0 && pageSize > 0 ? int64_t{pages} * pageSize / 2 : int64_t{4} << 30;
  return std::clamp<int64_t>(half, int64_t{256} << 20, int64_t{4} << 30);
}

std::string Needs48KWarning(const std::filesystem::path& xex) {
  return gtia::PrintableText(xex.string()) +
         ": needs an Atari with 48 KiB of memory (it stops with a message on one of 32 KiB); "
         "picture.car runs on 32 KiB";
}

namespace {

PictureResult ConvertOrFail(const std::string& picture, const std::filesystem::path& folder,
                            const gtia::ConvertSettings& settings, const gtia::Palette& palette,
                            gtia::NearestColourCache& nearest, const std::string& record, bool coderKit,
                            const OutputFolder::Waiting& waiting) {
  PictureResult result;
  result.picture = picture;
  result.folder = folder;
  // Returns the result as filled so far, so a failed picture still carries the warnings and stage
  // times gathered before the failure; ok stays false.
  const auto fail = [&](const gtia::Error& error) {
    result.error = error.Message();
    return result;
  };
  auto read = gtia::ReadFittedPicture(picture == StandardInputName ? "/dev/stdin" : picture, settings.fit);
  if (!read) return fail(read.error());
  if (!read->warning.empty()) result.warnings.push_back(gtia::PrintableText(picture + ": " + read->warning));
  result.times.decode = read->decodeSeconds;
  result.times.fit = read->fitSeconds;

  // The fitted picture is moved out of `read`, so its warning and times have to be taken before
  // this call.
  const auto conversion = gtia::ConvertFitted(std::move(read->picture), palette, nearest, settings);
  if (!conversion) {
    const gtia::Error& error = conversion.error();
    // An error without a file is about the picture itself; one with a file is about an output, and
    // is named by its path in the folder.
    return fail(error.file.empty() ? gtia::Fail(picture, error.reason) : gtia::Fail((folder / error.file).string(), error.reason));
  }
  result.times.map = conversion->seconds.map;
  result.times.slice = conversion->seconds.slice;
  for (const gtia::Warning& warning : conversion->warnings) {
    const std::string about = warning.file.empty() ? picture : (folder / warning.file).string();
    result.warnings.push_back(gtia::PrintableText(about + ": " + warning.text));
  }
  result.figures = conversion->figures;
  result.dither = conversion->dither;
  result.lines = conversion->lines;

  const auto start = Clock::now();
  // The size was checked against the viewer's before the run, so the kit refuses nothing here.
  std::vector<gtia::KitFile> kit;
  if (coderKit) {
    auto built = gtia::BuildCoderKit(conversion->files);
    if (!built) return fail(gtia::Fail((folder / built.error().file).string(), built.error().reason));
    kit = std::move(*built);
  }
  if (const gtia::Status written = WriteFolder(folder, *conversion, record, kit, waiting); !written) return fail(written.error());
  // The write stage is the conversion's own show time plus the time since `start`, which covers
  // building the kit and committing the folder.
  result.times.write = conversion->seconds.show + Seconds(start);
  // What was made is kept; an output the viewer refused fails the picture, naming the file.
  if (!conversion->refused.empty()) {
    const gtia::Error& refused = conversion->refused.front();
    return fail(gtia::Fail((folder / refused.file).string(), refused.reason + "; " + NotWritten(*conversion)));
  }
  result.ok = true;
  return result;
}

}  // namespace

PictureResult ConvertPictureFile(const std::string& picture, const std::filesystem::path& folder,
                                 const gtia::ConvertSettings& settings, const gtia::Palette& palette,
                                 gtia::NearestColourCache& nearest, const std::string& record, bool coderKit,
                                 const OutputFolder::Waiting& waiting) {
  // A throw loses the result that ConvertOrFail was filling, so this spare one holds what the
  // caller needs to tell which picture failed.
  PictureResult failed;
  failed.picture = picture;
  failed.folder = folder;
  try {
    // std::bad_alloc derives from std::exception, so its handler must come first to give the
    // plainer message.
    return ConvertOrFail(picture, folder, settings, palette, nearest, record, coderKit, waiting);
  } catch (const std::bad_alloc&) {
    failed.error = gtia::Fail(picture, "out of memory").Message();
  } catch (const std::exception& failure) {
    failed.error = gtia::Fail(picture, failure.what()).Message();
  }
  return failed;
}

}  // namespace gtia9
