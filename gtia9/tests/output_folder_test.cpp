// What gtia9 leaves in its output folders when used carelessly or interrupted: never an input
// replaced, never an older file beside a newer set, never two runs' files mixed, never a
// temporary file, and errors that name the file the user gave with the plain reason.
#include "gtia9/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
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
  EXPECT_NE(report.err.find("noext (the report, --report) is the same file as noext (a picture to convert)"),
            std::string::npos)
      << report.err;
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
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {{{"chart", act, "-o", "somedir"}, "gtia9: somedir: is a folder\n"},
               // refused before any picture is converted, naming the option
               {{"convert", "p.bmp", "-o", "x", "--report", "somedir"}, "gtia9: convert: --report somedir: is a folder\n"},
               {{"show", "out/p", "-o", "somedir"}, "gtia9: somedir: is a folder\n"},
               {{"palette", "-o", "somedir"}, "gtia9: somedir: is a folder\n"}};
  for (const auto& c : cases) {
    const Outcome run = Gtia9(c.arguments);
    EXPECT_EQ(run.status, ExitFailed) << c.arguments[0];
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const Outcome bad = Gtia9({"convert", "no\x1b[2Jsuch.png"});
  EXPECT_NE(bad.err.find("no\\x1B[2Jsuch.png: No such file"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find('\x1b'), std::string::npos);
}

// No output of a run is written over one of its inputs or over another output, whichever names
// lead to the file: each such run is refused before it works, naming both.
TEST(OutputFolders, NoOutputIsWrittenOverAnInputOrAnotherOutput) {
  ScratchFolder scratch;
  WriteFile("p.bmp", Picture(1));
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "-o", "out"}).status, ExitOk);
  fs::copy_file(gtia::testing::DataFolder() / "jakub.act", "mine.act");
  ASSERT_EQ(Gtia9({"chart", "mine.act", "-o", "mychart.bmp"}).status, ExitOk);
  fs::create_symlink("mine.act", "link.act");
  fs::create_hard_link("out/p/sliced.dli", "out/p/hard.png");
  const struct {
    std::vector<std::string> arguments;
    const char* kept;  // the file that must keep its bytes
    const char* says;
  } cases[] = {
      {{"convert", "p.bmp", "-o", "out", "--report", "out/p/sliced.bin"}, "out/p/sliced.bin",
       "convert: out/p/sliced.bin (the report, --report) is the same file as out/p/sliced.bin (a file of p.bmp's folder)"},
      // not there yet, but a name of the folder's, which the conversion removes or writes
      {{"convert", "p.bmp", "-o", "out", "--report", "out/./p/bc128.bmp"}, "out/p/sliced.bin",
       "out/./p/bc128.bmp (the report, --report) is the same file as out/p/bc128.bmp"},
      {{"show", "out/p", "-o", "out/p/sliced.bin"}, "out/p/sliced.bin",
       "show: out/p/sliced.bin (the PNG to write) is the same file as out/p/sliced.bin (a display file of the folder)"},
      {{"show", "out/p", "-o", "out/p/hard.png"}, "out/p/sliced.dli", "is the same file as out/p/sliced.dli"},
      {{"show", "out/p", "--chart", "mychart.bmp", "-o", "mychart.bmp"}, "mychart.bmp",
       "mychart.bmp (the PNG to write) is the same file as mychart.bmp (the chart)"},
      {{"chart", "mine.act", "-o", "mine.act"}, "mine.act",
       "chart: mine.act (the chart to write) is the same file as mine.act (the palette file)"},
      {{"chart", "link.act", "-o", "./mine.act"}, "mine.act", "is the same file as link.act (the palette file)"},
  };
  for (const auto& c : cases) {
    const Bytes before = ReadFile(c.kept);
    const std::vector<std::string> namesBefore = NamesIn("out/p");
    const Outcome run = Gtia9(c.arguments);
    EXPECT_EQ(run.status, ExitFailed) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(c.kept), before) << c.says;
    EXPECT_EQ(NamesIn("out/p"), namesBefore) << c.says;
  }
  const std::string makechart = gtia::testing::BuiltProgram("makechart").string();
  const Bytes palette = ReadFile("mine.act");
  EXPECT_EQ(gtia::testing::RunCommand("'" + makechart + "' mine.act ./link.act 2>err.txt"), 1);
  EXPECT_EQ(ReadFile("mine.act"), palette);
  const Bytes said = ReadFile("err.txt");
  EXPECT_NE(std::string(said.begin(), said.end()).find("makechart: ./link.act: is the palette file mine.act"),
            std::string::npos);
  // Two pictures whose folders are one through a link: the second goes beside it.
  WriteFile("q.bmp", Picture(2));
  fs::create_directory_symlink("p", "out/q");
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "q.bmp", "-o", "out"}).status, ExitOk);
  EXPECT_TRUE(gtia::testing::Exists("out/q-2/sliced.bin"));
  ASSERT_EQ(Gtia9({"convert", "p.bmp", "-o", "alone"}).status, ExitOk);
  EXPECT_EQ(ReadFile("out/p/sliced.bin"), ReadFile("alone/p/sliced.bin"));
}

// A folder is reused only when it is gtia9's own; one that holds the user's files, or a
// settings.ini of the user's, keeps them all, and the picture goes beside it.
TEST(OutputFolders, AUsersFolderIsNeverTakenOver) {
  ScratchFolder scratch;
  WriteFile("holiday.bmp", Picture(1));
  const Bytes mine{'m', 'i', 'n', 'e'};
  fs::create_directories("work/holiday");
  fs::create_directories("work/notes");
  for (const char* name : {"preview.png", "bc128.bmp", "picture.car", "notes.txt"}) {
    WriteFile(fs::path("work/holiday") / name, mine);
  }
  WriteFile("work/notes/settings.ini", Bytes{'a', ' ', '=', ' ', 'b', '\n'});
  WriteFile("notes.bmp", Picture(2));
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(Gtia9({"convert", "holiday.bmp", "notes.bmp", "-o", "work"}).status, ExitOk);
    EXPECT_EQ(NamesIn("work"), (std::vector<std::string>{"holiday", "holiday-2", "notes", "notes-2"})) << run;
    for (const char* name : {"preview.png", "bc128.bmp", "picture.car", "notes.txt"}) {
      EXPECT_EQ(ReadFile(fs::path("work/holiday") / name), mine) << name;
    }
    EXPECT_EQ(NamesIn("work/notes"), std::vector<std::string>{"settings.ini"});
    EXPECT_TRUE(gtia::testing::Exists("work/holiday-2/sliced.bin"));
    EXPECT_TRUE(gtia::testing::Exists("work/notes-2/sliced.bin"));
  }
  // A folder of an older gtia9, without settings.ini: its files are all of gtia9's names.
  ASSERT_EQ(Gtia9({"convert", "holiday.bmp", "-o", "made"}).status, ExitOk);
  fs::remove("made/holiday/settings.ini");
  ASSERT_EQ(Gtia9({"convert", "holiday.bmp", "-o", "made"}).status, ExitOk);
  EXPECT_EQ(NamesIn("made"), std::vector<std::string>{"holiday"});
  EXPECT_TRUE(gtia::testing::Exists("made/holiday/settings.ini"));
}

// Names as long as the system takes fail for no suffix of gtia9's: "-bmp-2" shortens the name.
TEST(OutputFolders, LongNamesTakeTheSuffixesWithin255Bytes) {
  ScratchFolder scratch;
  const std::string name(251, 'l');
  WriteFile(name + ".bmp", Picture(1));
  fs::create_directories("b");
  WriteFile("b/" + name + ".bmp", Picture(2));
  const Outcome run = Gtia9({"convert", name + ".bmp", "b/" + name + ".bmp", "-o", "out"});
  ASSERT_EQ(run.status, ExitOk) << run.err;
  const std::vector<std::string> folders = NamesIn("out");
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& folder : folders) {
    EXPECT_LE(folder.size(), 255u);
    EXPECT_TRUE(gtia::testing::Exists("out/" + folder + "/sliced.bin")) << folder;
  }
  EXPECT_TRUE(folders[0].ends_with("-2") || folders[1].ends_with("-2")) << folders[0];
  const Outcome report = Gtia9({"convert", name + ".bmp", "-o", "out", "--report", name + "-report.csv"});
  EXPECT_EQ(report.status, ExitFailed);
  EXPECT_NE(report.err.find("--report " + name + "-report.csv: the name " + name + "-report.csv is 262 bytes, at most 255"),
            std::string::npos)
      << report.err;
}

// The built program, as users start it: many runs at once into one folder, and a batch stopped
// by Ctrl-C or kill.
pid_t Start(const std::vector<std::string>& arguments, const char* errors = "/dev/null") {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    const std::string program = gtia::testing::BuiltProgram("gtia9").string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int devnull = ::open("/dev/null", O_RDWR);
    const int said = ::open(errors, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(devnull, STDOUT_FILENO);
    ::dup2(said, STDERR_FILENO);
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

// A run that finds its folder locked by another says, once, that it waits and for what.
TEST(OutputFolders, AWaitForAnotherRunIsSaid) {
  ScratchFolder scratch;
  WriteFile("p.bmp", Picture(1));
  fs::create_directories("out/p");
  const int held = ::open("out/p", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // not the child's too
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t child = Start({"convert", "p.bmp", "-o", "out"}, "err.txt");
  const std::string note = "gtia9: waiting for out/p: another gtia9 run is writing it\n";
  std::string said;
  for (int tenth = 0; tenth < 600 && said.find(note) == std::string::npos; ++tenth) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Bytes bytes = ReadFile("err.txt");
    said.assign(bytes.begin(), bytes.end());
  }
  EXPECT_FALSE(gtia::testing::Exists("out/p/sliced.bin"));
  ::close(held);
  ASSERT_EQ(Wait(child), 0);
  const Bytes bytes = ReadFile("err.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), note);
  EXPECT_TRUE(gtia::testing::Exists("out/p/sliced.bin"));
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
  // The reader of the output went away (`gtia9 convert ... | head -c 10`): SIGPIPE comes to the
  // thread that writes, a worker, not the program.
  const pid_t child = ::fork();
  if (child == 0) {
    const gtia::InterruptionCleanup cleanup;
    auto folder = OutputFolder::Open("out");
    int ends[2];
    if (!folder || !folder->Write("sliced.bin", Bytes(100, 1)) || ::pipe(ends) != 0) ::_exit(3);
    ::close(ends[0]);
    std::thread writer([&] { (void)!::write(ends[1], "figures\n", 8); });
    writer.join();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ::_exit(4);
  }
  const int status = Wait(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_TRUE(NamesIn("out").empty()) << NamesIn("out").front();
}

}  // namespace
}  // namespace gtia9
