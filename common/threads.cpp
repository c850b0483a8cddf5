/*
 * Counts the processors open to the caller and shares work among the threads that could be
 * started.
 */
#include "common/threads.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace gtia {

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // The fallback may report 0 when the count is unknown, hence the floor of 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::vector<std::jthread> StartThreads(int count, const std::function<void(int)>& work) {
  std::vector<std::jthread> threads;
  threads.reserve(static_cast<size_t>(std::max(count, 0)));  // growing it later must not fail half-way
  for (int t = 1; t <= count; ++t) {
    try {
      threads.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // no more threads to be had
    }
  }
  return threads;
}

void RunOnThreads(int threads, const std::function<void()>& work) {
  // Holding `work` by reference is sound because `helpers` joins its threads when it is destroyed,
  // before the caller's function can go away.
  std::vector<std::jthread> helpers = StartThreads(threads - 1, [&work](int) { work(); });
  work();
}

}  // namespace gtia
