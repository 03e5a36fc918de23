// velqor-cli's progress line on a terminal's standard error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace velqor::cli {

// One line, redrawn in place: done / total, failures so far, elapsed time. Does nothing when not
// enabled (a single input, or standard error not a terminal).
class Progress {
 public:
  Progress(std::FILE* err, std::size_t total, bool enabled);

  void show(std::size_t done, std::size_t failed);
  // Removes the line, so that output written next starts on a clean line.
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* m_err;
  std::size_t m_total;
  bool m_enabled;
  bool m_shown = false;
  Clock::time_point m_start;
};

}  // namespace velqor::cli
