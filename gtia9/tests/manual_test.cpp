/*
 * Checks the manual page and the bash completion script against DescribeCommandLine, so that a
 * command or option listed there is looked for in both. The page is tested as text, with helpers
 * that build the troff source expected for a name, and is also rendered by man. The completion
 * script runs in a real bash, through files written by WriteText and read back by ReadText. Their
 * paths are relative, so a test makes its ScratchFolder first. Tests that need man, groff or bash
 * are skipped where these are not installed.
 */
#include "gtia9/manual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gtia9/tests/gtia9_run.h"
#include "tests/support/test_support.h"

namespace gtia9 {
namespace {

// troff may set a bare '-' as a typographic hyphen, while \- stays a minus that can be searched
// and copied: --fit becomes \-\-fit.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string Uppercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every line that troff reads as a request is one the page means: a help text that begins with
// "." or "'" must have been escaped.
void ExpectOnlyKnownRequests(const std::string& page) {
  // Each entry is a prefix that a request line may begin with; the first is troff's comment. A
  // request newly used by ManualPage has to be added here.
  const char* known[] = {".\\\" ", ".TH ", ".SH ", ".TP", ".PP", ".B ", ".I ", ".br", ".ad l", ".nh"};
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // Text guarded by a leading \& begins with a backslash and so passes here as ordinary text.
    if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
    EXPECT_TRUE(std::any_of(std::begin(known), std::end(known), [&](const char* request) { return line.rfind(request, 0) == 0; }))
        << line;
  }
}

TEST(ManualPage, NamesEveryCommandOptionAndChoice) {
  const std::vector<SubcommandDescription> commands = DescribeCommandLine();
  const std::string page = ManualPage(commands);
  for (const char* section : {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH \"EXIT STATUS\"",
                              ".SH ENVIRONMENT", ".SH FILES", "settings.ini", "config.ini", ".SH \"SEE ALSO\""}) {
    EXPECT_NE(page.find(section), std::string::npos) << section;
  }
  for (const SubcommandDescription& command : commands) {
    EXPECT_NE(page.find(".SH \"" + Uppercase(command.name) + "\"\n.B gtia9 " + command.name + "\n"), std::string::npos)
        << command.name;
    for (const std::string& option : command.options) {
      EXPECT_NE(page.find("\\fB" + Escaped(option) + "\\fR"), std::string::npos) << command.name << " " << option;
    }
    for (const OptionDescription& option : command.optionDescriptions) {
      // Without fixed words the option is a flag or takes a free value, so there is no list to
      // look for.
      if (option.words.empty()) continue;
      std::string words;
      for (const std::string& word : option.words) words += (words.empty() ? "" : "|") + ("\\fB" + word + "\\fR");
      // The leading \fR closes the bold name before it and the newline ends the line, so the words
      // must follow a name directly and be complete, as in \fBcrop\fR|\fBpad\fR|\fBstretch\fR.
      EXPECT_NE(page.find("\\fR " + words + "\n"), std::string::npos) << option.names.back();
    }
  }
  ExpectOnlyKnownRequests(page);
}

// What the description says of an option: its names, what it takes, its words.
TEST(ManualPage, DescriptionHoldsWhatCli11Holds) {
  const std::vector<SubcommandDescription> commands = DescribeCommandLine();
  const auto convert = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.name == "convert"; });
  ASSERT_NE(convert, commands.end());
  EXPECT_EQ(convert->operands, "PICTURE...");
  EXPECT_FALSE(convert->summary.empty());
  EXPECT_FALSE(convert->footer.empty());
  // Looks an option up by its last name, so --output finds the one that is also -o. A missing
  // option gives an empty description, and the comparisons below then fail instead of
  // dereferencing end().
  const auto find = [&](const std::string& name) {
    const auto found = std::find_if(convert->optionDescriptions.begin(), convert->optionDescriptions.end(),
                                    [&](const OptionDescription& o) { return o.names.back() == name; });
    return found == convert->optionDescriptions.end() ? OptionDescription{} : *found;
  };
  const OptionDescription output = find("--output"), fit = find("--fit"), xex = find("--xex");
  EXPECT_EQ(output.names, (std::vector<std::string>{"-o", "--output"}));
  EXPECT_EQ(output.value, "DIR");
  EXPECT_EQ(fit.words, (std::vector<std::string>{"crop", "pad", "stretch"}));
  EXPECT_EQ(xex.names, (std::vector<std::string>{"--xex"}));
  EXPECT_EQ(xex.value, "");  // a flag
  EXPECT_FALSE(xex.help.empty());
}

TEST(ManualPage, HelpTextIsEscapedForTroff) {
  SubcommandDescription paint{"paint", {"--brush"}, "", "paint a picture", "DIR", "'Quoted first.\n\nA second paragraph.", {}};
  paint.optionDescriptions.push_back(
      {{"-b", "--brush"}, "soft|hard", {"soft", "hard"}, ".dots first, a back\\slash, Floyd-\nSteinberg, 4 \xC3\x97 4"});
  const std::string page = ManualPage({paint});
  // Each hazard in the help text has its own escape: \& before the leading dot, \e for the
  // backslash, \- for the hyphen, \[u00D7] for the UTF-8 multiplication sign. The line break after
  // "Floyd-" is dropped without a space, which keeps Floyd-Steinberg one word.
  EXPECT_NE(page.find("\\fB\\-b\\fR, \\fB\\-\\-brush\\fR \\fBsoft\\fR|\\fBhard\\fR\n"
                      "\\&.dots first, a back\\eslash, Floyd\\-Steinberg, 4 \\[u00D7] 4\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("\\&'Quoted first.\n.PP\nA second paragraph.\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".B gtia9 paint\n[\\fIoptions\\fR] \\fIDIR\\fR\n"), std::string::npos) << page;
  ExpectOnlyKnownRequests(page);
}

TEST(ManualPage, ManRendersItWithoutWarnings) {
  if (gtia::testing::RunCommand("command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "man or groff is not installed (Debian: man-db, groff-base), so the page's rendering is not checked";
  }
  gtia::testing::ScratchFolder scratch;
  const testing::Outcome made = testing::Gtia9({"--man"});
  ASSERT_EQ(made.status, ExitOk) << made.err;
  EXPECT_EQ(made.out, ManualPage(DescribeCommandLine()));
  WriteText("gtia9.1", made.out);
  // MANWIDTH and an empty MANOPT keep the user's own settings from changing the layout. A warning
  // need not fail the run, so stderr is kept in a file and checked apart from the exit status.
  EXPECT_EQ(gtia::testing::RunCommand("LC_ALL=C.UTF-8 MANWIDTH=80 MANOPT= man --warnings -l gtia9.1 >rendered.txt 2>warnings.txt"), 0);
  EXPECT_EQ(ReadText("warnings.txt"), "");
  const std::string rendered = ReadText("rendered.txt");
  EXPECT_NE(rendered.find("--fit crop|pad|stretch"), std::string::npos) << rendered;
  EXPECT_NE(rendered.find("EXIT STATUS"), std::string::npos) << rendered;
}

// What the completion script offers in bash, as bash calls it when Tab is pressed after `words`.
struct CompletionCase {
  std::vector<std::string> words;  // the last one is the word being completed
  std::string offered;             // the words offered, sorted, one a line
};

// Plays bash's part: sets COMP_WORDS and COMP_CWORD, calls _gtia9 and prints COMPREPLY. The cursor
// is on the last word, so four words give a COMP_CWORD of 3; `words` must not be empty, or size()
// - 1 wraps round.
std::string Offered(const std::vector<std::string>& words) {
  std::string call = "source ../completion; COMP_WORDS=(";
  // The quotes keep an empty last word, which is Tab pressed after a space, as a word of its own.
  for (const std::string& word : words) call += " '" + word + "'";
  // Sorting in the C locale goes by bytes, which agrees with std::sort in Lines.
  call += "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; _gtia9; for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done | LC_ALL=C sort";
  WriteText("call.sh", call);
  EXPECT_EQ(gtia::testing::RunCommand("cd here && bash ../call.sh >../offered.txt 2>../errors.txt"), 0);
  EXPECT_EQ(ReadText("errors.txt"), "");
  return ReadText("offered.txt");
}

std::string Lines(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string out;
  for (const std::string& word : words) out += word + "\n";
  return out;
}

TEST(BashCompletion, OffersCommandsOptionsWordsAndFiles) {
  if (gtia::testing::RunCommand("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
  gtia::testing::ScratchFolder scratch;
  const testing::Outcome made = testing::Gtia9({"--completion", "bash"});
  ASSERT_EQ(made.status, ExitOk) << made.err;
  // The script and its runs out of sight of the file names it completes, in here/.
  WriteText("completion", made.out);
  // One directory and one file tell the two kinds of completion apart: -o and show offer the
  // directory only, a PICTURE operand offers both.
  std::filesystem::create_directories("here/pictures");
  WriteText("here/photo.jpg", "");

  const std::vector<SubcommandDescription> commands = DescribeCommandLine();
  std::vector<std::string> names;
  for (const SubcommandDescription& command : commands) {
    names.push_back(command.name);
    // Every option of every command after "-".
    std::vector<std::string> options;
    for (const OptionDescription& option : command.optionDescriptions) {
      options.insert(options.end(), option.names.begin(), option.names.end());
    }
    EXPECT_EQ(Offered({"gtia9", command.name, "-"}), Lines(options)) << command.name;
  }
  const std::string everyCommand = Offered({"gtia9", ""});
  for (const std::string& name : names) EXPECT_NE(everyCommand.find(name + "\n"), std::string::npos) << name;

  // bash counts '=' as a word break, so --fit=st arrives as the three words --fit, = and st.
  const CompletionCase cases[] = {
      {{"gtia9", "help", "co"}, "convert\n"},
      {{"gtia9", "-q", "conv"}, "convert\n"},
      {{"gtia9", "convert", "--fit", ""}, "crop\npad\nstretch\n"},
      {{"gtia9", "convert", "--fit", "=", ""}, "crop\npad\nstretch\n"},  // --fit=
      {{"gtia9", "convert", "--fit", "=", "st"}, "stretch\n"},           // --fit=st
      {{"gtia9", "convert", "--machine", "p"}, "pal\n"},
      {{"gtia9", "convert", "--size", ""}, ""},  // a number: nothing to offer
      {{"gtia9", "convert", "-o", ""}, "pictures\n"},
      {{"gtia9", "convert", "--fit", "pad", ""}, "photo.jpg\npictures\n"},
      {{"gtia9", "convert", "--", "--f"}, ""},  // after "--", operands only
      {{"gtia9", "show", ""}, "pictures\n"},
      {{"gtia9", "palette", ""}, ""},
  };
  for (const CompletionCase& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    EXPECT_EQ(Offered(c.words), c.offered) << typed;
  }
}

TEST(ManualPage, HiddenOptionsRefuseOperands) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--man", "x"}, {"--completion"}, {"--completion", "zsh"}}) {
    const testing::Outcome run = testing::Gtia9(arguments);
    EXPECT_EQ(run.status, ExitUsage) << arguments[0];
    // Output redirected to a file must not hold part of a page or script when the call is refused.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace gtia9
