/*
 * Runs the whole command line inside the test through RunGtia9, with string streams standing in
 * for the terminal, and checks the status and both texts. Refusals must give ExitUsage and leave
 * standard output empty; help and version must leave the error stream empty. The value parsers are
 * called directly. The last test holds the parser's own description of its options against the
 * help text and docs/gtia9.md, so an option added without its documentation fails here.
 */
#include "gtia9/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "gtia9/options.h"

namespace gtia9 {
namespace {

// `says` is looked for anywhere in the error text, so a case need hold only the part that tells
// its reason.
struct Refusal {
  std::vector<std::string> arguments;
  const char* says;
};

TEST(CommandLine, RefusesWhatItCannotDo) {
  // Several values sit just past a limit: height 258 of 257, 63 MiB of at least 64, 0 jobs of at
  // least 1. 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit number holds;
  // it must be refused and quoted as typed, not wrapped round to 0.
  const Refusal cases[] = {
      {{}, "no command given"},
      {{"paint"}, "no command 'paint'"},
      {{"convert"}, "convert: expects PICTURE..., got 0 operands"},
      {{"show", "a", "b"}, "show: expects DIR, got 2 operands"},
      {{"convert", "--sharpen", "a.png"}, "convert: The following argument was not expected: --sharpen"},
      {{"convert", "a.png", "--size"}, "convert: --size: 1 required WxH missing"},
      {{"convert", "--size", "81x192", "a.png"}, "width 81 is not an even number from 2 to 192"},
      {{"convert", "--size=80x258", "a.png"}, "height 258 is not from 1 to 257"},
      {{"convert", "--size", "80by192", "a.png"}, "'80by192' is not a size WxH"},
      {{"convert", "--fit", "zoom", "a.png"}, "'zoom' is not one of crop|pad|stretch"},
      {{"convert", "--dither", "yes", "a.png"}, "'yes' is not one of auto|default|none|diffuse|floyd|ordered"},
      {{"convert", "--slicer", "fast", "a.png"}, "'fast' is not one of eye|morrit"},
      {{"convert", "--pixel-aspect", "0.1", "a.png"}, "'0.1' is not a pixel aspect from 0.25 to 16"},
      {{"convert", "--jobs", "0", "a.png"}, "'0' is not a number of jobs from 1 to 256"},
      {{"convert", "--keep-indexed=yes", "a.png"}, "keep-indexed was given a disallowed flag override"},
      {{"convert", "--chart", "c.bmp", "--palette", "p.act", "a.png"}, "--chart excludes --palette"},
      {{"chart", "--size", "80x192", "p.act"}, "chart: The following argument was not expected: --size"},
      {{"convert", "--jobs=x", "a.png"}, "convert: Could not convert: --jobs = x"},
      // what was typed, and the whole range
      {{"convert", "--memory", "18446744073709551616", "a.png"},
       "--memory: '18446744073709551616' is not a number of MiB from 64 to 1073741824"},
      {{"convert", "--memory", "", "a.png"}, "--memory: '' is not a number of MiB from 64 to 1073741824"},
      {{"convert", "--memory", "63", "a.png"}, "--memory: '63' is not a number of MiB from 64 to 1073741824"},
      {{"palette", "--contrast", "1e308"}, "--contrast: contrast 1e308 is outside 0 to 4"},
  };
  for (const Refusal& c : cases) {
    std::ostringstream out, err;
    Streams streams{out, err, false};
    EXPECT_EQ(RunGtia9(c.arguments, streams), ExitUsage) << c.says;
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    // The reason, then one usage line: never the whole help.
    const std::string said = err.str();
    // The leading newline in the search makes the usage text begin a line of its own.
    EXPECT_NE(said.find("\nusage: gtia9 "), std::string::npos) << said;
    // One newline ends the reason and one the usage line, so a third would mean that more was
    // printed.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_EQ(out.str(), "");
  }
}

// The accepted sizes are the two ends of the range, 192x257 and 2x1, the second also showing that
// a capital X will do. In the refused ones a number is missing or has a sign.
TEST(CommandLine, ValuesAreParsed) {
  int width = 0, height = 0;
  double aspect = 0;
  EXPECT_TRUE(ParseSize("192x257", width, height));
  EXPECT_EQ(width, 192);
  EXPECT_EQ(height, 257);
  EXPECT_TRUE(ParseSize("2X1", width, height));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_FALSE(ParseSize("x192", width, height));
  EXPECT_FALSE(ParseSize("80x", width, height));
  EXPECT_FALSE(ParseSize("-80x192", width, height));
  EXPECT_TRUE(ParsePixelAspect("pal", aspect));
  // "pal" is a name for a number, 4.16, and is taken where a number is.
  EXPECT_DOUBLE_EQ(aspect, 4.16);
  EXPECT_TRUE(ParsePixelAspect("1", aspect));
  EXPECT_DOUBLE_EQ(aspect, 1.0);
  // "nan" reads as a floating-point number and is neither below the lower bound nor above the
  // upper, so a plain range test could let it through. "3.4x" begins with a good number, so the
  // parser has to look at the whole text.
  EXPECT_FALSE(ParsePixelAspect("nan", aspect));
  EXPECT_FALSE(ParsePixelAspect("3.4x", aspect));
}

TEST(CommandLine, HelpAndVersion) {
  // The first element spells out its type because the list's element type is deduced from it; the
  // bare brace lists after it then follow.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"help"}, {"convert", "--help"}, {"help", "show"}, {"--version"}}) {
    std::ostringstream out, err;
    Streams streams{out, err, false};
    EXPECT_EQ(RunGtia9(arguments, streams), ExitOk) << arguments[0];
    EXPECT_FALSE(out.str().empty());
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  Streams streams{out, err, false};
  RunGtia9({"--version"}, streams);
  // rfind from position 0 can match only at the very start, which makes this a test of how the
  // text begins.
  EXPECT_EQ(out.str().rfind("gtia9 ", 0), 0u);
}

// Every subcommand and option is described both in --help and in the command reference.
TEST(CommandLine, EveryOptionIsDescribed) {
  // The path comes from the source folder set at build time, so the test does not depend on where
  // it is run. A file that cannot be opened reads as empty, which the assertion below catches.
  std::ifstream in(std::string(GTIA9_SOURCE_DIR) + "/../docs/gtia9.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(readme.empty());
  const std::string help = HelpText();
  const std::vector<SubcommandDescription> commands = DescribeCommandLine();
  // Without a least number, an empty description would pass the loop below with nothing checked.
  EXPECT_GE(commands.size(), 4u);
  for (const SubcommandDescription& subcommand : commands) {
    EXPECT_NE(readme.find("`gtia9 " + subcommand.name), std::string::npos) << subcommand.name;
    // The spaces on both sides keep a command's name from being found inside a longer word.
    EXPECT_NE(help.find("  " + subcommand.name + " "), std::string::npos) << subcommand.name;
    for (const std::string& option : subcommand.options) {
      // A row of an option table: "| `--name ...` |", or after the short name, ", `--name".
      EXPECT_TRUE(readme.find("| `" + option) != std::string::npos || readme.find(", `" + option) != std::string::npos)
          << subcommand.name << " " << option;
      // The option must stand in its own command's help and in the whole help as well.
      EXPECT_NE(subcommand.help.find(option), std::string::npos) << option;
      EXPECT_NE(help.find(option), std::string::npos) << option;
    }
  }
}

}  // namespace
}  // namespace gtia9
