#include "common/interruption.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "common/files.h"

namespace gtia {

InterruptionCleanup::InterruptionCleanup(std::function<void()> beforeEnd) : beforeEnd_(std::move(beforeEnd)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
  signalFd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // Without its descriptors the watcher cannot run: the signals then act as they always do.
  if (signalFd_ < 0 || stopFd_ < 0) {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    return;
  }
  watcher_ = std::jthread([this] { Watch(); });
}

InterruptionCleanup::~InterruptionCleanup() {
  if (watcher_.joinable()) {
    const uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);  // a signal that came meanwhile ends the program now
  }
  if (signalFd_ >= 0) ::close(signalFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

void InterruptionCleanup::Watch() {
  for (;;) {
    pollfd waiting[2] = {{signalFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    if ((waiting[1].revents & POLLIN) != 0) return;
    signalfd_siginfo taken{};
    if (::read(signalFd_, &taken, sizeof taken) != static_cast<ssize_t>(sizeof taken)) continue;
    const int signal = static_cast<int>(taken.ssi_signo);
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
