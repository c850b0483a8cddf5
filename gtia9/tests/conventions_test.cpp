// The command line's conventions: "-" for standard input and output, -q and -v, the user's
// configuration file, and options that cannot be met refused before any work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtia9/configuration.h"
#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

using gtia::testing::Exists;
using gtia::testing::ReadFile;
using gtia::testing::ScratchFolder;
using gtia::testing::WriteFile;
using testing::Gtia9;

std::string Photo() { return (gtia::testing::DataFolder() / "coffee.png").string(); }

// Turns file contents into a string, for searching and for showing in a failure.
std::string Text(const gtia::testing::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(Conventions, APictureFromAPipeAndAFileToStandardOutput) {
  ScratchFolder scratch;
  // This case runs the built program through the shell, since the picture has to arrive on a real
  // standard input.
  const std::string gtia9 = gtia::testing::BuiltProgram("gtia9").string();
  // Through a pipe, which cannot be read twice.
  ASSERT_EQ(gtia::testing::RunCommand("cat '" + Photo() + "' | '" + gtia9 + "' convert - -o piped >out.txt 2>err.txt"), 0)
      << Text(ReadFile("err.txt"));
  // The same photo read by name is the yardstick: the piped one must give identical bytes, in a
  // folder called stdin for want of a file name.
  ASSERT_EQ(Gtia9({"convert", Photo(), "-o", "named"}).status, 0);
  EXPECT_EQ(ReadFile("piped/stdin/sliced.bin"), ReadFile("named/coffee/sliced.bin"));
  EXPECT_EQ(Text(ReadFile("out.txt")).rfind("- -> piped/stdin: sliced MSE", 0), 0u) << Text(ReadFile("out.txt"));

  const auto shown = Gtia9({"show", "named/coffee", "-o", "-"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // Equal bytes also prove that no message was mixed into the PNG on standard output.
  EXPECT_EQ(gtia::testing::Bytes(shown.out.begin(), shown.out.end()), ReadFile("named/coffee/preview.png"));
  const auto report = Gtia9({"convert", Photo(), "-o", "named", "--report", "-"});
  ASSERT_EQ(report.status, 0);
  // The report's heading must be the very first text on standard output, so nothing the conversion
  // says may come before it.
  EXPECT_EQ(report.out.rfind("picture,line,sliced_mse", 0), 0u) << report.out;
  // Standard input can be read only once, so naming it twice is refused as a wrong command line.
  EXPECT_EQ(Gtia9({"convert", "-", "-", "-o", "x"}).status, 2);
}

TEST(Conventions, QuietSaysOnlyErrorsAndVerboseTheStages) {
  ScratchFolder scratch;
  // -q stands before the command here and after it in the failing run below: both places must
  // work.
  const auto quiet = Gtia9({"-q", "convert", Photo(), "-o", "out", "--xex", "--size", "96x235"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");  // not even the warning that picture.xex needs 48 KiB
  const auto failing = Gtia9({"convert", "missing.png", "-q"});
  // Quiet silences neither the status nor the reason for a failure.
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("missing.png"), std::string::npos);

  const auto verbose = Gtia9({"convert", Photo(), "-o", "out", "-v"});
  EXPECT_EQ(verbose.status, 0);
  // The stages go to the error stream, while the results stay on standard output, as the check of
  // "sliced MSE" shows.
  EXPECT_NE(verbose.err.find("gtia9: converting 1 picture on 1 thread: machine = ntsc"), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find(": dither diffuse, stages decode "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.out.find("sliced MSE"), std::string::npos);
  // The two contradict each other and are refused together.
  EXPECT_EQ(Gtia9({"convert", Photo(), "-q", "-v"}).status, 2);
}

TEST(Conventions, TheConfigurationFileGivesDefaultsTheCommandLineOverrides) {
  ScratchFolder scratch;
  WriteFile("config.ini", gtia::testing::Bytes{});
  // One key stands before any section and two belong to convert alone. PAL is in capitals on
  // purpose: the record must hold the name in small letters.
  const std::string text = "# a PAL user\nmachine = PAL\n[convert]\nborder = fixed\nkeep-indexed = true\n";
  WriteFile("config.ini", gtia::testing::Bytes(text.begin(), text.end()));
  ASSERT_EQ(Gtia9({"convert", Photo(), "-o", "a", "--config", "config.ini"}).status, 0);
  const std::string record = Text(ReadFile("a/coffee/settings.ini"));
  EXPECT_NE(record.find("machine = pal\n"), std::string::npos) << record;
  EXPECT_NE(record.find("border = fixed\n"), std::string::npos) << record;
  // keep-indexed leaves no line to look for here, so its effect is checked by the file it adds.
  EXPECT_TRUE(Exists("a/coffee/bc128.bin"));
  // The file still says PAL; the option on the command line has to win.
  ASSERT_EQ(Gtia9({"convert", Photo(), "-o", "b", "--config", "config.ini", "--machine", "ntsc"}).status, 0);
  EXPECT_NE(Text(ReadFile("b/coffee/settings.ini")).find("machine = ntsc\n"), std::string::npos);
  // The default file, found through XDG_CONFIG_HOME.
  ::setenv("XDG_CONFIG_HOME", (scratch.Path() / "xdg").c_str(), 1);
  std::filesystem::create_directories("xdg/gtia9");
  WriteFile("xdg/gtia9/config.ini", gtia::testing::Bytes(text.begin(), text.end()));
  ::unsetenv("GTIA9_CONFIG");
  // An empty argument means that no file was named. GTIA9_CONFIG is cleared just before, so that a
  // value in the tester's environment cannot decide the answer, and XDG_CONFIG_HOME just after, so
  // that later runs do not find this file.
  EXPECT_EQ(ConfigurationPath(""), (scratch.Path() / "xdg/gtia9/config.ini").string());
  ::unsetenv("XDG_CONFIG_HOME");

  // A misspelt key, a key that belongs to another command (window is an option of show), and a
  // known key with a bad value. Each message names the file, since the user did not type the fault
  // on the command line.
  const struct {
    const char* text;
    const char* says;
  } bad[] = {{"machne = pal\n", "bad.ini: 'machne' is not an option of gtia9"},
             {"[convert]\nwindow = true\n", "bad.ini: 'window' is not an option of gtia9 convert"},
             {"machine = secam\n", "bad.ini: machine: --machine: 'secam' is not one of ntsc|pal"}};
  for (const auto& c : bad) {
    // The pointer plus the text's length leaves out the closing null, which would otherwise become
    // a byte of the file.
    WriteFile("bad.ini", gtia::testing::Bytes(c.text, c.text + std::string(c.text).size()));
    const auto run = Gtia9({"convert", Photo(), "-o", "c", "--config", "bad.ini"});
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // A configuration file asked for by name must exist.
  EXPECT_EQ(Gtia9({"convert", Photo(), "--config", "nowhere.ini"}).status, 2);
}

TEST(Conventions, WhatCannotBeMetIsRefusedBeforeAnyWork) {
  ScratchFolder scratch;
  WriteFile("afile", gtia::testing::Bytes{'x'});
  // Status 2 is for options that cannot go together, such as 240 lines where 239 is the most.
  // Status 1 is for what the disk holds: a missing folder, or a file where a folder is wanted.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{"convert", Photo(), "--size", "192x257", "--xex", "-o", "out"}, 2,
       "convert: --xex: the picture is 192 pixels wide; the Atari shows at most 96 (--size 192x257)"},
      {{"convert", Photo(), "--size", "80x240", "--car", "-o", "out"}, 2,
       "convert: --car: the picture has 240 lines; the Atari shows at most 239"},
      {{"convert", Photo(), "--report", "nowhere/r.csv", "-o", "out"}, 1,
       "convert: --report nowhere/r.csv: the folder nowhere does not exist"},
      {{"convert", Photo(), "-o", "afile"}, 1, "convert: -o afile: is a file, not a folder"},
  };
  for (const auto& c : cases) {
    const auto run = Gtia9(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // The refusal has to come before the output folder is made, not merely before it is filled.
    EXPECT_FALSE(Exists("out"));
  }
}

}  // namespace
}  // namespace gtia9
