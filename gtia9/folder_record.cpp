/*
 * Writes the settings a picture was converted with as lines of key = value, and reads them back
 * from its folder. FormatFolderRecord and ParseFolderRecord are the two directions and share the
 * word lists of the options and the table of adjustment ranges, so a word or an adjustment added
 * there is both written and read. ReadDisplayFolder joins the record, which may be absent, with
 * the display files, which may not. A key that is written by hand in FormatFolderRecord needs its
 * own branch in ReadValue.
 */
#include "gtia9/folder_record.h"

#include <charconv>
#include <sstream>

#include "common/files.h"
#include "gtia9/options.h"

namespace gtia9 {

namespace {

// Carriage returns count as blanks, so a record saved with CRLF line ends reads the same. Text of
// blanks alone gives an empty string; past that test the second search is sure to find a
// character.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A chart takes precedence over a palette file. Paths are made absolute because the record may be
// read later from another current folder, where a relative path would lead elsewhere.
std::string PaletteSource(const MachineChoice& machine) {
  if (!machine.chartPath.empty()) return "chart " + std::filesystem::absolute(machine.chartPath).string();
  if (!machine.palettePath.empty()) return "file " + std::filesystem::absolute(machine.palettePath).string();
  return "machine";
}

// Leaves `value` as it was when the word is unknown. The message does not name the key;
// ParseFolderRecord puts it in front.
template <typename T>
gtia::Status ReadWord(const std::vector<Choice<T>>& choices, const std::string& word, T& value) {
  const T* found = ValueOf(choices, word);
  if (found == nullptr) return gtia::Fail("'" + word + "' is not one of its words");
  value = *found;
  return gtia::Success();
}

// Applies one line to the record. Lines are applied in file order, so when a key such as size or
// fit is repeated, the last one wins.
gtia::Status ReadValue(const std::string& key, const std::string& value, FolderRecord& record) {
  gtia::ConvertSettings& picture = record.picture;
  if (key == "version") {
    record.version = value;
  } else if (key == "machine") {
    return ReadWord(MachineChoices(), value, record.machine.machine);
  } else if (key == "palette") {
    // rfind with position 0 tests only the start of the text. The cuts at 6 and 5 are the lengths
    // of "chart " and "file ", blank included, so the rest is the path, which may itself contain
    // blanks.
    if (value.rfind("chart ", 0) == 0) {
      record.machine.chartPath = value.substr(6);
    } else if (value.rfind("file ", 0) == 0) {
      record.machine.palettePath = value.substr(5);
    } else if (value != "machine") {
      return gtia::Fail("'" + value + "' is not machine, chart PATH or file PATH");
    }
  } else if (key == "pixel-aspect") {
    double aspect = 0;
    if (gtia::Status parsed = ParsePixelAspect(value, aspect); !parsed) return parsed;
    // Stored twice: in the machine choice as an explicit aspect, and in the fit settings, from
    // which FormatFolderRecord writes it.
    record.machine.pixelAspect = aspect;
    picture.fit.pixelAspect = aspect;
  } else if (key == "size") {
    return ParseSize(value, picture.fit.width, picture.fit.height);
  } else if (key == "fit") {
    return ReadWord(FitChoices(), value, picture.fit.fit);
  } else if (key == "slicer") {
    return ReadWord(SlicerChoices(), value, picture.slicer);
  } else if (key == "dither") {
    return ReadWord(DitherChoices(), value, picture.dither);
  } else if (key == "border") {
    return ReadWord(BorderChoices(), value, picture.border);
  } else if (key == "levels") {
    if (!SameWord(value, "auto") && !SameWord(value, "none")) return gtia::Fail("'" + value + "' is not auto or none");
    picture.adjustments.levelsAuto = SameWord(value, "auto");
  } else {
    for (const gtia::PictureAdjustmentRange& range : gtia::PictureAdjustmentRanges()) {
      if (key != range.name) continue;
      double number = 0;
      const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), number);
      // The whole value must be a number: "1.5x" parses as 1.5 but stops short of the end and is
      // refused.
      if (problem != std::errc() || end != value.data() + value.size()) return gtia::Fail("'" + value + "' is not a number");
      picture.adjustments.*range.field = number;
      // Range checking is left to the shared check, which looks at the adjustments as they stand
      // after this line.
      return gtia::CheckPictureAdjustments(picture.adjustments);
    }
  }
  // A key that matches nothing above also ends here and is ignored without an error.
  return gtia::Success();
}

}  // namespace

std::string FormatFolderRecord(const FolderRecord& record) {
  const gtia::ConvertSettings& picture = record.picture;
  const auto number = [](double value) {
    char text[32];
    // to_chars gives the shortest text that reads back as the same double, whatever the locale:
    // 3.43 is written as "3.43". That takes at most 24 characters, so 32 are enough.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  };
  std::string text = "# made by gtia9 " + record.version + ": gtia9 show and gtia9 xex read it\n";
  text += "version = " + record.version + "\n";
  text += std::string("machine = ") + WordOf(MachineChoices(), record.machine.machine) + "\n";
  text += "palette = " + PaletteSource(record.machine) + "\n";
  text += "pixel-aspect = " + number(picture.fit.pixelAspect) + "\n";
  text += "size = " + std::to_string(picture.fit.width) + "x" + std::to_string(picture.fit.height) + "\n";
  text += std::string("fit = ") + WordOf(FitChoices(), picture.fit.fit) + "\n";
  text += std::string("slicer = ") + WordOf(SlicerChoices(), picture.slicer) + "\n";
  text += std::string("dither = ") + WordOf(DitherChoices(), picture.dither) + "\n";
  text += std::string("border = ") + WordOf(BorderChoices(), picture.border) + "\n";
  text += std::string("levels = ") + (picture.adjustments.levelsAuto ? "auto" : "none") + "\n";
  for (const gtia::PictureAdjustmentRange& range : gtia::PictureAdjustmentRanges()) {
    text += std::string(range.name) + " = " + number(picture.adjustments.*range.field) + "\n";
  }
  return text;
}

// Joins the formatted record into one line such as "machine = pal, palette = machine, ...",
// leaving out the heading and the version, so records that differ only in the version give the
// same text.
std::string FolderRecordLine(const FolderRecord& record) {
  std::istringstream lines(FormatFolderRecord(record));
  std::string line, joined;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("version", 0) == 0) continue;
    joined += (joined.empty() ? "" : ", ") + line;
  }
  return joined;
}

gtia::Result<FolderRecord> ParseFolderRecord(const std::string& text) {
  FolderRecord record;
  bool aspectGiven = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // Only the first equals sign divides the line, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return gtia::Fail("line " + std::to_string(number) + " is not key = value");
    const std::string key = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
    if (gtia::Status read = ReadValue(key, value, record); !read) {
      return gtia::Fail("line " + std::to_string(number) + ", " + key + ": " + read.error().reason);
    }
    aspectGiven = aspectGiven || key == "pixel-aspect";
  }
  // Done after the loop, because the machine line may stand anywhere in the file. A record without
  // an aspect takes the one that goes with its machine, and from here on the optional holds a
  // value, which the next line relies on.
  if (!aspectGiven) record.machine.pixelAspect = record.machine.PixelAspect();
  record.picture.fit.pixelAspect = *record.machine.pixelAspect;
  return record;
}

gtia::Result<std::optional<FolderRecord>> ReadFolderRecord(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / FolderRecordName;
  std::error_code code;
  // A folder without a record is a success with an empty optional, so callers must test both the
  // result and the optional inside it.
  if (!std::filesystem::exists(path, code)) return std::optional<FolderRecord>();
  // The record is refused above 64 KiB, so a wrong file under this name is not read whole.
  const auto bytes = gtia::ReadWholeFile(path, 1 << 16);
  if (!bytes) return bytes.error();
  auto record = ParseFolderRecord(std::string(bytes->begin(), bytes->end()));
  if (!record) return gtia::Fail(path.string(), record.error().reason);
  return std::optional<FolderRecord>(std::move(*record));
}

gtia::Result<DisplayFolder> ReadDisplayFolder(const std::filesystem::path& folder) {
  // The record comes first: one that cannot be read or parsed fails the folder even if its display
  // files are good.
  auto record = ReadFolderRecord(folder);
  if (!record) return record.error();
  auto files = gtia::ReadDisplayFiles(folder);
  if (!files) return files.error();
  return DisplayFolder{std::move(*record), std::move(*files)};
}

// Only builds the paths, without looking whether the files exist. The names must match those that
// the conversion writes.
std::vector<RunFile> DisplayFileInputs(const std::filesystem::path& folder) {
  std::vector<RunFile> inputs;
  for (const char* name : {"sliced.bin", "sliced.pal", "sliced.dli"}) {
    inputs.push_back({(folder / name).string(), "a display file of the folder"});
  }
  return inputs;
}

}  // namespace gtia9
