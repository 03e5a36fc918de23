// velqor-cli's worker pool: lookups overlap, results come back in input order, and a result that
// is not next waits for the ones before it.
#include "worker_pool.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

commands::BulkItem item(std::size_t index) {
  return commands::BulkItem{std::to_string(index), "UC" + std::to_string(index), std::nullopt};
}

TEST(WorkerPool, ResultsInInputOrderWhileTheFirstIsHeld) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  WorkerPool pool(4, 2, [&](std::size_t index) {
    if (index == 0) released.wait();
    return item(index);
  });
  // Entry 0 is held, so the first wake-up (a later entry finished) hands over nothing.
  auto first = pool.next_in_order();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->items.empty());
  EXPECT_GE(first->finished, 1U);
  release.set_value();

  std::vector<std::string> urls;
  while (auto ready = pool.next_in_order()) {
    for (const auto& it : ready->items) urls.push_back(it.url);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST(WorkerPool, NoEntriesNoResults) {
  WorkerPool pool(0, 8, [](std::size_t index) { return item(index); });
  EXPECT_FALSE(pool.next_in_order().has_value());
}

}  // namespace
}  // namespace velqor::cli
