// The HTTP layer: one request, one fresh libcurl handle, the whole answer in memory. Both the page
// client and the service client go through perform(). Two things outlive a call: the trusted roots,
// parsed once per process and never changed, and a ConnectionShare when the caller names one.
#pragma once

#include <atomic>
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

// Whether the request offers content codings (Accept-Encoding).
enum class Compression {
  None,     // no Accept-Encoding: the body arrives as the server stored it
  Offered,  // every coding this libcurl decodes (gzip, deflate, br, zstd); the body is decoded
};

// What to do with the body of a final answer whose status is outside 200-299.
enum class ErrorBody {
  Skip,  // stop at the end of its head; the body is never read
  Read,  // read it like any other body
};

// What the exchanges of a batch (the fetches of one run) keep for each other: DNS answers and TLS
// sessions shared by all its threads (a curl share handle), and open connections kept per thread,
// so that an exchange reuses a connection of an earlier one on its own thread. Each exchange still
// has its own handle and settings. It must outlive every exchange that uses it, and the threads
// that used it must have ended their exchanges before it goes. Exchanges without one start fresh.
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
  Compression compression = Compression::None;
  long max_redirects = 10;    // more than this many in a row fails the exchange
  bool send_referer = false;  // Referer with the previous URL on each redirected request
  // When set, the exchange is abandoned soon after this becomes true (checked every few tens of
  // milliseconds, also while waiting for the server) and fails with Error::abandoned.
  const std::atomic<bool>* abandon = nullptr;
  // Sent as the Cookie header on every request of the exchange, redirects included; nothing a
  // server sets is stored or sent back (there is no cookie engine).
  std::string cookie;
  // When not empty, a redirect is followed only to one of these hosts (compared ASCII
  // case-insensitively); a redirect elsewhere fails with Failure::RedirectRefused before any
  // connection to it is made.
  std::vector<std::string> redirect_hosts;
  // A body longer than this fails with Failure::BodyTooLarge, whether its length is declared or
  // it arrives chunked, counted both as bytes received and, with a content coding, as decoded
  // bytes (a small compressed body cannot expand past it); 0 means no limit.
  long long max_body_bytes = 0;
  // How error texts show the URL (for example the text the user typed); empty means url.
  std::string shown;
  // Null: a fresh connection, as every lookup of the window makes.
  const ConnectionShare* share = nullptr;
};

// Where the time of one exchange went, in microseconds from its start (libcurl's own clocks).
struct Timings {
  long long name_lookup_us = 0;
  long long connect_us = 0;
  long long tls_done_us = 0;  // handshake complete and chain verified
  long long first_byte_us = 0;
  long long total_us = 0;
};

struct Response {
  long status = 0;        // of the final answer
  bool body_read = true;  // false when ErrorBody::Skip stopped the exchange at the head
  std::string body;       // the bytes, decoded from the content coding only (no charset decoding)
  std::string effective_url;  // the URL of the final request
  Timings timings;
};

enum class Failure {
  Transfer,         // libcurl's own failure: URL refused, connection, TLS, time-out, ...
  RedirectRefused,  // a redirect to a host outside Request::redirect_hosts
  BodyTooLarge,     // the body passed Request::max_body_bytes
};

// A failed exchange. `text` is one line: libcurl's own description of the failure (or ours for
// the two failures of our own), then " for url (" + the request URL as the caller gave it + ")".
struct Error {
  std::string text;
  Failure failure = Failure::Transfer;
  std::string redirect_host = {};  // the refused host, for Failure::RedirectRefused
  // The final answer's status when its head had arrived before the failure (the body then
  // failed to arrive in full), else 0.
  long status = 0;
  bool abandoned = false;  // Request::abandon stopped the exchange
};

// One exchange with a fresh handle: HTTPS only for the first URL and every redirect (refused
// before any connection), redirects limited to Request::redirect_hosts when given, HTTP/1.1 only
// (ALPN offers just "http/1.1"), certificate and host-name verification on, no cookie engine,
// compression offered only when the request asks, the proxy environment honoured.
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
  // When above 0, every exchange's total time-out in milliseconds, in place of the request's own,
  // so that a test of a stalled network waits seconds, not the page's and the service's limits.
  long total_timeout_ms = 0;
};

void set_overrides(Overrides overrides);
void clear_overrides();

#ifdef VELQOR_TEST_BUILD
// Reads VELQOR_TEST_CONNECT_TO (comma-separated), VELQOR_TEST_CA_FILE and VELQOR_TEST_TIMEOUT_MS
// into the seam, so that subprocess tests of the test build reach their loopback server.
void apply_test_environment();
#endif

}  // namespace testing

}  // namespace velqor::http
