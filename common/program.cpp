/*
 * Runs a program body and turns the signal it throws into console text, closed files and an exit
 * status. EndProgram, Refuse and FatalError only throw; RunProgram catches, working on the Program
 * object that holds the console, the open files and the restorables. Files are closed before
 * restorables are put back. The rest formats console items, joins the command tail and reads
 * single keys from a terminal.
 */
#include "common/program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>

#include "common/file_access.h"
#include "common/files.h"

namespace gtia {

namespace {

// A console line that cannot be written has nowhere left to be reported.
void WriteAllToStandardOutput(std::string_view text) { (void)WriteAll(STDOUT_FILENO, text); }

}  // namespace

void Console::Put(std::string_view item) {
  // An item that does not fit the rest of the line starts a new one, unless the line is empty.
  if (column_ > 0 && static_cast<int>(item.size()) > width_ - column_) LineEnd();
  sink_(item);
  // An item longer than the line leaves the column beyond the width, so the next item wraps
  // whatever its length.
  column_ += static_cast<int>(item.size());
}

void Console::LineEnd() {
  sink_("\r\n");
  column_ = 0;
}

Program::Program(ProgramOptions options)
    : options_(std::move(options)),
      console_(options_.consoleWidth,
               options_.consoleSink ? options_.consoleSink : Console::Sink(WriteAllToStandardOutput)) {}

// Covers a program that never went through RunProgram; after RunProgram both lists are empty and
// this does nothing.
Program::~Program() {
  CloseAllQuietly();
  RestoreAll();
}

OpenFile& Program::Adopt(std::unique_ptr<OpenFile> file) {
  files_.push_back(std::move(file));
  // The reference is to the heap object, so it stays valid when the vector grows.
  return *files_.back();
}

void Program::Release(OpenFile& file) {
  std::erase_if(files_, [&](const std::unique_ptr<OpenFile>& f) { return f.get() == &file; });
}

// Compares device and inode numbers, so a hard link or another spelling of the path matches too. A
// path that cannot be looked up counts as not open.
bool Program::IsOpen(const std::string& path) const {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  const std::pair<uint64_t, uint64_t> identity(status.st_dev, status.st_ino);
  return std::any_of(files_.begin(), files_.end(),
                     [&](const std::unique_ptr<OpenFile>& f) { return f->Identity() == identity; });
}

void Program::CloseAll(Where where) {
  std::optional<FatalErrorSignal> failure;
  while (!files_.empty()) {
    OpenFile& file = *files_.front();
    try {
      file.CloseChecked(where);
    } catch (const FatalErrorSignal& signal) {
      // The file is erased below whether or not its close failed, so the loop comes to an end.
      file.CloseQuietly();
      if (!failure) failure = signal;
    }
    files_.erase(files_.begin());
  }
  if (failure) throw *failure;
}

void Program::CloseAllQuietly() noexcept {
  for (auto& file : files_) file->CloseQuietly();
  files_.clear();
}

void Program::AddRestorable(Restorable* item) { restorables_.push_back(item); }

void Program::RemoveRestorable(Restorable* item) { std::erase(restorables_, item); }

void Program::RestoreAll() noexcept {
  while (!restorables_.empty()) {
    Restorable* item = restorables_.back();
    // Taken off the list before it is restored, so a second RestoreAll cannot restore it again.
    restorables_.pop_back();
    item->Restore();
  }
}

void EndProgram() { throw ProgramEndSignal{}; }

void Refuse(std::string line) { throw RefusalSignal{std::move(line)}; }

void FatalError(std::string message, Where where) { throw FatalErrorSignal{std::move(message), where}; }

std::string FormatLocation(Where where) {
  // A stable 16-bit tag of the source file and the calling line tell the failing operation apart.
  uint16_t segment = 0;
  for (const char* c = where.file_name(); *c != '\0'; ++c) {
    // The cast keeps the low 16 bits at each step: "ab" gives 97 * 31 + 98 = 3105, printed as
    // 0C21.
    segment = static_cast<uint16_t>(segment * 31u + static_cast<unsigned char>(*c));
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(segment),
                static_cast<unsigned>(where.line() & 0xFFFFu));
  return text;
}

namespace {

void ReportFatalError(Program& program, const FatalErrorSignal& error) {
  Console& out = program.Out();
  out.LineEnd();
  std::string module = program.ModuleName();
  // Only ever lengthens: a name of more than 8 characters is kept whole.
  module.resize(std::max<size_t>(module.size(), 8), ' ');
  out.Put(error.message);
  out.Put(" in ");
  out.Put("module ");
  out.Put(module);
  out.Put(" at address ");
  out.Put(FormatLocation(error.where));
  out.LineEnd();
  // Comes before the key wait, so no file stays open while the report waits for the user.
  program.CloseAllQuietly();
  if (program.Interactive()) {
    out.LineEnd();
    out.Put("Hit any key to return to system");
    ::usleep(250000);
    // Discards type-ahead, or a key pressed earlier would dismiss the report before it is read.
    ReadOneKey(program.KeyInput(), true);
    out.LineEnd();
  }
}

}  // namespace

int RunProgram(Program& program, const std::function<void()>& body) {
  int status = 0;
  try {
    try {
      body();
      // A body that simply returns takes the same path as one that calls EndProgram itself.
      EndProgram();
    } catch (const ProgramEndSignal&) {
      // A failing close throws from inside this handler, past its neighbours and into the outer
      // try, so even an ordinary end can finish with the fatal error report and status 1.
      program.CloseAll(Where::current());
    } catch (const RefusalSignal& refusal) {
      status = 1;
      program.Out().Put(refusal.line);
      program.Out().LineEnd();
      program.CloseAll(Where::current());
    } catch (const std::bad_alloc&) {
      throw FatalErrorSignal{"Out of memory", Where::current()};
    }
  } catch (const FatalErrorSignal& error) {
    status = 1;
    ReportFatalError(program, error);
  } catch (const std::bad_alloc&) {
    status = 1;
    ReportFatalError(program, FatalErrorSignal{"Out of memory", Where::current()});
  }
  program.CloseAllQuietly();
  program.RestoreAll();
  return status;
}

std::string FormatNumber(int16_t value) {
  std::string text = value < 0 ? "-" : " ";
  // -32768 has the magnitude 32768, which int16_t cannot hold.
  const int32_t magnitude = value < 0 ? -int32_t{value} : int32_t{value};
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

void PrintText(Program& program, std::string_view text) { program.Out().Put(text); }

void PrintNumber(Program& program, int16_t value) { program.Out().Put(FormatNumber(value)); }

void EndLine(Program& program) { program.Out().LineEnd(); }

std::string TypedTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // When there are only blanks nothing is found, and the whole text is erased.
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                   : tail.find_first_not_of(' '));
  return tail;
}

std::string CommandTail(int argc, const char* const* argv) {
  std::string tail = TypedTail(argc, argv);
  for (char& c : tail) {
    // Only ASCII letters change; the bytes of other characters pass through as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

ProgramOptions StandardOptions(std::string moduleName, int consoleWidth) {
  // A file-size limit then fails the write, which is reported as "Disk full", instead of
  // killing the program with its files half written.
  std::signal(SIGXFSZ, SIG_IGN);
  ProgramOptions options;
  options.moduleName = std::move(moduleName);
  options.consoleWidth = consoleWidth;
  options.keyInput = STDIN_FILENO;
  options.interactive = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
  return options;
}

struct RawTerminal::Saved {
  termios settings{};
};

RawTerminal::RawTerminal(int fd) : fd_(fd), saved_(std::make_unique<Saved>()) {
  // The background check comes before any change of settings, because changing them from the
  // background raises SIGTTOU, which by default stops the process.
  if (::isatty(fd_) != 1 || IsBackgroundTerminal(fd_) || ::tcgetattr(fd_, &saved_->settings) != 0) return;
  termios raw = saved_->settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  // With VMIN 1 and VTIME 0 a read blocks until one byte has come, with no time limit.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  // Settings that were never changed are not written back.
  if (active_) ::tcsetattr(fd_, TCSANOW, &saved_->settings);
}

bool IsBackgroundTerminal(int fd) { return ::isatty(fd) == 1 && ::tcgetpgrp(fd) != ::getpgrp(); }

bool ReadOneKey(int fd, bool discardTypeAhead) {
  // A program started in the background has no key to wait for.
  if (IsBackgroundTerminal(fd)) return false;
  // Lives until the function returns, so each way out of the loop below puts the terminal back.
  const RawTerminal raw(fd);
  if (raw.Active() && discardTypeAhead) ::tcflush(fd, TCIFLUSH);
  for (;;) {
    char key = 0;
    const ssize_t got = ::read(fd, &key, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The descriptor may be in non-blocking mode; waiting in poll keeps the loop from spinning.
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    // Reached at the end of input and on a read error that is not worth another try.
    return false;
  }
}

}  // namespace gtia
