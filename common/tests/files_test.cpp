// Whole files written in place of others.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace gtia {
namespace {

bool IsCharacterDevice(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

// A device is written into, never replaced by a plain file (as root, a rename over /dev/full
// would succeed and leave a file there).
TEST(WriteFileReplacing, WritesIntoADeviceAndNeverReplacesIt) {
  const std::vector<uint8_t> bytes(100, 'x');
  ASSERT_TRUE(IsCharacterDevice("/dev/null"));
  EXPECT_TRUE(WriteFileReplacing("/dev/null", bytes).ok());
  EXPECT_TRUE(IsCharacterDevice("/dev/null"));
  if (IsCharacterDevice("/dev/full")) {
    const Status full = WriteFileReplacing("/dev/full", bytes);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().Message(), "/dev/full: No space left on device");
    EXPECT_TRUE(IsCharacterDevice("/dev/full"));
  }
}

TEST(WriteFileReplacing, ReplacesAFileWhole) {
  testing::ScratchFolder scratch;
  testing::WriteFile("a.txt", {'o', 'l', 'd', '!', '!'});
  ASSERT_TRUE(WriteFileReplacing("a.txt", std::vector<uint8_t>{'n', 'e', 'w'}).ok());
  EXPECT_EQ(testing::ReadFile("a.txt"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(WriteFileReplacing(".", std::vector<uint8_t>{}).error().reason, "is a folder");
}

// Whatever stands at the name, the new file takes its place or the rename fails naming it; the
// old file is never written into (a hard link to it keeps its bytes) and nothing else is left.
TEST(RenameReplacing, PutsTheNewFileInPlaceOfWhatStandsThere) {
  testing::ScratchFolder scratch;
  testing::WriteFile("old", {'o'});
  std::filesystem::create_hard_link("old", "kept");
  std::filesystem::create_symlink("kept", "link");
  std::filesystem::create_directory("folder");
  for (const char* name : {"old", "none", "link"}) {
    SCOPED_TRACE(name);
    testing::WriteFile(".new", {'n'});
    ASSERT_TRUE(RenameReplacing(".new", name).ok());
    EXPECT_FALSE(std::filesystem::exists(".new"));
    EXPECT_FALSE(std::filesystem::is_symlink(name));
    EXPECT_EQ(testing::ReadFile(name), (std::vector<uint8_t>{'n'}));
  }
  EXPECT_EQ(testing::ReadFile("kept"), (std::vector<uint8_t>{'o'}));
  testing::WriteFile(".new", {'n'});
  const Status folder = RenameReplacing(".new", "folder");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().file, "folder");
  EXPECT_TRUE(std::filesystem::is_directory("folder"));
  EXPECT_TRUE(std::filesystem::exists(".new"));
}

// Names that lead to one file, or to one place for a file yet to be made, are the same file.
TEST(SameFile, ComparesFilesNotNames) {
  testing::ScratchFolder scratch;
  std::filesystem::create_directories("d/e");
  testing::WriteFile("d/a", {'a'});
  testing::WriteFile("d/b", {'a'});
  std::filesystem::create_symlink("a", "d/link");
  std::filesystem::create_hard_link("d/a", "d/hard");
  const struct {
    const char* output;
    const char* other;
    bool same;
  } cases[] = {
      {"d/a", "d/a", true},         {"d/a", "./d//a", true},       {"d/a", "d/e/../a", true},
      {"d/link", "d/a", true},      {"d/hard", "d/a", true},       {"d/a", "d/b", false},
      {"d/new", "d/e/../new", true},  // neither exists yet
      {"d/new", "d/new2", false},   {"d/new", "e/new", false},     {"no/such/new", "no//such/new", true},
      {"no/such/new", "no/such/other", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFile(c.output, c.other), c.same) << c.output << " " << c.other;
    EXPECT_EQ(SameFile(c.other, c.output), c.same) << c.other << " " << c.output;
  }
}

// A file whose name is as long as a name may be is written; what is added for the temporary file
// does not make it too long. A name that is too long is named.
TEST(WriteFileReplacing, TakesTheLongestNameAndNamesOneTooLong) {
  testing::ScratchFolder scratch;
  const std::string longest(255, 'n');
  ASSERT_TRUE(WriteFileReplacing(longest, std::vector<uint8_t>{'x'}).ok());
  EXPECT_EQ(testing::ReadFile(longest), (std::vector<uint8_t>{'x'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
  const Status tooLong = WriteFileReplacing(longest + "n", std::vector<uint8_t>{'x'});
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().reason, "File name too long (the name " + longest + "n is 256 bytes, at most 255)");
}

}  // namespace
}  // namespace gtia
