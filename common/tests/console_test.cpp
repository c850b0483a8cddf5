/*
 * Checks line wrapping, number format, the command tail and the ways a program ends by comparing
 * exact text. The tests that print hand a string to CapturingOptions and read the console output
 * back from it.
 */
#include <gtest/gtest.h>

#include "common/program.h"
#include "tests/support/capturing_options.h"
#include "tests/support/test_support.h"

namespace gtia {
namespace {

TEST(NumberFormat, SignBlankDigitsAndOneTrailingBlank) {
  EXPECT_EQ(FormatNumber(5), " 5 ");
  EXPECT_EQ(FormatNumber(0), " 0 ");
  EXPECT_EQ(FormatNumber(-3), "-3 ");
  EXPECT_EQ(FormatNumber(32767), " 32767 ");
  EXPECT_EQ(FormatNumber(-32768), "-32768 ");
}

TEST(Console, ItemsFollowEachOtherAndLinesEndInCarriageReturnLineFeed) {
  std::string console;
  Program program(testing::CapturingOptions("MORRIT", 40, console));
  PrintText(program, "line ");
  PrintNumber(program, 0);
  PrintText(program, " ");
  PrintNumber(program, 5);
  PrintText(program, "is missing");
  EndLine(program);
  // Three blanks stand between 0 and 5: the one after 0, the separate item and the sign blank of
  // 5.
  EXPECT_EQ(console, "line  0   5 is missing\r\n");
}

TEST(Console, AnItemThatDoesNotFitStartsANewLine) {
  std::string console;
  Program program(testing::CapturingOptions("MORRIT", 10, console));
  PrintText(program, "abcdefgh");
  PrintText(program, "ij");    // exactly fits the two columns left
  PrintText(program, "k");     // none left
  PrintText(program, "0123456789AB");  // longer than a line, at the start of a line: as it is
  // The column is 12 by now, so 10 - 12 leaves -2 and the number wraps.
  PrintNumber(program, 1);
  EndLine(program);
  EXPECT_EQ(console, "abcdefghij\r\nk\r\n0123456789AB\r\n 1 \r\n");
}

TEST(CommandTail, JoinsArgumentsDropsLeadingBlanksKeepsTrailingOnesUpperCases) {
  const char* argv[] = {"talvenor", "  pic.bmp "};
  EXPECT_EQ(CommandTail(2, argv), "PIC.BMP ");
  EXPECT_EQ(TypedTail(2, argv), "pic.bmp ");
  const char* two[] = {"talvenor", "my", "pic.bmp"};
  EXPECT_EQ(TypedTail(3, two), "my pic.bmp");
  const char* blanks[] = {"talvenor", "   "};
  EXPECT_EQ(CommandTail(2, blanks), "");
  // A count of 1 covers the program name alone, so the blank argument is not looked at.
  EXPECT_EQ(CommandTail(1, blanks), "");
}

TEST(ProgramEnd, RefusalPrintsItsLineAndFailsOrdinaryEndSucceeds) {
  std::string console;
  Program program(testing::CapturingOptions("TALVENOR", 80, console));
  EXPECT_EQ(RunProgram(program, [] { Refuse("infile is not a 'BM'"); }), 1);
  EXPECT_EQ(console, "infile is not a 'BM'\r\n");
  // The same program can run a second body, and the earlier refusal does not carry over into its
  // status.
  EXPECT_EQ(RunProgram(program, [] {}), 0);
}

TEST(ProgramEnd, FatalErrorReportNamesModulePaddedToEightCharacters) {
  std::string console;
  Program program(testing::CapturingOptions("MORRIT", 80, console));
  EXPECT_EQ(RunProgram(program, [] { FatalError("Disk full"); }), 1);
  // MORRIT is padded with two blanks, and the one before "at" makes three. The address depends on
  // the source path and line, so it is not compared.
  EXPECT_TRUE(console.starts_with("\r\nDisk full in module MORRIT   at address ")) << console;
  EXPECT_TRUE(console.ends_with("\r\n"));
  EXPECT_EQ(console.find("Hit any key"), std::string::npos);  // not interactive: no key wait
}

}  // namespace
}  // namespace gtia
