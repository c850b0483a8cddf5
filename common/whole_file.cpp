/*
 * Reads a file into memory and hands the bytes back only once its end was reached. After a
 * successful open, every outcome runs down to the single close at the bottom.
 */
#include "common/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gtia {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                                  uint64_t largest) {
  const std::string name = path.string();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  std::optional<std::vector<uint8_t>> bytes;
  if (::fstat(fd, &status) != 0) {
    error = name + ": " + std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    error = name + ": a folder, not a file";
  } else if (static_cast<uint64_t>(status.st_size) > largest) {
    error = name + ": " + std::to_string(status.st_size) + " bytes is too long (at most " + std::to_string(largest) + ")";
  } else {
    // The size is a first guess only: a pipe or a growing file reads on to its end.
    std::vector<uint8_t> data(static_cast<size_t>(status.st_size));
    size_t got = 0;
    for (;;) {
      // A full buffer grows before reading, as a request for 0 bytes would return 0 and pass for
      // the end. A file of exactly its stated size thus takes one more round.
      if (got == data.size()) data.resize(data.size() + 64 * 1024);
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = name + ": " + std::strerror(errno);
        break;
      }
      if (n == 0) {
        data.resize(got);
        bytes = std::move(data);
        break;
      }
      got += static_cast<size_t>(n);
      // The stated size cannot bound a pipe or a growing file, so the limit is tested again here;
      // exactly `largest` bytes still pass.
      if (got > largest) {
        error = name + ": too long (at most " + std::to_string(largest) + " bytes)";
        break;
      }
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace gtia
