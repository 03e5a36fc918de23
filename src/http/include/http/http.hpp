// The HTTP layer: one request, one fresh libcurl handle, the whole answer in memory. Both the page
// client and the service client go through perform(); nothing here is shared between calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velqor/common/result.hpp"

namespace velqor::http {

// Which authorities the server certificate must chain to.
enum class Roots {
  System,  // the operating system's trusted public roots (libcurl's default bundle)
  Blob,    // only the PEM certificates in Request::ca_blob (roots carried inside the program)
};

// What to do with the body of a final answer whose status is outside 200-299.
enum class ErrorBody {
  Skip,  // stop at the end of its head; the body is never read
  Read,  // read it like any other body
};

// Connections, TLS sessions and DNS answers shared by the exchanges that name it (a curl share
// handle), for a batch of fetches in one run; each exchange still has its own handle and settings.
// It must outlive every exchange that uses it. Exchanges without one start fresh.
class ConnectionShare {
 public:
  ConnectionShare();
  ~ConnectionShare();
  ConnectionShare(const ConnectionShare&) = delete;
  ConnectionShare& operator=(const ConnectionShare&) = delete;

  struct State;
  [[nodiscard]] State* state() const { return m_state.get(); }

 private:
  std::unique_ptr<State> m_state;  // null when libcurl could not make one: exchanges start fresh
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // extra request headers, each "Name: value"
  std::string body;                  // sent when method is not GET
  std::string user_agent;            // sent on every request of the exchange, redirects included
  long total_timeout_ms = 0;         // whole exchange, connect to last body byte; 0 means no limit
  Roots roots = Roots::System;
  std::string_view ca_blob;  // PEM, used when roots is Roots::Blob
  ErrorBody error_body = ErrorBody::Read;
  long max_redirects = 10;    // more than this many in a row fails the exchange
  bool send_referer = false;  // Referer with the previous URL on each redirected request
  const ConnectionShare* share =
      nullptr;  // null: a fresh connection, as every lookup of the window
};

// Where the time of one exchange went, in microseconds from its start (libcurl's own clocks).
struct Timings {
  long long name_lookup_us = 0;
  long long connect_us = 0;
  long long tls_done_us = 0;  // handshake complete, roots loaded and chain verified
  long long first_byte_us = 0;
  long long total_us = 0;
};

struct Response {
  long status = 0;            // of the final answer
  bool body_read = true;      // false when ErrorBody::Skip stopped the exchange at the head
  std::string body;           // raw bytes, no decoding of any kind
  std::string effective_url;  // the URL of the final request
  Timings timings;
};

// A failed exchange. `text` is one line: libcurl's own description of the failure, then
// " for url (" + the request URL as the caller gave it + ")".
struct Error {
  std::string text;
  // The final answer's status when its head had arrived before the failure (the body then
  // failed to arrive in full), else 0.
  long status = 0;
};

// One exchange with a fresh handle: HTTPS only for the first URL and every redirect (refused
// before any connection), HTTP/1.1 only (ALPN offers just "http/1.1"), certificate and host-name
// verification on, no cookie engine, no compression offer, the proxy environment honoured.
[[nodiscard]] Result<Response, Error> perform(const Request& request);

// The standard reason phrase of a status code (RFC 9110 and the IANA registry), or empty.
[[nodiscard]] std::string_view reason_phrase(long status);

// A seam for tests only: send connections to loopback servers and trust a test authority. The
// shipped program never calls these; the test build may fill them from its environment.
namespace testing {

struct Overrides {
  // CURLOPT_CONNECT_TO entries, e.g. "www.youtube.com:443:127.0.0.1:40123" or "::127.0.0.1:40123".
  std::vector<std::string> connect_to;
  // A PEM file that replaces both the system roots and any built-in blob; empty keeps them.
  std::string ca_file;
};

void set_overrides(Overrides overrides);
void clear_overrides();

#ifdef VELQOR_TEST_BUILD
// Reads VELQOR_TEST_CONNECT_TO (comma-separated) and VELQOR_TEST_CA_FILE into the seam, so that
// subprocess tests of the test build reach their loopback server.
void apply_test_environment();
#endif

}  // namespace testing

}  // namespace velqor::http
