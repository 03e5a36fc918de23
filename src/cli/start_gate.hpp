// The --delay between velqor-cli's network lookups.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace velqor::cli {

// One at a time, the delay is a pause after one lookup ends before the next starts, so the site
// sees the requests at least that far apart; with several in flight it spaces their starts.
// Shared by the workers of one run.
class StartGate {
 public:
  StartGate(double seconds, bool one_at_a_time);

  // Waits until the next network lookup may start, and notes its start.
  void pass();
  // Notes the end of a network lookup.
  void finished();

 private:
  using Clock = std::chrono::steady_clock;
  Clock::duration m_delay;
  bool m_one_at_a_time;
  std::mutex m_mutex;
  std::optional<Clock::time_point> m_last;  // the previous network lookup's start (or end)
};

}  // namespace velqor::cli
