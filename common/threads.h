// Work shared among the threads the system grants: where it refuses more threads than were
// asked for, the work goes on with the ones it gave.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace gtia {

// The processors this program may run on (at least 1).
int UsableProcessors();

// Starts up to `count` threads, the t-th (1..count) running work(t), and stops at the first one
// the system refuses. Returns the threads that started.
std::vector<std::jthread> StartThreads(int count, const std::function<void(int thread)>& work);

// Runs `work` on the calling thread and on up to `threads` - 1 more, and returns when all are
// done; `work` takes its share of a common pool of work until the pool is empty.
void RunOnThreads(int threads, const std::function<void()>& work);

}  // namespace gtia
