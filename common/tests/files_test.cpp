// Whole files written in place of others.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace gtia
