// The worker pool: one mutex over the next index and the results; the caller wakes on each result.
#include "worker_pool.hpp"

#include <algorithm>
#include <utility>

namespace velqor::cli {

// Starts min(count, workers) threads, so 3 entries on 8 workers start 3; with count 0 none start
// and next_in_order answers nullopt at once.
WorkerPool::WorkerPool(std::size_t count, std::size_t workers, Task task)
    : m_task(std::move(task)), m_results(count) {
  const std::size_t started = std::min(count, workers);
  for (std::size_t i = 0; i < started; ++i) m_workers.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() = default;

void WorkerPool::work() {
  while (true) {
    std::size_t index = 0;
    {
      std::lock_guard lock(m_mutex);
      if (m_next == m_results.size()) return;
      index = m_next++;
    }
    // The task runs outside the lock, so up to that many tasks run at once; the lock only guards
    // claiming an index and storing its result.
    commands::BulkItem item = m_task(index);
    {
      std::lock_guard lock(m_mutex);
      m_results[index] = std::move(item);
      ++m_finished;
    }
    m_done.notify_one();
  }
}

std::optional<ReadyResults> WorkerPool::next_in_order() {
  std::unique_lock lock(m_mutex);
  if (m_handed == m_results.size()) return std::nullopt;
  // Also wakes on a later finish while the next entry still runs: with entry 0 pending and entry 2
  // done, items is empty and finished is 1.
  m_done.wait(lock, [&] { return m_results[m_handed].has_value() || m_finished != m_reported; });
  ReadyResults ready;
  while (m_handed < m_results.size() && m_results[m_handed]) {
    ready.items.push_back(std::move(*m_results[m_handed]));
    m_results[m_handed++].reset();
  }
  ready.finished = m_reported = m_finished;
  return ready;
}

}  // namespace velqor::cli
