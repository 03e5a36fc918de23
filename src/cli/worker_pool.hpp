// velqor-cli's workers: up to --jobs lookups in flight, their results handed back in input order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "velqor/commands/command_types.hpp"

namespace velqor::cli {

// The results of entries [first, first + items.size()), and how many entries had finished then
// (written or not).
struct ReadyResults {
  std::vector<commands::BulkItem> items;
  std::size_t finished = 0;
};

// Runs `task` for every index below `count` on `workers` threads, taking the indexes in order.
class WorkerPool {
 public:
  using Task = std::function<commands::BulkItem(std::size_t index)>;
  WorkerPool(std::size_t count, std::size_t workers, Task task);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Waits until the next result in input order is there, or another entry has finished since the
  // last call, and hands over every result that is next in order; none once all have been
  // handed over.
  [[nodiscard]] std::optional<ReadyResults> next_in_order();

 private:
  void work();

  Task m_task;
  std::vector<std::optional<commands::BulkItem>> m_results;
  std::size_t m_next = 0;      // the next index a worker takes
  std::size_t m_finished = 0;  // entries whose result is in
  std::size_t m_handed = 0;    // results handed over
  std::size_t m_reported = 0;  // m_finished as the last hand-over told it
  std::mutex m_mutex;
  std::condition_variable m_done;
  std::vector<std::jthread> m_workers;  // last: joined before the rest goes
};

}  // namespace velqor::cli
