/*
 * Reads and writes whole files through POSIX descriptors, reporting a failure with the path and
 * the system's reason. A replacement takes four steps: TemporaryBeside lists a name in the
 * target's folder, WriteNewFile creates the file, RenameReplacing moves it over the target and
 * ForgetTemporary drops the name from the list. Threads share that list under one lock, so
 * RemoveTemporaryFiles can delete what is unfinished and stop new names. Code that takes the steps
 * itself must keep their order.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

namespace gtia {

Result<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t largest) {
  const std::string name = path.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(name, ReasonFor(errno, path));
  // The message is built as the argument, before close can change errno, so strerror(errno) may be
  // passed in.
  const auto refuse = [&](std::string why) {
    ::close(fd);
    return Fail(name, std::move(why));
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return refuse("a folder, not a file");
  // Refused before the buffer is allocated; the check inside the loop covers files that yield more
  // than the size they report.
  if (static_cast<uint64_t>(status.st_size) > largest) {
    return refuse(std::to_string(status.st_size) + " bytes is too long (at most " + std::to_string(largest) + ")");
  }
  // The size is a first guess only: a pipe or a growing file reads on to its end.
  std::vector<uint8_t> data(static_cast<size_t>(status.st_size));
  size_t got = 0;
  for (;;) {
    // A full buffer must grow first, since a read of 0 bytes returns 0 and would pass for the end.
    // A 10-byte file is normally read in one go, then the buffer grows to 65546 bytes and the next
    // read finds the end.
    if (got == data.size()) data.resize(data.size() + 64 * 1024);
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > largest) return refuse("too long (at most " + std::to_string(largest) + " bytes)");
  }
  ::close(fd);
  data.resize(got);
  return data;
}

int WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Going on after a write that takes nothing could loop for ever, so it counts as a full disk.
    if (n == 0) return ENOSPC;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return 0;
}

int WriteAll(int fd, std::string_view text) {
  return WriteAll(fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

namespace {

// The set and the flag change under the same lock, so a name is either listed before the removal
// or refused after it.
struct Temporaries {
  std::mutex lock;
  std::set<std::string> inTheMaking;
  bool removed = false;
};

Temporaries& TheTemporaries() {
  static Temporaries temporaries;
  return temporaries;
}

}  // namespace

std::filesystem::path TemporaryBeside(const std::filesystem::path& path) {
  // One counter serves the whole process, whatever the folder: in process 1234 the first names,
  // for out/a.bin and out/b.bin, are out/.part1234-0 and out/.part1234-1.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path name =
      path.parent_path() / (".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  Temporaries& temporaries = TheTemporaries();
  const std::lock_guard<std::mutex> guard(temporaries.lock);
  if (temporaries.removed) return {};
  temporaries.inTheMaking.insert(name.string());
  return name;
}

bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view prefix = ".part";
  if (name.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The npos test comes first because npos + 1 wraps to 0. In .part1234-0 both sides are digits;
  // .part-0 has an empty side and .part1-2-3 a second dash, so neither passes.
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

namespace {

// The device and inode of what `path` names, links followed.
std::optional<std::pair<dev_t, ino_t>> FileAt(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return std::pair(status.st_dev, status.st_ino);
}

}  // namespace

std::optional<std::string> TooLongName(const std::filesystem::path& path) {
  // The longest name the folder it would go in takes; a folder that does not exist yet is taken
  // to be of the same file system as the nearest one that does.
  std::filesystem::path folder = path.parent_path();
  std::error_code code;
  while (!folder.empty() && !std::filesystem::is_directory(folder, code)) folder = folder.parent_path();
  // pathconf gives -1 for an error or for no limit, and 255 is used then. A bare file name has no
  // folder, so the current one is asked.
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const size_t largest = longest > 0 ? static_cast<size_t>(longest) : 255;
  for (const std::filesystem::path& part : path) {
    const std::string name = part.string();
    if (name.size() > largest) {
      return "the name " + name + " is " + std::to_string(name.size()) + " bytes, at most " + std::to_string(largest);
    }
  }
  return std::nullopt;
}

std::string ReasonFor(int error, const std::filesystem::path& path) {
  std::string reason = std::strerror(error);
  if (error != ENAMETOOLONG) return reason;
  if (const auto tooLong = TooLongName(path)) return reason + " (" + *tooLong + ")";
  return reason + " (the path is " + std::to_string(path.string().size()) + " bytes)";
}

bool SameFile(const std::filesystem::path& output, const std::filesystem::path& other) {
  const auto outputFile = FileAt(output), otherFile = FileAt(other);
  if (outputFile && otherFile) return *outputFile == *otherFile;
  // One of them is yet to be made: the same name in the same folder.
  const auto entry = [](const std::filesystem::path& path) {
    // A bare name has an empty parent, which stat refuses; with "." in its place, x and ./x agree.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    return std::pair(FileAt(folder), path.filename());
  };
  const auto [outputFolder, outputName] = entry(output);
  const auto [otherFolder, otherName] = entry(other);
  if (outputFolder && otherFolder) return *outputFolder == *otherFolder && outputName == otherName;
  // A folder yet to be made too: the names alone.
  return output.lexically_normal() == other.lexically_normal();
}

// The text must be the one TemporaryBeside returned, since the list compares strings. Forgetting a
// name that is not listed does nothing.
void ForgetTemporary(const std::filesystem::path& temporary) {
  Temporaries& temporaries = TheTemporaries();
  const std::lock_guard<std::mutex> guard(temporaries.lock);
  temporaries.inTheMaking.erase(temporary.string());
}

void RemoveTemporaryFiles() {
  Temporaries& temporaries = TheTemporaries();
  const std::lock_guard<std::mutex> guard(temporaries.lock);
  temporaries.removed = true;
  // Failures are ignored, as a listed name may have no file yet.
  for (const std::string& name : temporaries.inTheMaking) ::unlink(name.c_str());
  temporaries.inTheMaking.clear();
}

Status WriteNewFile(const std::filesystem::path& temporary, std::span<const uint8_t> bytes,
                    const std::filesystem::path& shownAs) {
  if (temporary.empty()) return Fail(shownAs.string(), "not written: the program was interrupted");
  // O_EXCL refuses a name already taken, so no existing file is overwritten. For the same reason a
  // failed open unlinks nothing: what stands there was not made here.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    ForgetTemporary(temporary);
    return Fail(shownAs.string(), ReasonFor(error, shownAs));
  }
  int error = WriteAll(fd, bytes);
  // close may be the first to report a failed write, but an earlier error takes precedence. After
  // EINTR Linux has already released the descriptor, so that is not counted as a failure.
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    ForgetTemporary(temporary);
    return Fail(shownAs.string(), std::strerror(error));
  }
  // The name stays listed, so that an interruption before the rename still removes the file.
  return Success();
}

Status RenameReplacing(const std::filesystem::path& temporary, const std::filesystem::path& path) {
#if defined(RENAME_EXCHANGE) && !defined(__EMSCRIPTEN__)
  // The exchange needs something at both names, so a first write to a new path falls through to
  // the plain rename.
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    // What stood at `path` now stands under the temporary name.
    if (::unlink(temporary.c_str()) == 0) return Success();
    // Kept because the second exchange may change errno, and EISDIR is what tells a folder from
    // other failures.
    const int error = errno;
    // A folder is never replaced: it goes back where it was.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0 && error == EISDIR) {
      return Fail(path.string(), "is a folder");
    }
    return Fail(temporary.string(), "the file replaced cannot be removed: " + ReasonFor(error, temporary));
  }
  // Nothing there to exchange with, or a file system that cannot: the plain rename says which.
#endif
  if (::rename(temporary.c_str(), path.c_str()) != 0) return Fail(path.string(), ReasonFor(errno, path));
  return Success();
}

Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (std::filesystem::is_directory(status)) return Fail(path.string(), "is a folder");
  // A device or a pipe (/dev/stdout, a FIFO) takes the bytes as they come: renaming a file
  // over it would put a plain file in its place.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    // Without O_CREAT, a pipe that has vanished since the check gives an error, not a new plain
    // file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Fail(path.string(), ReasonFor(errno, path));
    const int error = WriteAll(fd, bytes);
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) return Fail(path.string(), std::strerror(error != 0 ? error : closed));
    return Success();
  }
  const std::filesystem::path temporary = TemporaryBeside(path);
  if (Status written = WriteNewFile(temporary, bytes, path); !written) return written;
  Status renamed = RenameReplacing(temporary, path);
  // Unlinked before it is forgotten, so an interruption between the two still finds the name in
  // the list.
  if (!renamed) ::unlink(temporary.c_str());
  ForgetTemporary(temporary);
  return renamed;
}

}  // namespace gtia
