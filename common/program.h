// The running program: its console, its open files, its display and how it ends.
//
// Every operation that fails does so through one of three ways out, all of which unwind to
// RunProgram, the one place that prints, closes, restores and sets the exit status:
//   EndProgram()        the ordinary end, status 0;
//   Refuse(line)        the program's own check failed: one console line, status 1
//                       ("infile is not a 'BM'", "bakana", a refused input file);
//   FatalError(message) the fatal error report, status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// KeepStandardStreamsOpen, which every main calls first, the programs' among them.
#include "common/standard_streams.h"

namespace gtia {

class OpenFile;

// Where a failing operation was called from; printed as the report's "XXXX:XXXX" address.
// Taken as a defaulted last argument, it names the caller's file and line.
struct Where {
  static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return Where{file, line};
  }
  constexpr const char* file_name() const { return file; }
  constexpr unsigned line() const { return lineNumber; }
  const char* file = "";
  unsigned lineNumber = 0;
};

// Something the program must put back as it was at every end: the display mode, the terminal.
class Restorable {
 public:
  virtual ~Restorable() = default;
  virtual void Restore() noexcept = 0;
};

// The console: text lines with a cursor column that wraps items at the display's text width.
// Lines end in CR LF. Output goes to a sink: standard output in the programs, a string in tests.
class Console {
 public:
  using Sink = std::function<void(std::string_view)>;
  Console(int width, Sink sink) : width_(width), sink_(std::move(sink)) {}
  int Width() const { return width_; }
  int Column() const { return column_; }
  void Put(std::string_view item);  // one item, wrapping first when it does not fit
  void LineEnd();

 private:
  int width_;
  int column_ = 0;
  Sink sink_;
};

struct ProgramOptions {
  std::string moduleName;  // "TALVENOR", "MORRIT": printed padded to 8 in the fatal error report
  int consoleWidth = 80;
  Console::Sink consoleSink;       // empty: standard output
  int keyInput = 0;                // file descriptor keys are read from
  bool interactive = false;        // standard input and output are both terminals
};

// Owns the open files and the things to restore; one per run of a program.
class Program {
 public:
  explicit Program(ProgramOptions options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& ModuleName() const { return options_.moduleName; }
  Console& Out() { return console_; }
  int KeyInput() const { return options_.keyInput; }
  bool Interactive() const { return options_.interactive; }

  // Files are owned here from their opening until Close or the program end.
  OpenFile& Adopt(std::unique_ptr<OpenFile> file);
  void Release(OpenFile& file);  // destroys the file object (after it has been closed)
  // Whether the file that `path` names is open, under this name or any other.
  bool IsOpen(const std::string& path) const;
  // Closes every open file in opening order; the first failure is thrown after all are closed.
  void CloseAll(Where where);
  void CloseAllQuietly() noexcept;

  // Restored in reverse order at every end.
  void AddRestorable(Restorable* item);
  void RemoveRestorable(Restorable* item);
  void RestoreAll() noexcept;

 private:
  ProgramOptions options_;
  Console console_;
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::vector<Restorable*> restorables_;
};

// Thrown by the three ways out; only RunProgram catches them.
struct ProgramEndSignal {};
struct RefusalSignal {
  std::string line;
};
struct FatalErrorSignal {
  std::string message;
  Where where;
};

[[noreturn]] void EndProgram();
[[noreturn]] void Refuse(std::string line);
[[noreturn]] void FatalError(std::string message, Where where = Where::current());

// Runs a program body and ends it as the way out says. Returns the exit status.
int RunProgram(Program& program, const std::function<void()>& body);

// The report's address: "SSSS:OOOO" from the calling file and line.
std::string FormatLocation(Where where);

// Console items. A console line is items followed by one EndLine.
void PrintText(Program& program, std::string_view text);
void PrintNumber(Program& program, int16_t value);
void EndLine(Program& program);
// " 5 ", "-3 ", " 0 ": sign blank or minus, digits, one blank.
std::string FormatNumber(int16_t value);

// The text after the program name: the arguments joined by single blanks, leading blanks
// removed. CommandTail upper-cases a..z, the tail as a case-blind system delivers it; TypedTail keeps
// the letters as typed, which is what is opened on a file system that tells case apart.
std::string TypedTail(int argc, const char* const* argv);
std::string CommandTail(int argc, const char* const* argv);

// Standard options for a program run from main: console on standard output, keys from
// standard input, interactive when both are terminals. Also sets the process up so that a
// file-size limit fails a write instead of ending the process.
ProgramOptions StandardOptions(std::string moduleName, int consoleWidth);

// A terminal that hands over each key as it is typed, unechoed, for as long as this lives; put
// back as it was however the program goes on. Ctrl-C is read as a key too, so stopping the
// program from the terminal ends a key wait the ordinary way. Does nothing on what is not the
// foreground terminal (Active() is false then).
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool Active() const { return active_; }

 private:
  int fd_;
  struct Saved;
  std::unique_ptr<Saved> saved_;
  bool active_ = false;
};

// True when `fd` is a terminal of which this program is in the background: touching it would
// stop the program.
bool IsBackgroundTerminal(int fd);

// Waits for one key press without echo; used by the fatal error report on an interactive
// console and by the slicer's key wait. Returns false at the end of input.
bool ReadOneKey(int fd, bool discardTypeAhead);

}  // namespace gtia
