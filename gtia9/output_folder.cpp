#include "gtia9/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/files.h"

namespace gtia9 {

gtia::Result<OutputFolder> OutputFolder::Open(std::filesystem::path folder, const Waiting& waiting) {
  // A run that locked the folder first may remove it again (it made it and failed), so the
  // lock is taken anew until the folder locked is the one that stands under the name.
  bool toldOfWaiting = false;
  for (int attempt = 0;; ++attempt) {
    std::error_code code;
    const bool created = std::filesystem::create_directories(folder, code);
    if (code) return gtia::Fail(folder.string(), gtia::ReasonFor(code.value(), folder));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return gtia::Fail(folder.string(), errno == ENOTDIR ? "not a folder" : gtia::ReasonFor(errno, folder));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (waiting && !toldOfWaiting) waiting(folder);
      toldOfWaiting = true;
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) == 0 && ::stat(folder.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      return OutputFolder(std::move(folder), fd, created);
    }
    ::close(fd);
    if (attempt == 100) return gtia::Fail(folder.string(), "removed again and again while waiting for it");
  }
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : folder_(std::move(other.folder_)),
      lock_(other.lock_),
      staged_(std::move(other.staged_)),
      createdInside_(std::move(other.createdInside_)),
      committed_(other.committed_),
      created_(other.created_) {
  other.lock_ = -1;
  other.staged_.clear();
  other.committed_ = true;  // the moved-from object owns nothing
}

OutputFolder::~OutputFolder() {
  if (!committed_) {
    std::error_code ignored;
    for (const auto& [temporary, final] : staged_) {
      std::filesystem::remove(temporary, ignored);
      gtia::ForgetTemporary(temporary);
    }
    for (auto inside = createdInside_.rbegin(); inside != createdInside_.rend(); ++inside) {
      if (std::filesystem::is_empty(*inside, ignored)) std::filesystem::remove(*inside, ignored);
    }
    if (created_ && std::filesystem::is_empty(folder_, ignored)) std::filesystem::remove(folder_, ignored);
  }
  if (lock_ >= 0) ::close(lock_);  // and with it the lock
}

gtia::Status OutputFolder::Write(const std::string& name, std::span<const uint8_t> bytes) {
  const std::filesystem::path final = folder_ / name;
  if (const std::filesystem::path inside = final.parent_path(); inside != folder_) {
    std::error_code code;
    if (!std::filesystem::is_directory(inside, code)) {
      if (std::filesystem::create_directories(inside, code)) createdInside_.push_back(inside);
      if (code) return gtia::Fail(inside.string(), code.message());
    }
  }
  const std::filesystem::path temporary = gtia::TemporaryBeside(final);
  if (gtia::Status written = gtia::WriteNewFile(temporary, bytes, final); !written) return written;
  staged_.emplace_back(temporary, final);
  return gtia::Success();
}

gtia::Status OutputFolder::Commit(Set set) {
  // What would stop a rename part-way is looked for first, so a folder is not left holding
  // new files beside old ones where it can be helped.
  for (const auto& [temporary, final] : staged_) {
    std::error_code code;
    if (std::filesystem::is_directory(final, code)) return gtia::Fail(final.string(), "is a folder");
  }
  for (const auto& [temporary, final] : staged_) {
    if (gtia::Status renamed = gtia::RenameReplacing(temporary, final); !renamed) return renamed;
    gtia::ForgetTemporary(temporary);
  }
  committed_ = true;
  if (set == Set::Added) return gtia::Success();
  // What an earlier conversion wrote and this one did not goes, so the set is this one's alone.
  for (const char* name : OutputNames) {
    const bool written = std::any_of(staged_.begin(), staged_.end(),
                                     [&](const auto& staged) { return staged.second.filename() == name; });
    if (written) continue;
    std::error_code code;
    const std::filesystem::path stale = folder_ / name;
    const auto status = std::filesystem::symlink_status(stale, code);
    if (code || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) continue;
    if (!std::filesystem::remove(stale, code) && code) return gtia::Fail(stale.string(), code.message());
  }
  return gtia::Success();
}

}  // namespace gtia9
