// The record a picture's folder keeps of how it was made, settings.ini, so that `gtia9 show` and
// `gtia9 xex` treat it as made (a PAL folder stays PAL). One "key = value" a line, the keys the
// convert options' names; "#" begins a comment:
//
//   # made by gtia9 0.1.0: gtia9 show and gtia9 xex read it
//   version = 0.1.0
//   machine = pal            ntsc | pal
//   palette = machine        machine | chart PATH | file PATH (where the colours came from)
//   pixel-aspect = 4.16
//   size = 80x192
//   fit = crop
//   slicer = eye
//   dither = auto
//   border = changing
//   levels = none            the picture adjustments: auto | none
//   brightness = 0           and the numbers of convert/adjustments.h
//   contrast = 0
//   gamma = 1
//   saturation = 100
//
// Keys a reader does not know are left alone, so that a later gtia9 may add some.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "convert/convert.h"
#include "formats/display_files.h"
#include "gtia9/palette_choice.h"
#include "gtia9/run_files.h"

namespace gtia9 {

inline constexpr const char* FolderRecordName = "settings.ini";

struct FolderRecord {
  std::string version;
  MachineChoice machine;  // its pixelAspect is always set
  gtia::ConvertSettings picture;
};

std::string FormatFolderRecord(const FolderRecord& record);
// The same on one line, for -v: "machine = ntsc, palette = machine, ..."
std::string FolderRecordLine(const FolderRecord& record);
// Errors name no file, and say which line is at fault.
gtia::Result<FolderRecord> ParseFolderRecord(const std::string& text);
// The record of `folder`: none when it has no settings.ini (a folder of an older gtia9, or made
// by hand); an error, naming the file, when it cannot be read or understood.
gtia::Result<std::optional<FolderRecord>> ReadFolderRecord(const std::filesystem::path& folder);

// What the commands that start from a folder (show, xex, export) read of it: its record, and its
// display files. The record is read first, so that one that cannot be understood is refused
// before the files are looked at; either error names the file at fault.
struct DisplayFolder {
  std::optional<FolderRecord> record;
  gtia::DisplayFiles files;
};
gtia::Result<DisplayFolder> ReadDisplayFolder(const std::filesystem::path& folder);
// The folder's display files as inputs of a run, for OverlappingFile.
std::vector<RunFile> DisplayFileInputs(const std::filesystem::path& folder);

}  // namespace gtia9
