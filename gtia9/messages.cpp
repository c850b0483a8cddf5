/*
 * Prints messages to the error stream, flushed at once, and writes a command's output bytes to
 * standard output or a file. The verbosity in Streams decides what appears: errors at any setting,
 * warnings and notes unless quiet, stages when verbose. Each printer escapes the whole message, so
 * callers pass names as they are.
 */
#include "gtia9/messages.h"

#include <ostream>
#include <string>

#include "common/files.h"
#include "common/result.h"

namespace gtia9 {

void PrintError(Streams& streams, std::string_view message) {
  streams.err << "gtia9: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

void PrintWarning(Streams& streams, std::string_view message) {
  if (streams.verbosity == Verbosity::Quiet) return;
  streams.err << "gtia9: warning: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

void PrintNote(Streams& streams, std::string_view message) {
  if (streams.verbosity == Verbosity::Quiet) return;
  streams.err << "gtia9: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

// Returns the bare text; escaping and the "gtia9: " prefix are left to the function that prints
// it.
std::string WaitingNote(const std::filesystem::path& folder) {
  return "waiting for " + folder.string() + ": another gtia9 run is writing it";
}

void PrintStage(Streams& streams, std::string_view message) {
  if (streams.verbosity != Verbosity::Verbose) return;
  streams.err << "gtia9: " << gtia::PrintableText(std::string(message)) << "\n" << std::flush;
}

bool SaysResults(const Streams& streams) { return streams.verbosity != Verbosity::Quiet; }

gtia::Status WriteStandardOutput(Streams& streams, std::span<const uint8_t> bytes) {
  streams.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushed before the test, since a buffered write may fail only when the bytes really go out.
  streams.out.flush();
  if (!streams.out) return gtia::Fail("standard output", "cannot be written");
  return gtia::Success();
}

}  // namespace gtia9

namespace gtia9 {

gtia::Status WriteOutputFile(Streams& streams, const std::string& path, std::span<const uint8_t> bytes) {
  if (path == StandardOutputName) return WriteStandardOutput(streams, bytes);
  return gtia::WriteFileReplacing(path, bytes);
}

}  // namespace gtia9
