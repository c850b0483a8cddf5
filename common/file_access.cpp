/*
 * Opens files by name and gives byte, integer and block access at any offset through one 128 KiB
 * window per file. Small writes change the window and widen a dirty range, which reaches the disk
 * when another window is loaded, a large transfer is made or the file is closed. The typed read
 * and write functions all end in Read or Write, which also move the position that the overloads
 * without an offset use. Open files are handed to the Program, and Close flushes before releasing
 * them. The code relies on FatalError and Refuse not returning.
 */
#include "common/file_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace gtia {

namespace {

// Windows start at multiples of this size, so an offset belongs to exactly one window.
constexpr int64_t WindowSize = 128 * 1024;
// Positions and lengths are handed out as 32-bit signed numbers, so no write may end beyond this
// offset.
constexpr int64_t LargestOffset = std::numeric_limits<int32_t>::max();

// The largest file size the process may write. RLIM_INFINITY is translated first, since casting it
// to a signed number would not give a large limit.
int64_t FileSizeLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(limit.rlim_cur);
}

// A file without any write bit is read-only for everyone, the administrator included: it is
// neither written nor deleted, so running as root changes nothing.
bool IsReadOnly(const struct stat& status) { return (status.st_mode & 0222) == 0; }

std::string BaseName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// "a.act" gives ".", "/a.act" gives "/" and "x/a.act" gives "x".
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

bool FolderExists(const std::string& name) {
  struct stat status {};
  return ::stat(FolderOf(name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void CheckName(const std::string& name, Where where) {
  if (name.empty()) FatalError("Bad file name or number", where);
  // Wildcards name a set of files, never one file to open.
  const std::string base = BaseName(name);
  // Only the last part of the name is searched for wildcards, but a zero byte is refused anywhere,
  // as it would cut the name short in the system calls.
  if (base.find_first_of("*?") != std::string::npos || name.find('\0') != std::string::npos) {
    FatalError("Bad file name", where);
  }
}

// Tries read and write, then write only, then read only, and reports in `access` which one worked.
// Returns -1 with errno set on failure, which the caller turns into a message.
int OpenWithFallback(const std::string& path, bool create, Access& access) {
  struct stat status {};
  const bool exists = ::stat(path.c_str(), &status) == 0;
  // A folder can be opened for reading, so without this test the last fallback would succeed on
  // one.
  if (exists && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int flags = O_CLOEXEC | (create ? O_CREAT : 0);
  if (!(exists && IsReadOnly(status))) {
    access = Access::ReadWrite;
    const int fd = ::open(path.c_str(), O_RDWR | flags, 0666);
    // Only a refusal of access leads on to a weaker mode. Other errors, and failures to create a
    // new file, would not be cured by asking for less.
    if (fd >= 0 || !exists || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
    access = Access::WriteOnly;
    const int writeOnly = ::open(path.c_str(), O_WRONLY | flags, 0666);
    if (writeOnly >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return writeOnly;
  }
  access = Access::ReadOnly;
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

OpenFile& Open(Program& program, const std::string& name, bool mustExist, Where where) {
  CheckName(name, where);
  const std::string path = ResolveName(name);
  if (mustExist) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      // errno is examined before FolderExists, whose own stat call may change it.
      if (errno != ENOENT) FatalError(MessageForError(errno), where);
      if (!FolderExists(path)) FatalError("Path not found", where);
      Refuse(name + ": no such file");
    }
  }
  Access access = Access::ReadWrite;
  const int fd = OpenWithFallback(path, !mustExist, access);
  if (fd < 0) FatalError(MessageForError(errno), where);
  struct stat status {};
  // Asks the descriptor and not the name, so size and identity belong to the file that was really
  // opened, even if the name now leads elsewhere.
  if (::fstat(fd, &status) != 0) {
    // close may overwrite errno, so the cause is kept first.
    const int error = errno;
    ::close(fd);
    FatalError(MessageForError(error), where);
  }
  return program.Adopt(std::make_unique<OpenFile>(fd, path, access, status.st_size,
                                                  std::pair<uint64_t, uint64_t>(status.st_dev, status.st_ino),
                                                  S_ISREG(status.st_mode), status.st_blksize));
}

}  // namespace

// ENOENT becomes "Path not found", so callers that can tell a missing file from a missing folder
// test for that before coming here.
std::string MessageForError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Path not found";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return "Bad file name";
    case EAGAIN:
    case ETXTBSY:
    case EBUSY:
      return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case ENOMEM:
      return "Out of memory";
    default:
      return "Path/File access error";
  }
}

// Finds a file whose name differs only in case. An exact match wins, and lstat lets even a
// dangling link count as one. The folder part has to be spelled exactly; with no match the name
// comes back unchanged, so that opening it creates or reports it as given.
std::string ResolveName(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0) return name;
  const std::string folder = FolderOf(name);
  const std::string base = BaseName(name);
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return name;
  std::string best;
  while (const dirent* entry = ::readdir(directory)) {
    // readdir has no fixed order, so the smallest name in byte order is taken: with PAL.ACT and
    // Pal.act present, pal.act resolves to PAL.ACT.
    if (::strcasecmp(entry->d_name, base.c_str()) == 0 && (best.empty() || entry->d_name < best)) {
      best = entry->d_name;
    }
  }
  ::closedir(directory);
  if (best.empty()) return name;
  return name.substr(0, name.size() - base.size()) + best;
}

// Both lengths start equal. length_ then runs ahead of diskLength_ while written bytes wait in the
// window. The block size is kept at 1 or more because SafeToBuffer divides by it.
OpenFile::OpenFile(int fd, std::string path, Access access, int64_t diskLength,
                   std::pair<uint64_t, uint64_t> identity, bool regular, int64_t blockSize)
    : fd_(fd),
      path_(std::move(path)),
      identity_(identity),
      access_(access),
      diskLength_(diskLength),
      length_(diskLength),
      sizeLimit_(FileSizeLimit()),
      regular_(regular),
      blockSize_(std::max<int64_t>(blockSize, 1)) {}

OpenFile::~OpenFile() { CloseQuietly(); }

// Moves the window to windowStart, a multiple of WindowSize. The flush must come first, because
// the dirty range is relative to the old start and its bytes are about to be replaced.
void OpenFile::Load(int64_t windowStart, Where where) {
  Flush(where);
  if (window_.empty()) window_.resize(static_cast<size_t>(WindowSize));
  const int64_t onDisk = std::clamp<int64_t>(diskLength_ - windowStart, 0, WindowSize);
  windowStart_ = -1;  // until the read has succeeded
  const int64_t got = Transfer(windowStart, std::span<uint8_t>(window_.data(), static_cast<size_t>(onDisk)), where);
  windowStart_ = windowStart;
  // Clears what the last window left behind, so bytes past the end read as zeros. In a file of
  // 200000 bytes the window at 131072 gets 68928 bytes from disk and 62144 zeros.
  std::fill(window_.begin() + got, window_.end(), uint8_t{0});
}

// Returns how many bytes lie inside the file and zeroes the rest of the buffer. The position
// advances only over the bytes found: reading 4 bytes at offset 8 of a 10-byte file returns 2 and
// leaves the position at 10.
size_t OpenFile::Read(int64_t offset, std::span<uint8_t> bytes, Where where) {
  if (offset < 0) FatalError("Bad record number", where);
  const int64_t found = std::clamp<int64_t>(length_ - offset, 0, static_cast<int64_t>(bytes.size()));
  int64_t done = 0;
  if (found >= WindowSize) {
    // A large read goes straight to the caller's buffer, once buffered writes are on disk.
    Flush(where);
    done = Transfer(offset, bytes.first(static_cast<size_t>(found)), where);
  }
  // Copies window by window; 4 bytes at offset 131070 take 2 from each of two windows. It also
  // completes a large read that came back short.
  while (done < found) {
    const int64_t at = offset + done;
    const int64_t start = at - at % WindowSize;
    if (start != windowStart_) Load(start, where);
    const int64_t n = std::min(found - done, start + WindowSize - at);
    std::memcpy(bytes.data() + done, window_.data() + (at - start), static_cast<size_t>(n));
    done += n;
  }
  std::fill(bytes.begin() + found, bytes.end(), uint8_t{0});
  position_ = static_cast<int32_t>(std::min(offset + found, LargestOffset));
  return static_cast<size_t>(found);
}

// Checks the range and the access before anything changes. An empty write only moves the position
// and does not lengthen the file.
void OpenFile::Write(int64_t offset, std::span<const uint8_t> bytes, Where where) {
  if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > LargestOffset) {
    FatalError("Bad record number", where);
  }
  if (access_ == Access::ReadOnly) FatalError("Path/File access error", where);
  int64_t done = 0;
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (size == 0) {
    position_ = static_cast<int32_t>(offset);
    return;
  }
  // A large write goes straight from the caller's buffer, and so does one that the system may
  // refuse: it must fail here, where an unbuffered write fails, not when the buffer is written.
  if (size >= WindowSize || !SafeToBuffer(offset + size)) {
    // Older buffered bytes go out first, or a later flush would put them over the new data. The
    // window is then dropped, since it may hold what the direct write replaces.
    Flush(where);
    windowStart_ = -1;
    WriteThrough(offset, bytes, where);
    length_ = std::max(length_, offset + size);
    position_ = static_cast<int32_t>(offset + size);
    return;
  }
  while (done < size) {
    const int64_t at = offset + done;
    const int64_t start = at - at % WindowSize;
    if (start != windowStart_) Load(start, where);
    const int64_t n = std::min(size - done, start + WindowSize - at);
    std::memcpy(window_.data() + (at - start), bytes.data() + done, static_cast<size_t>(n));
    // Equal bounds mean that nothing is dirty, so the first write sets the range instead of
    // widening it.
    if (dirtyLow_ == dirtyHigh_) {
      dirtyLow_ = at - start;
      dirtyHigh_ = at - start + n;
    } else {
      // One range covers all writes to the window, gaps included: writes to 10-20 and 100-110 give
      // 10-110. The bytes between are written back as they were loaded.
      dirtyLow_ = std::min(dirtyLow_, at - start);
      dirtyHigh_ = std::max(dirtyHigh_, at - start + n);
    }
    done += n;
  }
  length_ = std::max(length_, offset + size);
  position_ = static_cast<int32_t>(offset + size);
}

// Tells whether a write ending at `end` may wait in the window, reserving disk space for it if
// needed. safeEnd_ remembers the reservation, so most small writes need no system call. With
// blocks of 4096 bytes, an end of 5000 reserves 8192 bytes, unless the size limit is lower.
bool OpenFile::SafeToBuffer(int64_t end) {
  if (end <= safeEnd_) return true;
  // Only the disk blocks of an ordinary file can be set aside: a device, a pipe or a file
  // system that cannot reserve space takes every write as it comes, and fails it there.
  if (!regular_ || end > sizeLimit_) return false;
  // The space is reserved from the start of the file, so that the holes a write past the end
  // leaves are covered too, and up to the end of the disk block that `end` falls in: a file only
  // grows, so no block is set aside that the file will not hold. Its length stays as it is.
  const int64_t reserve = std::min(sizeLimit_, (end + blockSize_ - 1) / blockSize_ * blockSize_);
  // A failure is not reported here: Write then goes directly to the file, where a real lack of
  // room gives its own error.
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, reserve) != 0) return false;
  safeEnd_ = reserve;
  return true;
}

// Repeats pread until the span is full, because one call may return less than was asked or be
// interrupted by a signal. Returns the number of bytes read, and leaves filling the rest to the
// caller.
int64_t OpenFile::Transfer(int64_t offset, std::span<uint8_t> bytes, Where where) {
  int64_t got = 0;
  const int64_t size = static_cast<int64_t>(bytes.size());
  while (got < size) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, static_cast<size_t>(size - got), offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FatalError(MessageForError(errno), where);
    if (n == 0) break;  // the file shrank under us: the rest reads as zeros
    got += n;
  }
  return got;
}

void OpenFile::WriteThrough(int64_t offset, std::span<const uint8_t> bytes, Where where) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FatalError(MessageForError(errno), where);
    if (n == 0) FatalError("Disk full", where);  // nothing taken: no room left
    done += static_cast<size_t>(n);
  }
  // Reached only when everything was written; after a failure part of the data may be on disk
  // while diskLength_ keeps its old value.
  diskLength_ = std::max(diskLength_, offset + static_cast<int64_t>(bytes.size()));
}

void OpenFile::Flush(Where where) {
  if (dirtyLow_ == dirtyHigh_) return;
  const int64_t low = dirtyLow_, high = dirtyHigh_;
  // Cleared before writing, so if the write fails, the flush made on closing does not try and
  // report the same bytes again.
  dirtyLow_ = dirtyHigh_ = 0;
  WriteThrough(windowStart_ + low,
               std::span<const uint8_t>(window_.data() + low, static_cast<size_t>(high - low)), where);
}

void OpenFile::CloseChecked(Where where) {
  if (fd_ < 0) return;
  Flush(where);
  const int fd = fd_;
  // Forgotten before close is called, so the destructor cannot close the same number twice. If the
  // flush above fails, fd_ is still set and CloseQuietly closes it.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) FatalError(MessageForError(errno), where);
}

// Runs from the destructor, where an exception must not escape, so a fatal error from the flush is
// swallowed. After CloseChecked has closed the file it does nothing.
void OpenFile::CloseQuietly() noexcept {
  if (fd_ < 0) return;
  // As the operating system does for a program that stops: what was written is kept as far as
  // it can be, and a failure to keep it is not reported again.
  try {
    Flush(Where::current());
  } catch (const FatalErrorSignal&) {
    dirtyLow_ = dirtyHigh_ = 0;
  }
  ::close(fd_);
  fd_ = -1;
}

OpenFile& OpenBinary(Program& program, const std::string& name, Where where) {
  return Open(program, name, false, where);
}

OpenFile& OpenExisting(Program& program, const std::string& name, Where where) {
  return Open(program, name, true, where);
}

// Gives an empty file by deleting and creating anew instead of truncating, so other hard links to
// the old file keep their contents. The file is closed first because DeleteFile refuses one that
// is open, and the first reference must not be used after that. A file that is already empty is
// returned as it was opened.
OpenFile& OpenReplacing(Program& program, const std::string& name, Where where) {
  OpenFile& file = OpenBinary(program, name, where);
  if (Length(file) == 0) return file;
  Close(program, file, where);
  DeleteFile(program, name, where);
  return OpenBinary(program, name, where);
}

uint8_t ReadByte(OpenFile& file, Where where) { return ReadByte(file, file.Position(), where); }

// Past the end this gives 0, as Read fills what it does not find with zeros.
uint8_t ReadByte(OpenFile& file, int32_t offset, Where where) {
  uint8_t byte = 0;
  file.Read(offset, {&byte, 1}, where);
  return byte;
}

int16_t ReadInt16(OpenFile& file, Where where) { return ReadInt16(file, file.Position(), where); }

int16_t ReadInt16(OpenFile& file, int32_t offset, Where where) {
  uint8_t bytes[2] = {};
  file.Read(offset, bytes, where);
  // The low byte comes first: FE FF reads as 0xFFFE, which is -2.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

int32_t ReadInt32(OpenFile& file, int32_t offset, Where where) {
  uint8_t bytes[4] = {};
  file.Read(offset, bytes, where);
  // Each byte is widened to unsigned before the shift, so a high byte of 0x80 or more does not
  // overflow a signed int.
  const uint32_t value = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                         (uint32_t{bytes[3]} << 24);
  return static_cast<int32_t>(value);
}

size_t ReadBytes(OpenFile& file, int64_t offset, std::span<uint8_t> bytes, Where where) {
  return file.Read(offset, bytes, where);
}

void WriteByte(OpenFile& file, int value, Where where) { WriteByte(file, value, file.Position(), where); }

void WriteByte(OpenFile& file, int value, int32_t offset, Where where) {
  // Values such as -1 or 256 are refused rather than cut to their low 8 bits.
  if (value < 0 || value > 255) FatalError("Illegal function call", where);
  const uint8_t byte = static_cast<uint8_t>(value);
  file.Write(offset, {&byte, 1}, where);
}

void WriteInt16(OpenFile& file, int16_t value, Where where) { WriteInt16(file, value, file.Position(), where); }

void WriteInt16(OpenFile& file, int16_t value, int32_t offset, Where where) {
  const uint16_t bits = static_cast<uint16_t>(value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
  file.Write(offset, bytes, where);
}

void WriteBytes(OpenFile& file, std::span<const uint8_t> bytes, Where where) {
  file.Write(file.Position(), bytes, where);
}

void WriteBytes(OpenFile& file, int64_t offset, std::span<const uint8_t> bytes, Where where) {
  file.Write(offset, bytes, where);
}

// This is more than a question: it may reserve disk space up to `end`, though the file's length
// stays the same.
bool WillTake(OpenFile& file, int64_t end) { return file.SafeToBuffer(end); }

// A longer file is reported as 2147483647 bytes.
int32_t Length(OpenFile& file) {
  return static_cast<int32_t>(std::min(file.LogicalLength(), LargestOffset));
}

// The file is released even when the last flush or the close fails, and the error is then passed
// on.
void Close(Program& program, OpenFile& file, Where where) {
  try {
    file.CloseChecked(where);
  } catch (...) {
    program.Release(file);
    throw;
  }
  program.Release(file);
}

void DeleteFile(Program& program, const std::string& name, Where where) {
  CheckName(name, where);
  const std::string path = ResolveName(name);
  if (program.IsOpen(path)) FatalError("File already open", where);
  struct stat status {};
  // lstat looks at a link itself, matching unlink, which removes the link and not its target.
  if (::lstat(path.c_str(), &status) != 0) {
    FatalError(errno == ENOENT && FolderExists(path) ? "File not found" : MessageForError(errno), where);
  }
  // unlink depends on the rights to the folder and not to the file, so a read-only file has to be
  // refused here.
  if (IsReadOnly(status) || S_ISDIR(status.st_mode)) FatalError("Path/File access error", where);
  // The file may have vanished since lstat, so ENOENT is reported as a missing file here too.
  if (::unlink(path.c_str()) != 0) {
    FatalError(errno == ENOENT ? "File not found" : MessageForError(errno), where);
  }
}

}  // namespace gtia
