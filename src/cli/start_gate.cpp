// The delay gate: one mutex held across the wait, so starts queue up in the order they asked.
#include "start_gate.hpp"

#include <thread>

namespace velqor::cli {

StartGate::StartGate(double seconds, bool one_at_a_time)
    : m_delay(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
      m_one_at_a_time(one_at_a_time) {}

void StartGate::pass() {
  std::lock_guard lock(m_mutex);
  if (m_last && m_delay.count() > 0) std::this_thread::sleep_until(*m_last + m_delay);
  m_last = Clock::now();
}

void StartGate::finished() {
  if (!m_one_at_a_time) return;
  std::lock_guard lock(m_mutex);
  m_last = Clock::now();
}

}  // namespace velqor::cli
