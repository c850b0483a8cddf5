/*
 * Gives out a picture's bytes in order, from a FILE or from a span of memory. Peek fills ahead_
 * through ReadRaw; Read hands those bytes out first, then lets ReadRaw fill the caller's buffer
 * directly. So position_ follows the caller, while the file or span already stands at or past the
 * end of ahead_.
 */
#include "pictures/byte_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gtia {

Result<ByteSource> ByteSource::Open(const std::string& path) {
  ByteSource source;
  source.file_.reset(std::fopen(path.c_str(), "rb"));
  if (!source.file_) return Fail(path, std::strerror(errno));
  struct stat status {};
  if (fstat(fileno(source.file_.get()), &status) == 0) {
    // On Linux fopen opens a folder for reading, and only the first read would fail.
    if (S_ISDIR(status.st_mode)) return Fail(path, "a folder, not a picture");
    // Left empty for pipes and devices, which also makes Rewind refuse them.
    if (S_ISREG(status.st_mode)) source.size_ = static_cast<uint64_t>(status.st_size);
  }
  return source;
}

ByteSource::ByteSource(std::span<const uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {}

size_t ByteSource::ReadRaw(uint8_t* into, size_t count) {
  size_t got = 0;
  if (file_) {
    // A pipe gives what it has; go on until the count or the end.
    while (got < count) {
      const size_t n = std::fread(into + got, 1, count - got, file_.get());
      got += n;
      if (n == 0) {
        // The first error is kept; EIO stands in when errno is 0, as 0 means no failure.
        if (std::ferror(file_.get()) != 0 && readError_ == 0) readError_ = errno != 0 ? errno : EIO;
        break;
      }
    }
  } else {
    got = std::min(count, memory_.size() - memoryAt_);
    if (got > 0) std::memcpy(into, memory_.data() + memoryAt_, got);
    memoryAt_ += got;
  }
  rawPosition_ += got;
  return got;
}

std::span<const uint8_t> ByteSource::Peek(size_t count) {
  // Peeking is done before anything is read.
  if (ahead_.size() < count && position_ == 0) {
    const size_t had = ahead_.size();
    ahead_.resize(count);
    // Cut back to what came: 4 bytes held, 16 asked and 5 more read leave 9. Growing may move the
    // buffer, so spans from an earlier Peek go stale.
    ahead_.resize(had + ReadRaw(ahead_.data() + had, count - had));
  }
  return std::span<const uint8_t>(ahead_).first(std::min(count, ahead_.size()));
}

size_t ByteSource::Read(uint8_t* into, size_t count) {
  if (position_ >= limit_) {
    // Set only by a read that starts at the limit: with limit 100 and position 90, asking for 20
    // gives 10 and sets nothing.
    if (count > 0) hitLimit_ = true;
    return 0;
  }
  if (count > limit_ - position_) count = static_cast<size_t>(limit_ - position_);
  size_t got = 0;
  if (position_ < ahead_.size()) {
    got = std::min(count, ahead_.size() - static_cast<size_t>(position_));
    std::memcpy(into, ahead_.data() + position_, got);
  }
  if (got < count) got += ReadRaw(into + got, count - got);
  position_ += got;
  return got;
}

bool ByteSource::Rewind() {
  if (!size_) return false;
  // The bytes read ahead are kept: the file goes on after them.
  if (file_) {
    // Not to 0: Read gives ahead_ out again first, so those bytes would come twice.
    if (std::fseek(file_.get(), static_cast<long>(ahead_.size()), SEEK_SET) != 0) return false;
    std::clearerr(file_.get());
  } else {
    memoryAt_ = ahead_.size();
  }
  rawPosition_ = ahead_.size();
  position_ = 0;
  limit_ = UINT64_MAX;
  hitLimit_ = false;
  return true;
}

uint64_t ByteSource::Skip(uint64_t count) {
  uint8_t scratch[4096];
  uint64_t skipped = 0;
  while (skipped < count) {
    // Going through Read keeps the limit and ahead_ in force, and works on pipes, which cannot
    // seek.
    const size_t n = Read(scratch, static_cast<size_t>(std::min<uint64_t>(sizeof scratch, count - skipped)));
    if (n == 0) break;
    skipped += n;
  }
  return skipped;
}

}  // namespace gtia
