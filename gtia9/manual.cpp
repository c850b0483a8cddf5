/*
 * Builds two texts from the description of the subcommands and their options: a troff manual page
 * and a bash completion script. Both are put together as strings and returned to the caller; no
 * state is kept between calls. Words from the description reach the page through Troff, directly
 * or by way of TextLine and Paragraphs, while the fixed passages bring their own markup and must
 * not pass through it. For the script, PlainWord filters the names and choices, since they are
 * pasted in bare or between single quotes.
 */
#include "gtia9/manual.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "gtia9/commands.h"

#ifndef GTIA9_VERSION
// Stands in when the build does not define the version; the page's title line then says "gtia9
// unknown". A definition must be a string, since it is handed to Troff.
#define GTIA9_VERSION "unknown"
#endif

namespace gtia9 {

namespace {

// ---- The manual page ----

// `text` as troff reads it on a text line: a backslash and a minus sign written out (a bare "-"
// is a hyphen, which would break "--size" when copied from the page), anything beyond ASCII as
// its code point, so that the page renders alike in every locale.
std::string Troff(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\\') {
      out += "\\e";
    } else if (byte == '-') {
      out += "\\-";
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      // A UTF-8 sequence: its lead byte says how many continuation bytes follow.
      const int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
      // The lead byte's payload bits: three, four or five of them for a sequence of four, three or
      // two bytes. For "é", C3 A9, one byte follows and the code starts as 3; A9 then adds its six
      // bits, (3 << 6) | 29 hex = E9, and the page gets \[u00E9].
      uint32_t code = more == 3 ? byte & 0x07u : more == 2 ? byte & 0x0Fu : byte & 0x1Fu;
      // The last continuation byte is at i + more, which must still lie inside the text; a
      // sequence cut off at the end is not whole. A stray continuation byte has more = -1 and
      // fails here as well.
      bool whole = more > 0 && i + static_cast<size_t>(more) < text.size();
      for (int k = 1; whole && k <= more; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        whole = (next & 0xC0u) == 0x80u;
        code = (code << 6) | (next & 0x3Fu);
      }
      // Just this one byte is given up: the loop goes on at the next, so a broken sequence can
      // yield several question marks, but a good character after it is still read.
      if (!whole) {
        out += '?';  // not UTF-8: no character to name
        continue;
      }
      // Four bytes carry at most 21 bits, so the longest name is \[u1FFFFF], ten characters and
      // the closing zero.
      char name[16];
      std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(code));
      out += name;
      // Skips the continuation bytes; the loop's own step skips the lead byte.
      i += static_cast<size_t>(more);
    }
  }
  return out;
}

// A text line: one that begins with "." or "'" would be read as a request.
std::string TextLine(const std::string& text) {
  // The test is made on the escaped text, which is what troff sees. "\&" prints nothing and takes
  // up no width, but keeps the dot or quote from being the first character of the line.
  const std::string line = Troff(text);
  return (!line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" : "") + line + "\n";
}

// Takes off spaces at both ends, not tabs or other blanks. A text of spaces alone becomes empty,
// which Paragraphs then reads as a paragraph break.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The help's lines, which are broken for a terminal of 80 columns, as paragraphs for troff to
// fill: a word broken at its hyphen ("Floyd-" "Steinberg") joined again, an empty line a new
// paragraph.
std::string Paragraphs(const std::string& help) {
  std::string out, paragraph;
  size_t start = 0;
  // "<=" lets a last line without a newline, and an empty help, go through the loop once: end
  // becomes the size and start one more, which stops it. A help that ends in a newline gets one
  // more pass with an empty line, which writes out the paragraph.
  while (start <= help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    const std::string line = Trimmed(help.substr(start, end - start));
    start = end + 1;
    if (line.empty()) {
      // The first paragraph gets no .PP, because the caller has already begun one or, for an
      // option, a .TP whose text has to follow its tag directly. Several empty lines in a row
      // count as one, since the paragraph is empty by then.
      if (!paragraph.empty()) out += (out.empty() ? "" : ".PP\n") + TextLine(paragraph);
      paragraph.clear();
      continue;
    }
    // The letter before the hyphen tells a broken word from a dash or a lone minus: "Floyd-" is
    // joined to the next line without a space, while "16 -" keeps one. A compound that happens to
    // end a line is joined in the same way.
    const bool brokenWord = paragraph.size() >= 2 && paragraph.back() == '-' &&
                            std::isalpha(static_cast<unsigned char>(paragraph[paragraph.size() - 2])) != 0;
    paragraph += (paragraph.empty() || brokenWord ? "" : " ") + line;
  }
  if (!paragraph.empty()) out += (out.empty() ? "" : ".PP\n") + TextLine(paragraph);
  return out;
}

// Makes a summary a sentence: "convert pictures" becomes "Convert pictures.". A full stop already
// there is not doubled, and an empty text stays empty.
std::string Sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// "PICTURE..." as "\fIPICTURE\fR...", "[PALETTE.act]" as "[\fIPALETTE.act\fR]".
std::string OperandsMarkup(std::string operands) {
  std::string before, after;
  // The brackets come off before the dots are looked for, so that both may be present:
  // "[PICTURE...]" leaves "PICTURE..." with "]" to follow, then "PICTURE" with "...]", and gives
  // "[\fIPICTURE\fR...]".
  if (operands.size() >= 2 && operands.front() == '[' && operands.back() == ']') {
    before = "[";
    after = "]";
    operands = operands.substr(1, operands.size() - 2);
  }
  // More than three characters are asked for, so that "..." alone is kept as the operand instead
  // of leaving an empty name.
  if (operands.size() > 3 && operands.compare(operands.size() - 3, 3, "...") == 0) {
    after = "..." + after;
    operands.resize(operands.size() - 3);
  }
  return before + "\\fI" + Troff(operands) + "\\fR" + after;
}

// The line that heads an option: its names in bold, what it takes in italics (a choice's words,
// which are typed as they stand, in bold).
std::string OptionHead(const OptionDescription& option) {
  std::string head;
  for (const std::string& name : option.names) head += (head.empty() ? "" : ", ") + ("\\fB" + Troff(name) + "\\fR");
  // The choices, when there are any, take the place of the value's name. "-o, --output" with the
  // value DIR gives "\fB\-o\fR, \fB\-\-output\fR \fIDIR\fR"; a flag has neither and ends after its
  // names.
  if (!option.words.empty()) {
    std::string words;
    for (const std::string& word : option.words) words += (words.empty() ? "" : "|") + ("\\fB" + Troff(word) + "\\fR");
    head += " " + words;
  } else if (!option.value.empty()) {
    head += " \\fI" + Troff(option.value) + "\\fR";
  }
  return head + "\n";
}

// .TP takes the next input line as the tag and what follows as the indented text, so the head must
// stay exactly one line.
std::string OptionEntry(const OptionDescription& option) {
  return ".TP\n" + OptionHead(option) + Paragraphs(option.help);
}

// The help counts too: an option that two commands explain differently is not the same option, and
// each command's section then keeps its own text.
bool SameOption(const OptionDescription& a, const OptionDescription& b) {
  return a.names == b.names && a.value == b.value && a.help == b.help;
}

// Compares by content, not by address, so an option described separately for each command is still
// found. ManualPage uses it again to leave the common options out of the commands' sections.
bool Has(const std::vector<OptionDescription>& options, const OptionDescription& option) {
  return std::any_of(options.begin(), options.end(),
                     [&](const OptionDescription& other) { return SameOption(option, other); });
}

// The options that every subcommand has alike (-q, -v, --config, --help), described once.
std::vector<OptionDescription> CommonOptions(const std::vector<SubcommandDescription>& commands) {
  std::vector<OptionDescription> common;
  if (commands.empty()) return common;
  // Searching the first command's options is enough, since one that it lacks cannot be common; the
  // result also keeps that command's order. With a single command, all of its options count as
  // common.
  for (const OptionDescription& option : commands[0].optionDescriptions) {
    if (std::all_of(commands.begin(), commands.end(),
                    [&](const SubcommandDescription& command) { return Has(command.optionDescriptions, option); })) {
      common.push_back(option);
    }
  }
  return common;
}

// ASCII letters alone are changed, so the headings do not depend on the locale.
std::string Uppercase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// .B makes just its own line bold, so the options and operands go on the next one. Troff fills the
// two lines into one; the caller adds .br where the next synopsis must start afresh.
std::string SynopsisLine(const SubcommandDescription& command) {
  return ".B gtia9 " + Troff(command.name) + "\n[\\fIoptions\\fR]" +
         (command.operands.empty() ? "" : " " + OperandsMarkup(command.operands)) + "\n";
}

// ---- The bash completion ----

// A word that stands in the script as it is: a name, an option, a choice.
bool PlainWord(const std::string& word) {
  // None of these characters means anything to the shell inside single quotes, in a `case` pattern
  // or in the word list that compgen expands. An empty word is refused, as it would leave a gap in
  // a pattern or a list.
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '+';
  });
}

// The words separated by single spaces, as compgen -W splits them. One that is not plain is left
// out, not quoted, so it is simply never offered.
std::string Words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (PlainWord(word)) out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// What completes the value of an option, or an operand, from what it is called: a folder, a file,
// or nothing (a number, a size).
enum class Completes { Nothing, Folders, Files };

// "DIR" must match whole, while "FILE" may stand anywhere in the name: "FILE.act" completes files,
// and "X" completes nothing.
Completes ValueCompletes(const std::string& value) {
  if (value == "DIR") return Completes::Folders;
  if (value.find("FILE") != std::string::npos) return Completes::Files;
  return Completes::Nothing;
}

// Operands are taken for files unless they are called exactly "DIR", so "PICTURE..." completes
// files although its name does not say so. This is the reverse of ValueCompletes, where an unknown
// name completes nothing.
Completes OperandsComplete(const std::string& operands) {
  if (operands.empty()) return Completes::Nothing;
  return operands == "DIR" ? Completes::Folders : Completes::Files;
}

// "-o | --output": a pattern of the script's `case`.
std::string Pattern(const std::vector<std::string>& names) {
  // Joins the names without checking them: the caller must pass plain ones, and at least one, or
  // the arm would have no pattern.
  std::string pattern;
  for (const std::string& name : names) pattern += (pattern.empty() ? "" : " | ") + name;
  return pattern;
}

// The commands are those of the script's helper, _gtia9_files, which BashCompletion defines ahead
// of the arms. ":" does nothing, but bash wants a command there: an empty body would be a syntax
// error both in an arm and in the function for the operands.
const char* CompletionCall(Completes completes) {
  switch (completes) {
    case Completes::Folders: return "_gtia9_files -d \"$cur\"";
    case Completes::Files: return "_gtia9_files -f \"$cur\"";
    case Completes::Nothing: break;
  }
  return ":";
}

// One arm of the script's `case $command`: what completes the value of each of the command's
// options (one line for each choice, one for the options of files, of folders, of other values),
// then its options and its operands.
std::string CommandCompletion(const SubcommandDescription& command) {
  std::vector<std::string> options, files, folders, others;
  std::string arms;
  for (const OptionDescription& option : command.optionDescriptions) {
    std::vector<std::string> names;
    for (const std::string& name : option.names) {
      if (PlainWord(name)) names.push_back(name);
    }
    // Done before flags are skipped, so that flags are offered when an option is being typed.
    options.insert(options.end(), names.begin(), names.end());
    if (option.value.empty() || names.empty()) continue;  // a flag
    // A choice needs an arm of its own, as its words differ from those of other options. --fit
    // with crop, pad and stretch gives: --fit) COMPREPLY=($(compgen -W 'crop pad stretch' --
    // "$cur")); return ;;
    if (!option.words.empty()) {
      arms += "        " + Pattern(names) + ") COMPREPLY=($(compgen -W '" + Words(option.words) + "' -- \"$cur\")); return ;;\n";
      continue;
    }
    std::vector<std::string>& group = ValueCompletes(option.value) == Completes::Files     ? files
                                      : ValueCompletes(option.value) == Completes::Folders ? folders
                                                                                           : others;
    group.insert(group.end(), names.begin(), names.end());
  }
  // The three groups never mix, so each makes at most one arm. Options that complete to nothing
  // need theirs too: its `return` keeps the script from offering operands where a number is due.
  for (const auto& [names, completes] : {std::pair{files, Completes::Files}, std::pair{folders, Completes::Folders},
                                         std::pair{others, Completes::Nothing}}) {
    if (!names.empty()) arms += "        " + Pattern(names) + ") " + CompletionCall(completes) + "; return ;;\n";
  }
  std::string out = "    " + command.name + ")\n";
  // After "--" a word that looks like an option is an operand, so the value arms are passed over.
  // A command whose options are all flags gets no inner `case`.
  if (!arms.empty()) out += "      [[ -n $ended ]] || case $option in\n" + arms + "      esac\n";
  // Reached when no value arm returned. The arm leaves behind the list of options and a function
  // for the operands, and the script's closing lines choose between them; _gtia9_operands is
  // defined anew at each completion, for the command on the line.
  out += "      options='" + Words(options) + "'\n      _gtia9_operands() { " +
         CompletionCall(OperandsComplete(command.operands)) + "; }\n      ;;\n";
  return out;
}

}  // namespace

// Sections are appended in the order in which they appear. The common options are worked out
// first, because both OPTIONS and the commands' own sections depend on them.
std::string ManualPage(const std::vector<SubcommandDescription>& commands) {
  const std::vector<OptionDescription> common = CommonOptions(commands);
  std::string page =
      ".\\\" gtia9(1), written by `gtia9 --man` from gtia9's command line: change the options' help\n"
      ".\\\" in gtia9/, not this page.\n"
      ".TH GTIA9 1 \"\" \"gtia9 " +
      Troff(GTIA9_VERSION) + "\" \"User Commands\"\n"
      // Left-aligned and unhyphenated, so that paths and option names stay whole.
      ".ad l\n.nh\n";

  std::string name = Gtia9Summary;  // "From any picture ... mode." as "from any picture ... mode"
  if (!name.empty() && name.back() == '.') name.pop_back();
  if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
  page += ".SH NAME\ngtia9 \\- " + Troff(name) + "\n";

  page += ".SH SYNOPSIS\n";
  // Without .br troff would fill the synopses of all commands into one paragraph.
  for (const SubcommandDescription& command : commands) page += SynopsisLine(command) + ".br\n";
  page += ".B gtia9\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR | \\fBhelp\\fR [\\fIcommand\\fR]\n";

  page += ".SH DESCRIPTION\n" + TextLine(Gtia9Summary) + ".PP\nThe commands:\n";
  for (const SubcommandDescription& command : commands) {
    page += ".TP\n.B " + Troff(command.name) + "\n" + TextLine(Sentence(command.summary));
  }
  // This text holds no markup, so TextLine can escape its minus signs. A passage with "\fI" or
  // "\fB" cannot go this way: its backslashes would be printed as they stand.
  page += ".PP\n" +
          TextLine("An option's value follows it as the next word or after \"=\" (--size 80x192, --size=80x192); "
                   "the words of a choice are taken in any case; \"--\" ends the options, and what follows it "
                   "are operands. Where a command reads a file, - reads standard input; where it writes one "
                   "file, -o - writes standard output. -q and -v may also come before the command.");

  if (!common.empty()) {
    page += ".SH OPTIONS\nEvery command takes these options.\n";
    for (const OptionDescription& option : common) page += OptionEntry(option);
  }

  for (const SubcommandDescription& command : commands) {
    // Synopsis and summary are given again, so that each section can be read by itself.
    page += ".SH \"" + Uppercase(Troff(command.name)) + "\"\n" + SynopsisLine(command) + ".PP\n" +
            TextLine(Sentence(command.summary));
    if (!command.footer.empty()) page += ".PP\n" + Paragraphs(command.footer);
    for (const OptionDescription& option : command.optionDescriptions) {
      if (!Has(common, option)) page += OptionEntry(option);
    }
  }

  // The fixed text is far shorter than 512 characters, and the three numbers add at most eleven
  // each. Text added here must still fit, or snprintf cuts it off.
  char status[512];
  std::snprintf(status, sizeof status,
                ".SH \"EXIT STATUS\"\n.TP\n.B %d\nEverything was done.\n.TP\n.B %d\n"
                "A picture, a file or a folder failed; the others were done.\n.TP\n.B %d\n"
                "The command line was refused; nothing was done.\n",
                ExitOk, ExitFailed, ExitUsage);
  page += status;

  // From here on the markup is written by hand: a minus sign meant to be copied is "\\-" in these
  // strings, and a double quote \(lq or \(rq.
  page += ".SH ENVIRONMENT\n"
          ".TP\n.B GTIA9_CONFIG\n"
          "The configuration file to read in place of the usual one; set and empty, none is read.\n"
          ".TP\n.B XDG_CONFIG_HOME\n"
          "Where the usual configuration file is: \\fI$XDG_CONFIG_HOME/gtia9/config.ini\\fR (when it is an "
          "absolute path; else \\fI$HOME/.config\\fR is taken).\n";

  page += ".SH FILES\n"
          ".TP\n.I ~/.config/gtia9/config.ini\n"
          "The user's defaults (or \\fI$XDG_CONFIG_HOME/gtia9/config.ini\\fR, \\fB$GTIA9_CONFIG\\fR, or the "
          "file given with \\fB\\-\\-config\\fR): one \\fIkey\\fR = \\fIvalue\\fR a line, the keys the "
          "options' long names without \\(lq\\-\\-\\(rq, a flag \\fBtrue\\fR or \\fBfalse\\fR; \\(lq#\\(rq or "
          "\\(lq;\\(rq begins a comment. Keys before any section serve \\fBconvert\\fR, \\fBchart\\fR and "
          "\\fBpalette\\fR; a section such as [\\fBconvert\\fR] serves that command alone. The command line "
          "takes the place of what it says; a missing file is no error, but a key that is no option is.\n"
          ".TP\n.I DIR/NAME/settings.ini\n"
          "What \\fBgtia9 convert\\fR records in each picture's folder of how it was made (the machine, "
          "where the colours came from, the pixel aspect, size, fit, slicer and dither). \\fBgtia9 show\\fR "
          "and \\fBgtia9 xex\\fR read it, so that a folder made for PAL stays PAL.\n";

  page += ".SH \"SEE ALSO\"\n"
          "The reference of every command, with examples, is \\fIdocs/gtia9.md\\fR in gtia9's sources; the "
          "display files are described in \\fIdocs/formats.md\\fR, and \\fBtalvenor\\fR and \\fBmorrit\\fR in "
          "\\fIdocs/talvenor\\-and\\-morrit.md\\fR. The bundled charts, palette and sample pictures are in "
          "\\fIshare/gtia9\\fR beside the programs' \\fIbin\\fR folder.\n";
  return page;
}

std::string BashCompletion(const std::vector<SubcommandDescription>& commands) {
  std::vector<std::string> names;
  for (const SubcommandDescription& command : commands) names.push_back(command.name);
  const std::string commandWords = Words(names);
  // How the script reads "gtia9 convert --fit=cr": bash splits it into gtia9, convert, --fit, =
  // and cr, so COMP_CWORD is 4 and at is 1. The word before the last is "=", so option is taken
  // from one word further back, --fit, and cur is "cr", which completes to crop. For the first
  // word after the command option stays empty, or the command itself would be taken for one.
  std::string script =
      "# bash completion for gtia9, written by `gtia9 --completion bash` from gtia9's command line.\n"
      "\n"
      "# Files or folders (-f or -d) that begin with $2, as bash completes file names.\n"
      "_gtia9_files() {\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  local IFS=$'\\n'\n"
      "  COMPREPLY=($(compgen \"$1\" -- \"$2\"))\n"
      "}\n"
      "\n"
      "_gtia9() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} option= command= at i options\n"
      "  COMPREPLY=()\n"
      "  # The command: the first word that is not -q or -v, which may come before it.\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      -q | --quiet | -v | --verbose) ;;\n"
      "      *) command=${COMP_WORDS[i]} at=$i; break ;;\n"
      "    esac\n"
      "  done\n"
      "  if [[ -z $command ]]; then\n"
      "    COMPREPLY=($(compgen -W '" + commandWords + " help --help --version -q --quiet -v --verbose' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  if [[ $command == help ]]; then\n"
      "    ((COMP_CWORD == at + 1)) && COMPREPLY=($(compgen -W '" + commandWords + "' -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # The option whose value is being typed: \"--fit cr\", or \"--fit=cr\", which bash splits into\n"
      "  # \"--fit\" \"=\" \"cr\" (and \"--fit=\" into \"--fit\" \"=\").\n"
      "  ((COMP_CWORD > at + 1)) && option=${COMP_WORDS[COMP_CWORD - 1]}\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $option == = ]]; then\n"
      "    option=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  # After \"--\" every word is an operand.\n"
      "  local ended=\n"
      "  for ((i = at + 1; i < COMP_CWORD; i++)); do\n"
      "    [[ ${COMP_WORDS[i]} == -- ]] && ended=yes\n"
      "  done\n"
      "  case $command in\n";
  // The same test as in Words, so a command is either offered and given an arm or has neither. A
  // command without an arm ends at the script's "*)", with nothing offered.
  for (const SubcommandDescription& command : commands) {
    if (PlainWord(command.name)) script += CommandCompletion(command);
  }
  // Closes the `case` that the first piece opened, so the arms have to come between the two. What
  // is left here is an option's name, when the word begins with "-" and no "--" came before, or an
  // operand.
  script +=
      "    *) return ;;\n"
      "  esac\n"
      "  if [[ $cur == -* && -z $ended ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  else\n"
      "    _gtia9_operands\n"
      "  fi\n"
      "}\n"
      "complete -F _gtia9 gtia9\n";
  return script;
}

}  // namespace gtia9
