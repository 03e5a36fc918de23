// velqor-cli's progress line: a bar of 24 cells, the counts and the elapsed minutes and seconds.
#include "progress.hpp"

#include <string>

namespace velqor::cli {

Progress::Progress(std::FILE* err, std::size_t total, bool enabled)
    : m_err(err), m_total(total), m_enabled(enabled), m_start(Clock::now()) {}

void Progress::show(std::size_t done, std::size_t failed) {
  if (!m_enabled) return;
  constexpr std::size_t width = 24;
  // The filled cells are rounded down, so 5 of 12 gives 5*24/12 = 10 cells. A total of zero shows
  // a full bar rather than dividing by zero.
  const std::size_t filled = m_total == 0 ? width : done * width / m_total;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_start).count();
  std::string bar(filled, '#');
  bar.append(width - filled, '.');
  // The carriage return and ESC [ K erase the line before redrawing it. The time is minutes and
  // seconds, so 125 s shows as 2:05.
  std::fprintf(m_err, "\r\033[K[%s] %zu/%zu  %zu failed  %lld:%02lld", bar.c_str(), done, m_total,
               failed, static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
  std::fflush(m_err);
  m_shown = true;
}

void Progress::clear() {
  // Nothing is erased unless show() drew something.
  if (!m_shown) return;
  std::fputs("\r\033[K", m_err);
  std::fflush(m_err);
  m_shown = false;
}

}  // namespace velqor::cli
