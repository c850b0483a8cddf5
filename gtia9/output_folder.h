// A picture's output folder, written all or nothing: every file goes to a temporary name
// beside its final one, and only when all are written are they renamed into place. A folder
// whose work fails keeps the files it had before, and no temporary file stays behind.
//
// One run at a time writes a folder: the folder is locked from Open until the OutputFolder is
// gone, so two runs that write the same folder leave one complete set, the later one. A commit
// of a whole conversion leaves no file of gtia9's names (OutputNames) that it did not write;
// files of other names are left alone.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace gtia9 {

// Every name gtia9 writes into a picture's folder.
inline constexpr std::array<const char*, 9> OutputNames = {"sliced.bin", "sliced.pal",  "sliced.dli",
                                                           "preview.png", "bc128.bin", "bc128.bmp",
                                                           "picture.xex", "picture.car", "settings.ini"};

class OutputFolder {
 public:
  // Creates `folder` (and its parents) if need be, and waits until no other run writes it,
  // calling `waiting` once first when it has to wait.
  using Waiting = std::function<void(const std::filesystem::path& folder)>;
  static gtia::Result<OutputFolder> Open(std::filesystem::path folder, const Waiting& waiting = {});
  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&&) = delete;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  // Removes the temporary files of an uncommitted folder, and the folder itself when this made
  // it and it is left empty; then lets other runs at it.
  ~OutputFolder();

  const std::filesystem::path& Path() const { return folder_; }

  // Writes `bytes` as `name`, under a temporary name until Commit; an error names `name` in
  // the folder. A name may lie in a folder inside this one ("asm/picture.s"), which is made
  // when need be and removed again, if left empty, when the folder is not committed.
  gtia::Status Write(const std::string& name, std::span<const uint8_t> bytes);
  // Renames every written file into place. With Set::Whole, the written files are a whole
  // conversion, and the files of gtia9's names that were not written are removed.
  enum class Set { Whole, Added };
  gtia::Status Commit(Set set);

 private:
  OutputFolder(std::filesystem::path folder, int lock, bool created)
      : folder_(std::move(folder)), lock_(lock), created_(created) {}

  std::filesystem::path folder_;
  int lock_ = -1;  // the folder, open and locked
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged_;  // temporary, final
  std::vector<std::filesystem::path> createdInside_;  // folders that Write made inside this one
  bool committed_ = false;
  bool created_ = false;  // the folder did not exist before: an uncommitted one is removed if empty
};

}  // namespace gtia9
