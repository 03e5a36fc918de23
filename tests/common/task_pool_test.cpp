// The background task run time: grows while every worker is busy, stops at its cap and queues the
// rest in order, and survives a task that throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "velqor/common/task_pool.hpp"

namespace velqor::task_pool {
namespace {

using namespace std::chrono_literals;

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int permits = 0;  // tasks that may finish before the gate opens, one each
  int running = 0;
  int most_running = 0;
  int finished = 0;
  std::vector<int> order;  // tasks in the order they started

  // Waits (bounded) for the condition; false on time-out.
  template <class P>
  bool wait_until(P predicate, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, predicate);
  }
};

TEST(TaskPool, GrowsToItsCapThenQueuesInOrder) {
  Gate gate;
  const int total = static_cast<int>(MAX_WORKERS) + 6;
  for (int i = 0; i < total; ++i) {
    post([&gate, i] {
      std::unique_lock lock(gate.mutex);
      gate.order.push_back(i);
      gate.most_running = std::max(gate.most_running, ++gate.running);
      gate.changed.notify_all();
      gate.changed.wait_for(lock, 20s, [&] { return gate.open || gate.permits > 0; });
      if (!gate.open) --gate.permits;
      --gate.running;
      ++gate.finished;
      gate.changed.notify_all();
    });
  }
  // Every task blocks, so each new one needs a new worker until the cap is reached.
  ASSERT_TRUE(gate.wait_until([&] { return gate.running == static_cast<int>(MAX_WORKERS); }));
  // The pool counts its workers as it posts, so the cap shows at once: no extra worker was
  // started for the queued tasks, and they all wait.
  const Counts at_cap = counts();
  EXPECT_EQ(at_cap.workers, MAX_WORKERS);
  EXPECT_EQ(at_cap.queued, static_cast<std::size_t>(total) - MAX_WORKERS);
  {
    std::lock_guard lock(gate.mutex);
    EXPECT_EQ(gate.most_running, static_cast<int>(MAX_WORKERS));
    EXPECT_EQ(static_cast<int>(gate.order.size()), static_cast<int>(MAX_WORKERS));
  }
  // Let one task finish at a time: its worker is then the only free one, so the task that starts
  // next is the one at the head of the queue.
  for (int started = static_cast<int>(MAX_WORKERS); started < total; ++started) {
    {
      std::lock_guard lock(gate.mutex);
      ++gate.permits;
      gate.changed.notify_all();
    }
    ASSERT_TRUE(
        gate.wait_until([&] { return static_cast<int>(gate.order.size()) == started + 1; }));
  }
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.changed.notify_all();
  }
  ASSERT_TRUE(gate.wait_until([&] { return gate.finished == total; }));
  std::lock_guard lock(gate.mutex);
  // The queued tasks started in the order they were spawned, after the first MAX_WORKERS.
  const std::vector<int> queued(gate.order.begin() + static_cast<long>(MAX_WORKERS),
                                gate.order.end());
  std::vector<int> expected;
  for (int i = static_cast<int>(MAX_WORKERS); i < total; ++i) expected.push_back(i);
  EXPECT_EQ(queued, expected);
}

TEST(TaskPool, ATaskThatThrowsDoesNotStopTheNextOnes) {
  Gate gate;
  for (int i = 0; i < 3; ++i) {
    post([] { throw std::runtime_error("task failed"); });
    post([&gate] {
      std::lock_guard lock(gate.mutex);
      ++gate.finished;
      gate.changed.notify_all();
    });
  }
  EXPECT_TRUE(gate.wait_until([&] { return gate.finished == 3; }));
}

}  // namespace
}  // namespace velqor::task_pool
