// How gtia9 speaks to the user on standard error: every line starts "gtia9: ", a warning
// "gtia9: warning: ", and control bytes of names the user gave are shown escaped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

#include "gtia9/commands.h"

namespace gtia9 {

void PrintError(Streams& streams, std::string_view message);
void PrintWarning(Streams& streams, std::string_view message);  // not with -q
void PrintNote(Streams& streams, std::string_view message);     // what gtia9 is doing; not with -q
void PrintStage(Streams& streams, std::string_view message);    // with -v only
// The note for a wait on a folder that another run writes.
std::string WaitingNote(const std::filesystem::path& folder);
// What a command prints on standard output as its result, line by line; not with -q.
bool SaysResults(const Streams& streams);
// Writes a command's one output file on standard output ("-o -").
gtia::Status WriteStandardOutput(Streams& streams, std::span<const uint8_t> bytes);
// Writes a command's one output file at `path`, replacing it whole, or on standard output for "-".
gtia::Status WriteOutputFile(Streams& streams, const std::string& path, std::span<const uint8_t> bytes);

}  // namespace gtia9
