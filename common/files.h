// Whole files, for the tools that take their inputs as they are (palette files, charts,
// pictures, display files) and write their results at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
// write beside it at once: ".partPID-N" in the same folder. It is short whatever the length of
// `path`'s own name, so a name that the system takes is never refused for what is added to it.
// The name is kept in a list of temporary files in the making until ForgetTemporary, so that an
// interrupted program can remove them all (RemoveTemporaryFiles). Once they have been removed,
// no more are handed out: the result is empty.
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);
// Whether `name` (a file name, without its folder) is one that TemporaryBeside hands out.
bool IsTemporaryName(std::string_view name);
// The temporary file has been renamed into place or removed.
void ForgetTemporary(const std::filesystem::path& temporary);
// Removes every temporary file in the making and hands out no more names. For the thread that
// handles an interruption: it takes no lock that an interrupted thread could hold for long.
void RemoveTemporaryFiles();

// Which name of `path` is longer than its file system takes: "the name NAME is 260 bytes, at
// most 255"; none when every name fits.
std::optional<std::string> TooLongName(const std::filesystem::path& path);
// The reason for the error number `error` of a call on `path`: the system's words, and for a
// name too long, which name of the path it is and how long ("... (the name NAME is 260 bytes, at
// most 255)").
std::string ReasonFor(int error, const std::filesystem::path& path);

// Whether writing a file at `output` would write over the file at `other`: the same file, links
// followed (device and inode), or the same name in the same folder, the folder's path resolved
// (for a file that does not exist yet), or the same path when its folder does not exist either.
// "b/../b/x" and a link to x are x.
bool SameFile(const std::filesystem::path& output, const std::filesystem::path& other);

// Writes `bytes` into a new file under `temporary`; on failure nothing is left under that name
// and the error names `shownAs` (the file the user asked for), with the plain reason.
Status WriteNewFile(const std::filesystem::path& temporary, std::span<const uint8_t> bytes,
                    const std::filesystem::path& shownAs);

// Renames the file `temporary` to `path`, in place of what stands there: `path` names the old
// file or the new one at every moment. A plain file at `path` is exchanged with the new one and
// then removed, where the file system can: renamed over, ext4 writes the new file's data out at
// once, its guard for programs that replace a file without syncing it, at some 0.7 ms a file.
// The files written here are made again by running again, so they are left to be written out
// in the system's own time like any new file. The error names `path`.
Status RenameReplacing(const std::filesystem::path& temporary, const std::filesystem::path& path);

// Replaces `path` with a file of `bytes`, written under a temporary name and renamed, so that
// `path` holds either its old bytes or all of the new ones. A device or a pipe at `path` is
// written into as it is, never replaced.
Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace gtia
