// The bytes of a picture file, read as a stream: from a file (a regular file, a pipe, a device)
// or from memory. The first bytes are kept, so that they can be looked at to choose the decoder
// and then read again by it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace gtia {

class ByteSource {
 public:
  // The file at `path`, opened for reading; a folder is refused. Errors name `path`.
  static Result<ByteSource> Open(const std::string& path);
  // Bytes in memory, which must outlive the source.
  explicit ByteSource(std::span<const uint8_t> bytes);

  // The first `count` bytes of the file (fewer when it is shorter), read ahead if need be and
  // left to be read again.
  std::span<const uint8_t> Peek(size_t count);

  // Reads up to `count` bytes into `into`; fewer at the end of the file or at the limit, 0 after
  // them or after a read error.
  size_t Read(uint8_t* into, size_t count);
  // Skips up to `count` bytes; returns how many were skipped.
  uint64_t Skip(uint64_t count);

  // Reads again from the start, with no limit, where the source can (a regular file, memory):
  // false for a stream.
  bool Rewind();

  // Reads stop after `limit` bytes from the start: no picture can need more.
  void SetLimit(uint64_t limit) { limit_ = limit; }
  bool HitLimit() const { return hitLimit_; }
  // The error number of a failed read, 0 when none failed.
  int ReadError() const { return readError_; }
  // Bytes read so far.
  uint64_t Position() const { return position_; }
  // The file's length when it is known (a regular file, memory).
  std::optional<uint64_t> Size() const { return size_; }

 private:
  ByteSource() = default;
  size_t ReadRaw(uint8_t* into, size_t count);

  struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::span<const uint8_t> memory_;
  size_t memoryAt_ = 0;
  std::vector<uint8_t> ahead_;  // the first bytes, read ahead by Peek
  uint64_t rawPosition_ = 0;    // bytes taken from the file or the memory
  uint64_t position_ = 0;       // bytes given out by Read
  uint64_t limit_ = UINT64_MAX;
  bool hitLimit_ = false;
  int readError_ = 0;
  std::optional<uint64_t> size_;
};

}  // namespace gtia
