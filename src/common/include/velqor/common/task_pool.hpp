// The run time of background tasks (command calls, update checks): detached worker threads that
// grow with demand and retire when idle, so that a long call never delays a short one.
#pragma once

#include <cstddef>
#include <functional>

namespace velqor {

// Runs a task later, off the caller's thread. The program hands out the shared pool; tests hand
// out a queue they run themselves, so they can see a task's effects without waiting on a clock.
using Executor = std::function<void(std::function<void()>)>;

namespace task_pool {

// The most workers at once; further tasks wait in order for the first free worker.
inline constexpr std::size_t MAX_WORKERS = 64;

// Queues the task and returns at once. A new worker is started when no idle worker is left for
// it (up to MAX_WORKERS). Exceptions escaping a task are swallowed. Nothing waits for the workers
// at process exit. Throws std::system_error only when no worker exists and none can be started.
void post(std::function<void()> task);

// An executor that posts to the pool.
[[nodiscard]] Executor executor();

// The pool's bookkeeping at this moment, for tests.
struct Counts {
  std::size_t workers = 0;  // started and not retired
  std::size_t queued = 0;   // posted and not yet taken by a worker
};
[[nodiscard]] Counts counts();

}  // namespace task_pool
}  // namespace velqor
