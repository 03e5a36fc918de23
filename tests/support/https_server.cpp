// The scripted loopback HTTPS server: cpp-httplib over OpenSSL, with interruptible delays so
// that stopping never waits for a scripted sleep.
#include "test_support/https_server.hpp"

#include <httplib.h>
#include <openssl/ssl.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "test_support/certs.hpp"

namespace velqor::test {

// State shared between the server thread's handlers and the test thread, reached through the
// shared_ptr m_state. Every field but handshakes is read and written under mutex. handshakes is
// atomic because the TLS info callback bumps it without taking the lock.
struct HttpsServer::State {
  std::unique_ptr<httplib::SSLServer> server;
  mutable std::mutex mutex;
  std::condition_variable wake;
  // Set only by the destructor, under mutex, and then announced through wake, so that every pause
  // in progress returns early.
  bool stopping = false;
  std::map<std::string, Handler> routes;
  std::vector<RecordedRequest> records;
  // One list per call of the ALPN callback, in call order. A connection that offers no ALPN adds
  // nothing.
  std::vector<std::vector<std::string>> alpn;
  std::atomic<int> handshakes{0};
  // in_flight counts requests from the moment they are recorded until finish; max_in_flight keeps
  // its highest value. For example, two overlapping requests raise it to 2, and it stays at 2
  // after both end.
  int in_flight = 0;
  int max_in_flight = 0;

  // Sleeps unless the server stops first; false when it stopped.
  bool pause(std::chrono::milliseconds duration) {
    // A zero or negative delay returns at once without taking the lock, so replies with no delay
    // never block.
    if (duration.count() <= 0) return true;
    std::unique_lock lock(mutex);
    // wait_for with a predicate returns true when stopping is, or becomes, true, and false on
    // timeout, so the negation gives false only when the server is stopping.
    return !wake.wait_for(lock, duration, [this] { return stopping; });
  }
  // Runs once for each recorded request: either directly in serve, or from the releaser that
  // httplib calls when a content provider's response ends.
  void finish(size_t index) {
    std::lock_guard lock(mutex);
    // Indexes by position and not by a kept reference, because later push_backs in serve may
    // reallocate records.
    records[index].end = Clock::now();
    --in_flight;
  }
};

namespace {

using State = HttpsServer::State;

// Parses the ALPN wire list, where each protocol is one length byte followed by that many bytes.
// For example, "\x02h2\x08http/1.1" gives {"h2", "http/1.1"}.
int select_alpn(SSL* ssl, const unsigned char** /*out*/, unsigned char* /*outlen*/,
                const unsigned char* in, unsigned int inlen, void* arg) {
  (void)ssl;
  auto* state = static_cast<State*>(arg);
  std::vector<std::string> offered;
  for (unsigned int i = 0; i < inlen;) {
    const unsigned int length = in[i];
    // A length that runs past inlen stops the parse instead of reading out of bounds; the names
    // already parsed are still recorded.
    if (i + 1 + length > inlen) break;
    offered.emplace_back(reinterpret_cast<const char*>(in + i + 1), length);
    i += 1 + length;
  }
  std::lock_guard lock(state->mutex);
  state->alpn.push_back(std::move(offered));
  // NOACK lets the handshake go on with no protocol selected, whatever the client offered.
  return SSL_TLSEXT_ERR_NOACK;  // no protocol chosen: plain HTTP/1.1
}

// The info callback has no user argument, so it finds State through the SSL_CTX app data that the
// constructor sets. Only handshake starts are counted.
void on_tls_info(const SSL* ssl, int where, int /*ret*/) {
  if ((where & SSL_CB_HANDSHAKE_START) == 0) return;
  auto* state = static_cast<State*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (state != nullptr) ++state->handshakes;
}

// Every path without a route gets this handler, and the request is still recorded.
Reply not_found(const RecordedRequest&) { return Reply::text(404, "no reply scripted"); }

// A large body written piece by piece from one small buffer.
void serve_generated(State& state, size_t index, const Reply& reply, httplib::Response& res) {
  // One shared 1 MiB buffer of 'x'. Every write starts at its beginning, so memory stays fixed
  // whatever generated_size is.
  static const std::string filler(1024 * 1024, 'x');
  const size_t total = reply.generated_size;
  auto release = [&state, index](bool) { state.finish(index); };
  if (reply.chunk_size > 0) {
    // The piece is capped at the buffer size so that each write stays inside filler. A chunk_size
    // of 4 MiB gives 1 MiB pieces.
    const size_t piece = std::min(reply.chunk_size, filler.size());
    res.set_chunked_content_provider(
        reply.content_type,
        [total, piece](size_t offset, httplib::DataSink& sink) {
          // offset is the number of bytes sent so far. With total 2500 and piece 1000, the calls
          // write 1000, 1000 and 500, and the call at offset 2500 ends the body.
          if (offset >= total) {
            sink.done();
            return true;
          }
          return sink.write(filler.data(), std::min(piece, total - offset));
        },
        release);
    return;
  }
  res.set_content_provider(
      total, reply.content_type,
      [](size_t, size_t length, httplib::DataSink& sink) {
        // Writes at most one buffer's worth per call, whatever length httplib asks for.
        return sink.write(filler.data(), std::min(length, filler.size()));
      },
      release);
}

// Records the request, picks its handler, then answers as the Reply scripts: generated, whole at
// once, chunked, or length-declared and streamed.
void serve(State& state, const httplib::Request& req, httplib::Response& res) {
  RecordedRequest record;
  record.start = Clock::now();
  record.method = req.method;
  record.path = req.path;
  record.target = req.target;
  record.version = req.version;
  record.body = req.body;
  record.remote_port = req.remote_port;
  for (const auto& [name, value] : req.headers) {
    // cpp-httplib files the peer's addresses among the headers; they were never sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    record.headers.emplace_back(name, value);
  }
  // Bodies go out exactly as the reply scripts them (a compressed one with its Content-Encoding
  // among the reply's headers): httplib would otherwise compress any text body itself for a client
  // that offers a coding. The request is httplib's own non-const object, recorded above.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

  // Stays not_found when no route matches.
  HttpsServer::Handler handler = not_found;
  size_t index = 0;
  {
    std::lock_guard lock(state.mutex);
    // Matches the exact path without the query, so "/a?x=1" uses the route for "/a".
    if (auto found = state.routes.find(req.path); found != state.routes.end()) {
      handler = found->second;
    }
    // end equals start until finish stores the real end, so a record that is read early still
    // holds a valid time.
    record.end = record.start;
    state.records.push_back(record);
    index = state.records.size() - 1;
    // Counted under the same lock as the push, so max_in_flight sees every overlap.
    state.max_in_flight = std::max(state.max_in_flight, ++state.in_flight);
  }
  // The handler runs outside the lock, so it may call on() or requests() without deadlocking on
  // the non-recursive mutex.
  const Reply reply = handler(record);
  // When the server stops during the head delay, nothing is set on res, and the in-flight count is
  // still released.
  if (!state.pause(reply.delay_before_head)) {
    state.finish(index);
    return;
  }
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);

  // A generated body takes priority over body, delay_before_body and close_after.
  if (reply.generated_size > 0) {
    serve_generated(state, index, reply, res);
    return;
  }
  // Any timing or truncation option needs a content provider; otherwise the body is set whole and
  // finish runs at once.
  const bool streamed =
      reply.delay_before_body.count() > 0 || reply.chunk_size > 0 || reply.close_after.has_value();
  if (!streamed) {
    // With an empty content_type the body is sent without set_content, so no Content-Type is
    // added.
    if (reply.content_type.empty()) {
      res.body = reply.body;
    } else {
      res.set_content(reply.body, reply.content_type);
    }
    state.finish(index);
    return;
  }
  // The body is copied into a shared_ptr so that the provider lambda, and any copies of it, share
  // one buffer that outlives serve.
  auto body = std::make_shared<std::string>(reply.body);
  auto release = [&state, index](bool) { state.finish(index); };
  if (reply.chunk_size > 0) {
    res.set_chunked_content_provider(
        reply.content_type,
        [&state, body, reply](size_t offset, httplib::DataSink& sink) {
          // The head goes out before the first provider call, so this wait separates head from
          // body. Returning false abandons the response.
          if (offset == 0 && !state.pause(reply.delay_before_body)) return false;
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          // The interval falls between chunks, not before the first. For a 10-byte body with
          // chunk_size 4, writes happen at offsets 0, 4 and 8 (the last one 2 bytes), with waits
          // before the second and third, and offset 10 ends the body.
          if (offset > 0 && !state.pause(reply.chunk_interval)) return false;
          const size_t length = std::min(reply.chunk_size, body->size() - offset);
          return sink.write(body->data() + offset, length);
        },
        release);
    return;
  }
  // Declares the full body length, even when close_after cuts the body short.
  res.set_content_provider(
      body->size(), reply.content_type,
      [&state, body, reply](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset == 0 && !state.pause(reply.delay_before_body)) return false;
        if (reply.close_after) {
          // For a 100-byte body with close_after 30, the first call writes 30 bytes and the next
          // call, at offset 30, returns false. The client sees 30 of the 100 declared bytes.
          if (offset >= *reply.close_after) return false;  // drops the connection
          length = std::min(length, *reply.close_after - offset);
        }
        return sink.write(body->data() + offset, length);
      },
      release);
}

}  // namespace

Reply Reply::redirect(int status, std::string location) {
  Reply reply;
  reply.status = status;
  reply.headers.emplace_back("Location", std::move(location));
  return reply;
}

Reply Reply::text(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Compares the sizes first so that strncasecmp over name.size() checks the whole name; neither
// side needs a terminating NUL.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

HttpsServer::HttpsServer(ServerOptions options) : m_state(std::make_shared<State>()) {
  const TestCerts& certs = test_certs();
  // Empty options fall back to the shared test leaf and its key.
  const std::string cert = options.cert_file.empty() ? certs.leaf_cert : options.cert_file;
  const std::string key = options.key_file.empty() ? certs.leaf_key : options.key_file;
  State* state = m_state.get();
  state->server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
    // Stores State so that on_tls_info can find it from any SSL of this context.
    SSL_CTX_set_app_data(&ctx, state);
    SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
    SSL_CTX_set_alpn_select_cb(&ctx, select_alpn, state);
    SSL_CTX_set_info_callback(&ctx, on_tls_info);
    // When either file fails to load, the callback returns false, and the is_valid check below
    // aborts.
    return SSL_CTX_use_certificate_chain_file(&ctx, cert.c_str()) == 1 &&
           SSL_CTX_use_PrivateKey_file(&ctx, key.c_str(), SSL_FILETYPE_PEM) == 1;
  });
  httplib::SSLServer& server = *state->server;
  if (!server.is_valid()) {
    std::fprintf(stderr, "test HTTPS server: cannot load %s\n", cert.c_str());
    std::abort();
  }
  auto handle = [state](const httplib::Request& req, httplib::Response& res) {
    serve(*state, req, res);
  };
  // The ".*" pattern sends every path of each method to serve, where the exact-path map does the
  // routing.
  server.Get(".*", handle);
  server.Post(".*", handle);
  server.Put(".*", handle);
  server.Delete(".*", handle);
  server.Patch(".*", handle);
  server.Options(".*", handle);
  // Idle kept-alive connections close after one second.
  server.set_keep_alive_timeout(1);
  // A connection serves as many requests as the client sends on it (httplib's default closes it
  // after 5), so that tests of connection reuse see the client's own choice.
  server.set_keep_alive_max_count(1000);
  server.set_read_timeout(5, 0);
  // Binds an ephemeral port on loopback. A value of zero or less means the bind failed.
  m_port = server.bind_to_any_port("127.0.0.1");
  if (m_port <= 0) {
    std::fprintf(stderr, "test HTTPS server: cannot bind 127.0.0.1\n");
    std::abort();
  }
  // The thread holds a raw State pointer. m_state keeps State alive until the destructor has
  // joined this thread.
  m_thread = std::thread([state] { state->server->listen_after_bind(); });
  // stop() is a no-op until the loop runs, so the destructor must not race its start.
  for (int i = 0; i < 500 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Sets stopping under the lock before notifying, so a pause that is about to wait still sees it.
// Stopping the server only then lets the handlers cut short by pause finish, so the join returns.
HttpsServer::~HttpsServer() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->stopping = true;
  }
  m_state->wake.notify_all();
  m_state->server->stop();
  m_thread.join();
}

// Each request receives its own copy of the scripted reply.
void HttpsServer::on(const std::string& path, Reply reply) {
  on(path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void HttpsServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(m_state->mutex);
  // A later call for the same path replaces the earlier handler.
  m_state->routes[path] = std::move(handler);
}

// Returns a copy, so the caller can read it while requests keep arriving.
std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->records;
}

// An atomic load, with no lock.
int HttpsServer::connection_count() const { return m_state->handshakes.load(); }

int HttpsServer::max_concurrent_requests() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->max_in_flight;
}

std::vector<std::vector<std::string>> HttpsServer::alpn_offers() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->alpn;
}

}  // namespace velqor::test
