/*
 * Runs small program bodies on files in a scratch folder, then checks the bytes left on disk, the
 * exit status and the console text. RunBody gives each body a Program of its own, which is gone
 * when it returns, so the files are read back after they have been closed. ExpectFatalError checks
 * the form of a report without fixing its address. Failures that need no more than one short body
 * stand in a table run by a single parameterised test.
 */
#include "common/file_access.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <cctype>

#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

using testing::Bytes;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// Runs `body` as a program and returns its exit status; the console lands in `console`.
int RunBody(std::string& console, const std::function<void(Program&)>& body) {
  Program program(testing::CapturingOptions("TALVENOR", 80, console));
  return RunProgram(program, [&] { body(program); });
}

// The report's first line is blank; the second names the message, module and address.
void ExpectFatalError(const std::string& console, const std::string& message) {
  const std::string head = "\r\n" + message + " in module TALVENOR at address ";
  // Searched for rather than expected at the start, since a body may have printed something before
  // it failed.
  const size_t at = console.find(head);
  ASSERT_NE(at, std::string::npos) << "console: " << console;
  const std::string address = console.substr(at + head.size());
  // Four digits, a colon, four digits and CR LF make 11. A shorter text ends the check here,
  // before the loop indexes into it.
  ASSERT_GE(address.size(), 11u) << "console: " << console;
  for (size_t i = 0; i < 9; ++i) {
    if (i == 4) {
      EXPECT_EQ(address[i], ':');
    } else {
      // The cast matters because isdigit is undefined for negative values, which a plain char can
      // have.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(address[i])) || (address[i] >= 'A' && address[i] <= 'F'))
          << "console: " << console;
    }
  }
  EXPECT_EQ(address.substr(9, 2), "\r\n");
}

TEST(FileAccess, BinaryOpenCreatesMissingFileAndReadsZerosPastTheEnd) {
  ScratchFolder folder;
  std::string console;
  EXPECT_EQ(RunBody(console, [](Program& program) {
              OpenFile& file = OpenBinary(program, "new.bin");
              EXPECT_EQ(ReadByte(file, 1000), 0);
              EXPECT_EQ(ReadInt16(file, 0), 0);
              // Still 0 after the reads at offsets 1000 and 0: reading past the end does not
              // lengthen the file.
              EXPECT_EQ(Length(file), 0);
            }),
            0);
  EXPECT_TRUE(testing::Exists("new.bin"));
  EXPECT_TRUE(ReadFile("new.bin").empty());
}

TEST(FileAccess, ShortReadsFillZerosAndLeaveThePositionAtTheEnd) {
  ScratchFolder folder;
  WriteFile("three.bin", {0x11, 0x22, 0xF3});
  std::string console;
  RunBody(console, [](Program& program) {
    OpenFile& file = OpenBinary(program, "three.bin");
    EXPECT_EQ(ReadInt16(file, 2), 0xF3);  // one byte left: it is the low byte, the high byte is 0
    // Only one of the two bytes was there, so the position moves from 2 to 3 and not to 4.
    EXPECT_EQ(file.Position(), 3);
    EXPECT_EQ(ReadByte(file, 3), 0);
    EXPECT_EQ(file.Position(), 3);
    EXPECT_EQ(ReadByte(file), 0);  // reads at offset 3 again
    // The low byte comes first: 0x11 + 0x22 * 256 = 0x2211.
    EXPECT_EQ(ReadInt16(file, 0), 0x2211);
    // The read before it took offsets 0 and 1, so this one takes offset 2.
    EXPECT_EQ(ReadByte(file), 0xF3);
  });
}

TEST(FileAccess, WritesPastTheEndExtendTheFileWithZeroGap) {
  ScratchFolder folder;
  std::string console;
  RunBody(console, [](Program& program) {
    OpenFile& file = OpenBinary(program, "gap.bin");
    // The value comes before the offset: 7 goes to offset 10, and 0 to 9 become the gap.
    WriteByte(file, 7, 10);
    EXPECT_EQ(Length(file), 11);
    WriteInt16(file, -2);  // at the position, 11
    EXPECT_EQ(file.Position(), 13);
    EXPECT_EQ(ReadInt16(file, 11), -2);
  });
  Bytes expected(13, 0);
  expected[10] = 7;
  // -2 is 0xFFFE in 16 bits, stored as FE and then FF.
  expected[11] = 0xFE;
  expected[12] = 0xFF;
  EXPECT_EQ(ReadFile("gap.bin"), expected);
}

TEST(FileAccess, ScatteredWritesAcrossWindowsLandWhereTheyWereAimed) {
  ScratchFolder folder;
  WriteFile("old.bin", Bytes(300000, 0xAA));
  std::string console;
  RunBody(console, [](Program& program) {
    OpenFile& file = OpenBinary(program, "old.bin");
    // The offsets jump back and forth, meet on both sides of 131072 and end well past the old end
    // of 300000. The remainder keeps each value within a byte and tells neighbours apart: 131071
    // gives 49, 131072 gives 50.
    for (int32_t offset : {299999, 5, 140000, 131071, 131072, 400000}) WriteByte(file, offset % 251, offset);
    EXPECT_EQ(ReadByte(file, 6), 0xAA);
    // Read while the file is still open, so a write has to be visible before the file is closed.
    EXPECT_EQ(ReadByte(file, 140000), 140000 % 251);
  });
  Bytes expected(400001, 0);
  // Bytes 300000 to 399999 stay 0, the gap before the last write.
  std::fill(expected.begin(), expected.begin() + 300000, 0xAA);
  for (int32_t offset : {299999, 5, 140000, 131071, 131072, 400000}) expected[static_cast<size_t>(offset)] = static_cast<uint8_t>(offset % 251);
  EXPECT_EQ(ReadFile("old.bin"), expected);
}

TEST(FileAccess, ReplacingOpeningEmptiesANonEmptyFileAndKeepsAnEmptyOne) {
  ScratchFolder folder;
  WriteFile("full.bin", {1, 2, 3, 4, 5});
  WriteFile("empty.bin", {});
  struct stat before {};
  ::stat("empty.bin", &before);
  std::string console;
  EXPECT_EQ(RunBody(console, [](Program& program) {
              EXPECT_EQ(Length(OpenReplacing(program, "full.bin")), 0);
              EXPECT_EQ(Length(OpenReplacing(program, "empty.bin")), 0);
            }),
            0);
  EXPECT_TRUE(ReadFile("full.bin").empty());
  struct stat after {};
  ::stat("empty.bin", &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // kept, not deleted and created again
}

TEST(FileAccess, ReadOnlyFileOpensForReadingAndCannotBeReplaced) {
  ScratchFolder folder;
  WriteFile("locked.bin", {9, 8});
  ::chmod("locked.bin", 0444);
  std::string console;
  EXPECT_EQ(RunBody(console, [](Program& program) {
              OpenFile& file = OpenBinary(program, "locked.bin");
              EXPECT_EQ(file.GetAccess(), Access::ReadOnly);
              EXPECT_EQ(ReadByte(file, 1), 8);
              // Closed first, so that the file is not open when its replacement is tried.
              Close(program, file);
              OpenReplacing(program, "locked.bin");
            }),
            1);
  ExpectFatalError(console, "Path/File access error");
  // The refused replacement must leave the contents as they were.
  EXPECT_EQ(ReadFile("locked.bin"), (Bytes{9, 8}));
}

TEST(FileAccess, NamesMatchWithoutRegardToCase) {
  ScratchFolder folder;
  WriteFile("Picture.BMP", {42});
  std::string console;
  RunBody(console, [](Program& program) {
    EXPECT_EQ(ReadByte(OpenBinary(program, "PICTURE.bmp"), 0), 42);
    // The first opening is still in force here, so opening a file a second time under another
    // spelling is not refused.
    EXPECT_EQ(ReadByte(OpenExisting(program, "picture.bmp"), 0), 42);
  });
  EXPECT_FALSE(testing::Exists("PICTURE.bmp"));
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits; the message is what the report prints before "in module".
struct FailureCase {
  const char* name;
  std::function<void(Program&)> body;
  const char* message;
};

class FileFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileFailures, EndInTheFatalErrorReport) {
  ScratchFolder folder;
  // Gives the rows that need an existing file one to work on.
  WriteFile("some.bin", {1});
  std::string console;
  EXPECT_EQ(RunBody(console, GetParam().body), 1);
  ExpectFatalError(console, GetParam().message);
  // Looking back from position 1 tries offsets 1 and 0 only, so a result of 0 means that the
  // console begins with CR LF.
  EXPECT_EQ(console.rfind("\r\n", 1), 0u) << "the report starts with a line end";
}

// DeleteOpen asks for the open file in other letter case, so the check must not go by spelling.
// FullDisk uses the Linux device /dev/full, where a write fails for lack of space.
INSTANTIATE_TEST_SUITE_P(
    Table, FileFailures,
    ::testing::Values(
        FailureCase{"EmptyName", [](Program& p) { OpenBinary(p, ""); }, "Bad file name or number"},
        FailureCase{"Wildcard", [](Program& p) { OpenBinary(p, "*.bmp"); }, "Bad file name"},
        FailureCase{"MissingFolder", [](Program& p) { OpenBinary(p, "nowhere/x.bin"); }, "Path not found"},
        FailureCase{"MissingFolderOfInput", [](Program& p) { OpenExisting(p, "nowhere/x.bin"); }, "Path not found"},
        FailureCase{"Folder", [](Program& p) { OpenBinary(p, "."); }, "Path/File access error"},
        FailureCase{"DeleteMissing", [](Program& p) { DeleteFile(p, "absent.bin"); }, "File not found"},
        FailureCase{"DeleteOpen", [](Program& p) { OpenBinary(p, "some.bin"); DeleteFile(p, "SOME.BIN"); },
                    "File already open"},
        FailureCase{"NegativeOffset", [](Program& p) { ReadByte(OpenBinary(p, "some.bin"), -1); }, "Bad record number"},
        FailureCase{"ByteOutOfRange", [](Program& p) { WriteByte(OpenBinary(p, "some.bin"), -2); }, "Illegal function call"},
        FailureCase{"FullDisk", [](Program& p) { WriteByte(OpenBinary(p, "/dev/full"), 1); }, "Disk full"}),
    [](const ::testing::TestParamInfo<FailureCase>& failure) { return std::string(failure.param.name); });

TEST(FileAccess, MissingInputIsRefusedByNameAndNotCreated) {
  ScratchFolder folder;
  std::string console;
  EXPECT_EQ(RunBody(console, [](Program& program) { OpenExisting(program, "colors3.bmp"); }), 1);
  // A refusal prints its line alone, without module or address, though the status is 1 as after a
  // fatal error.
  EXPECT_EQ(console, "colors3.bmp: no such file\r\n");
  EXPECT_FALSE(testing::Exists("colors3.bmp"));
}

TEST(FileAccess, FileSizeLimitIsDiskFullAtTheWriteThatCrossesIt) {
  ScratchFolder folder;
  std::string console;
  // The size limit holds for a whole process, and a lowered hard limit cannot be raised again
  // without privilege, so a child takes it on and the other tests keep theirs.
  const pid_t child = ::fork();
  if (child == 0) {
    // Left at its default, the signal would end the child at the limit; ignored, it lets the write
    // fail with an error.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int taken = 0;
    const int status = RunBody(console, [&](Program& program) {
      OpenFile& file = OpenBinary(program, "big.bin");
      // The count goes up only after WriteByte has returned, so a throw at i = 1000 leaves it at
      // 1000.
      for (int i = 0; i < 5000; ++i, ++taken) WriteByte(file, i % 256);
    });
    // The 1001st byte fails at once, not when the buffer is written out; the first 1000 stay.
    const bool reported = status == 1 && console.find("Disk full in module") != std::string::npos;
    ::_exit(reported && taken == 1000 && testing::ReadFile("big.bin").size() == 1000 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child's findings reach the parent only through its exit status. WIFEXITED comes first,
  // since the status means nothing if a signal ended the child.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace gtia

namespace gtia {
namespace {

TEST(FileAccess, AFatalErrorKeepsWhatWasWrittenBeforeIt) {
  testing::ScratchFolder folder;
  std::string console;
  EXPECT_EQ(RunBody(console, [](Program& program) {
              OpenFile& file = OpenBinary(program, "kept.bin");
              WriteByte(file, 3, 0);
              WriteByte(file, 4, 256);
              // Fails because -2 is not a byte value. Nothing is written at 512, so the file ends
              // after offset 256, with 257 bytes.
              WriteByte(file, -2, 512);
            }),
            1);
  testing::Bytes expected(257, 0);
  expected[0] = 3;
  expected[256] = 4;
  EXPECT_EQ(testing::ReadFile("kept.bin"), expected);
}

}  // namespace
}  // namespace gtia
