// A program stopped by Ctrl-C (SIGINT), SIGTERM, SIGHUP or a broken pipe (SIGPIPE: the reader
// of its output, `| head`, went away) leaves no temporary file behind.
#pragma once

#include <functional>
#include <thread>

#include <signal.h>

namespace gtia {

// While this lives, those signals are taken by a thread of its own: it removes every temporary
// file in the making (files.h), runs `beforeEnd` (to tidy the terminal, say), and ends the
// program as the signal would have. Create it before any other thread, which inherit the
// signals blocked. A second signal during the clean-up ends the program at once. One lives at
// a time.
//
// SIGPIPE is sent to the thread that wrote, and a signal blocked there would stay with that
// thread, out of the watcher's reach: so it is not blocked but caught, and the catcher hands it
// on to the watcher. A program that was started with SIGPIPE ignored keeps it ignored.
class InterruptionCleanup {
 public:
  explicit InterruptionCleanup(std::function<void()> beforeEnd = {});
  ~InterruptionCleanup();
  InterruptionCleanup(const InterruptionCleanup&) = delete;
  InterruptionCleanup& operator=(const InterruptionCleanup&) = delete;

 private:
  void Watch();

  std::function<void()> beforeEnd_;
  sigset_t signals_{}, saved_{};
  struct sigaction savedPipe_ {};
  bool catchesPipe_ = false;
  int signalFd_ = -1;  // the signals, read as they come
  int stopFd_ = -1;    // written to when the watcher is to end
  std::jthread watcher_;
};

}  // namespace gtia
