// A scripted HTTPS server on 127.0.0.1 for tests: per-path replies (status, headers, body, delays,
// slow chunked bodies, connections closed mid-body, redirects) and a record of every request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velqor::test {

using Clock = std::chrono::steady_clock;
using Header = std::pair<std::string, std::string>;

struct Reply {
  int status = 200;
  // Sent as given, plus Content-Type / Content-Length as needed. The server never compresses a
  // body itself: a compressed reply carries its encoded body and its Content-Encoding here.
  std::vector<Header> headers;
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
  std::chrono::milliseconds delay_before_head{0};  // the handler waits before answering at all
  std::chrono::milliseconds delay_before_body{0};  // head at once, the body after this
  // Chunked transfer coding: the body in pieces of this many bytes, one every chunk_interval.
  size_t chunk_size = 0;
  std::chrono::milliseconds chunk_interval{0};
  // Declares the whole length but closes the connection after this many body bytes.
  std::optional<size_t> close_after;
  // When not 0, the body is this many 'x' bytes, made as they are sent and never held whole
  // (chunked when chunk_size is set, else with its length declared); `body` is ignored.
  size_t generated_size = 0;

  static Reply redirect(int status, std::string location);
  static Reply text(int status, std::string body);
};

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent on the request line
  std::string version;
  std::vector<Header> headers;  // as received (names keep their case; grouped by name)
  std::string body;
  int remote_port = 0;
  Clock::time_point start;
  Clock::time_point end;  // when the reply, body included, was written or abandoned

  // First value of a header, compared case-insensitively by name; nullopt when absent.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct ServerOptions {
  std::string cert_file;  // empty: the test leaf for the production hosts
  std::string key_file;
};

class HttpsServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit HttpsServer(ServerOptions options = {});
  ~HttpsServer();  // stops serving; waits are bounded (sleeps in replies are cut short)
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  [[nodiscard]] int port() const { return m_port; }

  // Replies by exact path (the query is not part of it); unknown paths answer 404.
  void on(const std::string& path, Reply reply);
  void on(const std::string& path, Handler handler);

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // TLS handshakes begun: one per connection.
  [[nodiscard]] int connection_count() const;
  [[nodiscard]] int max_concurrent_requests() const;
  // The ALPN protocol lists clients offered, one entry per connection that offered any.
  [[nodiscard]] std::vector<std::vector<std::string>> alpn_offers() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace velqor::test
