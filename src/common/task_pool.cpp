// A growing pool of detached worker threads for background tasks.
#include "velqor/common/task_pool.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velqor::task_pool {
namespace {

constexpr std::chrono::seconds IDLE_RETIRE{30};

class TaskPool {
 public:
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Never destroyed: the program may end while calls are still running, and neither exit nor a
  // static destructor may wait for them or pull the pool from under them.
  static TaskPool& instance() {
    static TaskPool* const pool = new TaskPool();
    return *pool;
  }

  void post(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(task));
    if (m_idle >= m_queue.size()) {
      m_wake.notify_one();
      return;
    }
    if (m_workers >= MAX_WORKERS) return;
    ++m_workers;
    try {
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      --m_workers;
      if (m_workers == 0) {
        m_queue.pop_back();
        throw;
      }
    }
  }

  Counts counts() {
    std::lock_guard lock(m_mutex);
    return Counts{m_workers, m_queue.size()};
  }

 private:
  TaskPool() = default;

  void work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      ++m_idle;
      const bool has_task = m_wake.wait_for(lock, IDLE_RETIRE, [this] { return !m_queue.empty(); });
      --m_idle;
      if (!has_task) {
        --m_workers;
        return;
      }
      std::function<void()> task = std::move(m_queue.front());
      m_queue.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // The task answers its own call; nothing more can be done for it here.
      }
      task = nullptr;  // drop what the task holds before taking the lock again
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  std::size_t m_workers = 0;
  std::size_t m_idle = 0;
};

}  // namespace

void post(std::function<void()> task) { TaskPool::instance().post(std::move(task)); }

Executor executor() {
  return [](std::function<void()> task) { post(std::move(task)); };
}

Counts counts() { return TaskPool::instance().counts(); }

}  // namespace velqor::task_pool
