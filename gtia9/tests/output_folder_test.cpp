// What gtia9 leaves in its output folders when used carelessly or interrupted: never an input
// replaced, never an older file beside a newer set, never two runs' files mixed, never a
// temporary file, and errors that name the file the user gave with the plain reason.
#include "gtia9/output_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "common/interruption.h"
#include "gtia9/batch.h"
#include "gtia9/command_line.h"
#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

namespace fs = std::filesystem;
using gtia::testing::Bytes;
using gtia::testing::ReadFile;
using gtia::testing::ScratchFolder;
using gtia::testing::WriteFile;

using testing::Gtia9;
using testing::Outcome;

Bytes Picture(int seed) {
  return gtia::testing::MakeBmp24(40, 30, [seed](int x, int y) {
    return gtia::Colour{static_cast<int16_t>((x * 6 + seed * 50) % 256), static_cast<int16_t>((y * 8 + seed) % 256),
                        static_cast<int16_t>((x * y + seed * 90) % 256)};
  });
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFolders, AnInputIsNeverReplacedByItsOwnOutput) {
  ScratchFolder scratch;
  fs::create_directories("preview");
  WriteFile("preview/preview.png", Picture(1));  // a BMP, whatever its name says
  fs::create_directories("bc128");
  WriteFile("bc128/bc128.bmp", Picture(2));
  const Outcome run = Gtia9({"convert", "preview/preview.png", "bc128/bc128.bmp", "--keep-indexed"});
  ASSERT_EQ(run.status, ExitOk) << run.err;
  EXPECT_EQ(ReadFile("preview/preview.png"), Picture(1));
  EXPECT_EQ(ReadFile("bc128/bc128.bmp"), Picture(2));
  EXPECT_EQ(NamesIn("preview"), std::vector<std::string>{"preview.png"});
  EXPECT_TRUE(gtia::testing::Exists("preview-2/sliced.bin"));
  EXPECT_TRUE(gtia::testing::Exists("bc128-2/bc128.bmp"));
  // A file where a folder would go is passed by the same way.
  WriteFile("noext", Picture(3));
  ASSERT_EQ(Gtia9({"convert", "noext"}).status, ExitOk);
  EXPECT_EQ(ReadFile("noext"), Picture(3));
  EXPECT_TRUE(gtia::testing::Exists("noext-2/sliced.bin"));
  // The report is an output too.
  const Outcome report = Gtia9({"convert", "noext", "--report", "noext"});
  EXPECT_EQ(report.status, ExitFailed);
  EXPECT_NE(report.err.find("noext: is one of the run's inputs"), std::string::npos) << report.err;
  EXPECT_EQ(ReadFile("noext"), Picture(3));
}

TEST(OutputFolders, AFolderHoldsOneConversionsFilesAndTheUsersOwn) {
  ScratchFolder scratch;
  WriteFile("p.bmp", Picture(1));
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "-o", "out", "--xex", "--car", "--keep-indexed"}).status, ExitOk);
  WriteFile("out/p/notes.txt", Bytes{'h', 'i'});
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "-o", "out"}).status, ExitOk);
  EXPECT_EQ(NamesIn("out/p"),
            (std::vector<std::string>{"notes.txt", "preview.png", "settings.ini", "sliced.bin", "sliced.dli", "sliced.pal"}));
}

TEST(OutputFolders, ErrorsNameTheFileGivenWithThePlainReason) {
  ScratchFolder scratch;
  WriteFile("p.bmp", Picture(1));
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "-o", "out"}).status, ExitOk);
  fs::create_directories("somedir");
  const std::string act = (gtia::testing::DataFolder() / "jakub.act").string();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"chart", act, "-o", "somedir"}, {"convert", "p.bmp", "-o", "x", "--report", "somedir"},
        {"show", "out/p", "-o", "somedir"}, {"palette", "-o", "somedir"}}) {
    const Outcome run = Gtia9(arguments);
    EXPECT_EQ(run.status, ExitFailed) << arguments[0];
    EXPECT_NE(run.err.find("gtia9: somedir: is a folder\n"), std::string::npos) << run.err;
  }
  const Outcome bad = Gtia9({"convert", "no\x1b[2Jsuch.png"});
  EXPECT_NE(bad.err.find("no\\x1B[2Jsuch.png: No such file"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find('\x1b'), std::string::npos);
}

// The built program, as users start it: many runs at once into one folder, and a batch stopped
// by Ctrl-C or kill.
pid_t Start(const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    const std::string program = gtia::testing::BuiltProgram("gtia9").string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(devnull, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(OutputFolders, TwoRunsIntoOneFolderLeaveOnePicturesWholeSet) {
  ScratchFolder scratch;
  fs::create_directories("a");
  fs::create_directories("b");
  WriteFile("a/photo.bmp", Picture(1));
  WriteFile("b/photo.bmp", Picture(7));
  for (int trial = 0; trial < 20; ++trial) {
    const pid_t first = Start({"convert", "a/photo.bmp", "-o", "out", "--keep-indexed"});
    const pid_t second = Start({"convert", "b/photo.bmp", "-o", "out", "--keep-indexed"});
    ASSERT_EQ(Wait(first), 0);
    ASSERT_EQ(Wait(second), 0);
    // The set is whole when the preview is that of its display files and bc128.bmp that of
    // the same picture's mapping.
    const Bytes preview = ReadFile("out/photo/preview.png");
    ASSERT_EQ(Gtia9({"show", "out/photo", "-o", "again.png"}).status, ExitOk);
    ASSERT_EQ(ReadFile("again.png"), preview) << "trial " << trial;
    const Outcome a = Gtia9({"convert", "a/photo.bmp", "-o", "alone-a", "--keep-indexed"});
    ASSERT_EQ(a.status, ExitOk);
    const bool isA = ReadFile("alone-a/photo/preview.png") == preview;
    const char* alone = isA ? "alone-a/photo/" : "alone-b/photo/";
    if (!isA) {
      ASSERT_EQ(Gtia9({"convert", "b/photo.bmp", "-o", "alone-b", "--keep-indexed"}).status, ExitOk);
    }
    for (const char* name : {"sliced.bin", "sliced.pal", "sliced.dli", "bc128.bin", "bc128.bmp"}) {
      EXPECT_EQ(ReadFile(std::string("out/photo/") + name), ReadFile(std::string(alone) + name)) << trial << name;
    }
  }
}

// A run stopped by Ctrl-C or kill while a picture's files are being written: the temporary
// files go with it. (In a child process, as the signal ends the process.)
TEST(OutputFolders, AnInterruptedRunLeavesNoTemporaryFile) {
  ScratchFolder scratch;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = ::fork();
    if (child == 0) {
      const gtia::InterruptionCleanup cleanup;
      auto folder = OutputFolder::Open("out");
      if (!folder || !folder->Write("sliced.bin", Bytes(100, 1)) || !folder->Write("sliced.pal", Bytes(9, 2))) {
        ::_exit(3);
      }
      ::kill(::getpid(), signal);
      std::this_thread::sleep_for(std::chrono::seconds(10));
      ::_exit(4);
    }
    const int status = Wait(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(NamesIn("out").empty()) << NamesIn("out").front();
  }
}

}  // namespace
}  // namespace gtia9
