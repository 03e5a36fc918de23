// A TCP listener that only counts the connections made to it.
#include "test_support/plain_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace velqor::test {

PlainListener::PlainListener() {
  // Binding port 0 lets the kernel pick a free port, which getsockname reads back below.
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Any failure to create, bind, listen or read the address aborts the process.
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_fd, 16) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "cannot open a loopback listener\n");
    std::abort();
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { run(); });
}

PlainListener::~PlainListener() {
  m_stop = true;
  m_thread.join();  // the loop wakes every 20 ms
  ::close(m_fd);
}

// Polls with a 20 ms timeout so the loop rechecks m_stop. Each accepted connection is counted and
// closed unread.
void PlainListener::run() {
  while (!m_stop) {
    pollfd waiting{m_fd, POLLIN, 0};
    // On a timeout or a poll error, the loop goes round to check m_stop again.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      ++m_connections;
      ::close(client);
    }
  }
}

}  // namespace velqor::test
