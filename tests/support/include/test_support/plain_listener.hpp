// A plain TCP listener on 127.0.0.1 that accepts and closes connections, counting them: the proof
// that a client refused a URL before connecting anywhere.
#pragma once

#include <atomic>
#include <thread>

namespace velqor::test {

class PlainListener {
 public:
  PlainListener();
  ~PlainListener();
  PlainListener(const PlainListener&) = delete;
  PlainListener& operator=(const PlainListener&) = delete;

  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] int connection_count() const { return m_connections.load(); }

 private:
  void run();

  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

}  // namespace velqor::test
