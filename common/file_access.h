// Binary files by byte offset.
//
// An open file has a position of its own (a 32-bit byte offset, 0 after opening). Every read and
// write goes to the given offset, or to the position when none is given, and moves the position
// on by the bytes actually transferred:
//   - a read at or past the end yields 0 for each missing byte and is not an error; the
//     position moves only over the bytes found (a read from the end stays there);
//   - a write past the end extends the file; the gap reads as zero bytes.
// Transfers go through one window buffer per file, so byte-at-a-time callers cost a memory copy,
// not a system call. A write is held back only while the system is sure to take it: below the
// file-size limit, into disk space that the system has set aside for the file (which a quota or
// a full disk refuses there and then). Otherwise, and always for what is not an ordinary file
// (a device, a pipe), it goes through at once, so a failed or short write ends in the fatal
// error report ("Disk full", "Path/File access error") at the operation that failed, as without
// the buffer.
//
// File names are matched without regard to case: the exact name when it exists, otherwise a
// file in the same folder whose name differs only in case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/program.h"

namespace gtia {

enum class Access { ReadWrite, WriteOnly, ReadOnly };

class OpenFile {
 public:
  // `identity` tells the file apart from every other on the system (device and inode).
  OpenFile(int fd, std::string path, Access access, int64_t diskLength, std::pair<uint64_t, uint64_t> identity,
           bool regular, int64_t blockSize);
  ~OpenFile();  // closes, keeping what it can, without reporting; CloseChecked() is the checked way
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const std::string& Path() const { return path_; }
  std::pair<uint64_t, uint64_t> Identity() const { return identity_; }
  Access GetAccess() const { return access_; }
  int32_t Position() const { return position_; }
  int64_t LogicalLength() const { return length_; }

  // Positioned transfers; Read returns the count of bytes found (the rest of `bytes` is 0).
  size_t Read(int64_t offset, std::span<uint8_t> bytes, Where where);
  void Write(int64_t offset, std::span<const uint8_t> bytes, Where where);
  void Flush(Where where);
  // Whether the system is sure to take bytes up to `end` later: it has set aside the disk space
  // for them, below the file-size limit.
  bool SafeToBuffer(int64_t end);
  void CloseChecked(Where where);  // flush and close; reports a failure
  void CloseQuietly() noexcept;  // flushes what it can, reports nothing

 private:
  void Load(int64_t windowStart, Where where);
  int64_t Transfer(int64_t offset, std::span<uint8_t> bytes, Where where);  // pread; returns bytes found
  void WriteThrough(int64_t offset, std::span<const uint8_t> bytes, Where where);

  int fd_;
  std::string path_;
  std::pair<uint64_t, uint64_t> identity_;
  Access access_;
  int64_t diskLength_;  // bytes on disk as of the last flush
  int64_t length_;      // bytes in the file including buffered writes
  int64_t sizeLimit_;   // the process's file-size limit
  int64_t safeEnd_ = 0;  // writes ending here or before may wait in the window
  bool regular_;          // an ordinary file, whose disk space can be reserved
  int64_t blockSize_;     // the unit in which the disk space is reserved
  int32_t position_ = 0;
  std::vector<uint8_t> window_;
  int64_t windowStart_ = -1;  // -1: nothing loaded
  int64_t dirtyLow_ = 0, dirtyHigh_ = 0;  // relative to windowStart_, empty when equal
};

// The binary open: read and write (falling back to write-only, then read-only access for an
// existing file that refuses it); a missing file is created empty.
OpenFile& OpenBinary(Program& program, const std::string& name, Where where = Where::current());
// The binary open of an input that must exist: a missing file is refused with a line naming it
// and nothing is created.
OpenFile& OpenExisting(Program& program, const std::string& name, Where where = Where::current());
// The binary open; a non-empty file is closed, deleted and opened again, so it starts empty.
OpenFile& OpenReplacing(Program& program, const std::string& name, Where where = Where::current());

uint8_t ReadByte(OpenFile& file, Where where = Where::current());
uint8_t ReadByte(OpenFile& file, int32_t offset, Where where = Where::current());
int16_t ReadInt16(OpenFile& file, Where where = Where::current());
int16_t ReadInt16(OpenFile& file, int32_t offset, Where where = Where::current());
// A 32-bit field of a header, low byte first, with the same past-the-end rule.
int32_t ReadInt32(OpenFile& file, int32_t offset, Where where = Where::current());
// Many bytes at once, with the rules of ReadByte; returns the count found.
size_t ReadBytes(OpenFile& file, int64_t offset, std::span<uint8_t> bytes, Where where = Where::current());

// `value` is checked: outside 0..255 is "Illegal function call".
void WriteByte(OpenFile& file, int value, Where where = Where::current());
void WriteByte(OpenFile& file, int value, int32_t offset, Where where = Where::current());
void WriteInt16(OpenFile& file, int16_t value, Where where = Where::current());
void WriteInt16(OpenFile& file, int16_t value, int32_t offset, Where where = Where::current());
void WriteBytes(OpenFile& file, std::span<const uint8_t> bytes, Where where = Where::current());
void WriteBytes(OpenFile& file, int64_t offset, std::span<const uint8_t> bytes, Where where = Where::current());

int32_t Length(OpenFile& file);
// Whether writes that end at or before `end` will surely be taken (no file-size limit or full
// disk in the way). Where not, a caller that writes several files in an order that matters
// keeps to that order, so a failure stops it where the order says.
bool WillTake(OpenFile& file, int64_t end);
void Close(Program& program, OpenFile& file, Where where = Where::current());
void DeleteFile(Program& program, const std::string& name, Where where = Where::current());

// The path that a name refers to: the exact name when it exists, else the one entry of its
// folder whose name differs only in case (the first in name order), else the name itself.
std::string ResolveName(const std::string& name);
// The fatal error message for an operating-system error number of an open, write or delete.
std::string MessageForError(int error);

}  // namespace gtia
