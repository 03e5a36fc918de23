// An executor whose tasks wait until the test runs them on its own thread: once run_all returns,
// every task handed to it (and every task those handed on) has run and been destroyed, so a test
// sees a call's answer and its end without waiting on a clock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "velqor/common/task_pool.hpp"

namespace velqor::test {

class ManualExecutor {
 public:
  [[nodiscard]] Executor executor() {
    return [queue = m_queue](std::function<void()> task) {
      std::lock_guard lock(queue->mutex);
      queue->tasks.push_back(std::move(task));
    };
  }

  // Runs the queued tasks in order until none is left; returns how many ran.
  std::size_t run_all() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->tasks.empty()) return ran;
        task = std::move(m_queue->tasks.front());
        m_queue->tasks.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
  };
  std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
};

}  // namespace velqor::test
