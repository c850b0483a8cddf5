// Whole files, for the tools that take their inputs as they are (palette files, charts,
// pictures, display files) and write their results at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace gtia {

// The file's bytes; refuses a folder and a file longer than `largest` bytes (reading no more
// of it than that).
Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t largest = uint64_t{1} << 31);

// Writes all of `bytes` to `fd`, going on after interrupted and short writes. Returns 0, or the
// error number of the write that failed (ENOSPC when the system takes nothing more).
int WriteAll(int fd, std::span<const uint8_t> bytes);
int WriteAll(int fd, std::string_view text);

// A name for a temporary file beside `path`, unique among the processes and threads that may
// write beside it at once: "NAME.partPID-N". The name is kept in a list of temporary files in
// the making until ForgetTemporary, so that an interrupted program can remove them all
// (RemoveTemporaryFiles). Once they have been removed, no more are handed out: the result is
// empty.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);
// The temporary file has been renamed into place or removed.
void ForgetTemporary(const std::filesystem::path& temporary);
// Removes every temporary file in the making and hands out no more names. For the thread that
// handles an interruption: it takes no lock that an interrupted thread could hold for long.
void RemoveTemporaryFiles();

// Writes `bytes` into a new file under `temporary`; on failure nothing is left under that name
// and the error names `shownAs` (the file the user asked for), with the plain reason.
Status WriteNewFile(const std::filesystem::path& temporary, std::span<const uint8_t> bytes,
                    const std::filesystem::path& shownAs);

// Replaces `path` with a file of `bytes`, written under a temporary name and renamed, so that
// `path` holds either its old bytes or all of the new ones. A device or a pipe at `path` is
// written into as it is, never replaced.
Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace gtia
