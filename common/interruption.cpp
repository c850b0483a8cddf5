#include "common/interruption.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "common/files.h"

namespace gtia {

namespace {

// The watcher's thread, for the SIGPIPE catcher; 0 until the watcher runs.
std::atomic<pid_t> watcherThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

void HandOnBrokenPipe(int) {
  const int saved = errno;
  const pid_t watcher = watcherThread.load();
  if (watcher != 0) {
    // Blocked in the watcher's thread, the signal waits there for its signalfd.
    ::syscall(SYS_tgkill, ::getpid(), watcher, SIGPIPE);
  } else {
    // No watcher yet: the pipe ends the program as it would have.
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
  }
  errno = saved;
}

}  // namespace

InterruptionCleanup::InterruptionCleanup(std::function<void()> beforeEnd) : beforeEnd_(std::move(beforeEnd)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
  sigset_t read = signals_;
  sigaddset(&read, SIGPIPE);
  signalFd_ = ::signalfd(-1, &read, SFD_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  // Without its descriptors the watcher cannot run: the signals then act as they always do.
  if (signalFd_ < 0 || stopFd_ < 0) {
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    return;
  }
  // The watcher is born with SIGPIPE blocked, the others get it back.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  watcher_ = std::jthread([this] { Watch(); });
  // The catcher hands SIGPIPE to the watcher's thread, so it is put in place only once that
  // thread is known: a pipe broken before then would end the program without the clean-up.
  while (watcherThread.load() == 0) std::this_thread::yield();
  if (sigismember(&saved_, SIGPIPE) == 0) pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  if (current.sa_handler != SIG_IGN) {
    struct sigaction catcher {};
    catcher.sa_handler = HandOnBrokenPipe;
    sigemptyset(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;
    catchesPipe_ = sigaction(SIGPIPE, &catcher, &savedPipe_) == 0;
  }
}

InterruptionCleanup::~InterruptionCleanup() {
  if (catchesPipe_) sigaction(SIGPIPE, &savedPipe_, nullptr);
  if (watcher_.joinable()) {
    const uint64_t one = 1;
    while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
    watcherThread.store(0);
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);  // a signal that came meanwhile ends the program now
  }
  if (signalFd_ >= 0) ::close(signalFd_);
  if (stopFd_ >= 0) ::close(stopFd_);
}

void InterruptionCleanup::Watch() {
  watcherThread.store(static_cast<pid_t>(::syscall(SYS_gettid)));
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
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &immediate, nullptr);
    sigset_t all = signals_;
    sigaddset(&all, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
    RemoveTemporaryFiles();
    if (beforeEnd_) beforeEnd_();
    raise(signal);  // ends the program as the signal would have
  }
}

}  // namespace gtia
