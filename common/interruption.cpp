#include "common/interruption.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>

#include "common/files.h"

namespace gtia {

InterruptionCleanup::InterruptionCleanup(std::function<void()> beforeEnd) : beforeEnd_(std::move(beforeEnd)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
  watcher_ = std::jthread([this] { Watch(); });
}

InterruptionCleanup::~InterruptionCleanup() {
  stopping_ = true;
  if (watcher_.joinable()) watcher_.join();
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);  // a signal that came meanwhile ends the program now
}

void InterruptionCleanup::Watch() {
  // Looks at its stop flag a few times a second: sigtimedwait needs no other thread's help.
  const timespec pause{0, 100'000'000};
  while (!stopping_) {
    const int signal = sigtimedwait(&signals_, nullptr, &pause);
    if (signal < 0) continue;  // the pause ran out, or an interruption of the wait itself
    // Another of these signals during the clean-up ends the program at once.
    struct sigaction immediate {};
    immediate.sa_handler = SIG_DFL;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &immediate, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
    RemoveTemporaryFiles();
    if (beforeEnd_) beforeEnd_();
    raise(signal);  // ends the program as the signal would have
  }
}

}  // namespace gtia
