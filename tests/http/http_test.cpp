// The HTTP layer's own behaviour: what goes on the wire, which roots are trusted, redirects,
// error bodies, time-outs and failures after the head. Page-fetch scenarios live with the page
// client's tests.
#include "http/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_listener.hpp"
#include "test_support/seam.hpp"

namespace {

using namespace std::chrono_literals;
using velqor::http::ErrorBody;
using velqor::http::Request;
using velqor::http::Roots;
using velqor::test::HttpsServer;
using velqor::test::PlainListener;
using velqor::test::Reply;
using velqor::test::SeamGuard;

constexpr const char* API = "https://api.velqor.app";
// Any caller's User-Agent goes out as given.
constexpr const char* USER_AGENT = "VelqorTest/1.0";

Request post_request(std::string url, std::string body) {
  Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  request.headers = {"Content-Type: application/json"};
  request.user_agent = USER_AGENT;
  return request;
}

std::set<std::string> lower_names(const velqor::test::RecordedRequest& recorded) {
  std::set<std::string> names;
  for (const auto& [name, value] : recorded.headers) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.insert(lower);
  }
  return names;
}

TEST(HttpPerform, PostSendsExactlyTheCallersHeadersAndBody) {
  HttpsServer server;
  server.on("/api/v1/resolve", Reply::text(200, R"({"channel_id":"x"})"));
  SeamGuard seam(server.port());
  // Large enough that libcurl would otherwise add "Expect: 100-continue".
  const std::string big(2 * 1024 * 1024, 'a');
  for (const std::string& body : {std::string(R"({"url":" a\"b "})"), big}) {
    auto result = velqor::http::perform(post_request(std::string(API) + "/api/v1/resolve", body));
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, R"({"channel_id":"x"})");
    const auto recorded = server.requests().back();
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.version, "HTTP/1.1");
    EXPECT_EQ(recorded.body, body);
    EXPECT_EQ(recorded.header("User-Agent"), USER_AGENT);
    EXPECT_EQ(recorded.header("Accept"), "*/*");
    EXPECT_EQ(recorded.header("Content-Type"), "application/json");
    EXPECT_EQ(recorded.header("Host"), "api.velqor.app");
    EXPECT_EQ(lower_names(recorded), (std::set<std::string>{"host", "user-agent", "accept",
                                                            "content-type", "content-length"}));
  }
}

TEST(HttpPerform, OffersOnlyHttp11InAlpn) {
  HttpsServer server;
  server.on("/", Reply::text(200, "ok"));
  SeamGuard seam(server.port());
  Request request;
  request.url = "https://www.youtube.com/";
  ASSERT_TRUE(velqor::http::perform(request).ok());
  const auto offers = server.alpn_offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0], std::vector<std::string>{"http/1.1"});
}

// The built-in roots replace the system store: a blob holding the test authority trusts the
// server, a blob holding another authority does not, and the system store does not either. The
// parsed stores are kept for the process: later rounds show that they never mix.
TEST(HttpPerform, RootsDecideTrust) {
  HttpsServer server;
  server.on("/", Reply::text(200, "ok"));
  // Connections only: no CA override, so the request's own roots apply.
  SeamGuard seam(server.port(), 0, "");
  const std::string test_ca = velqor::test::read_file(velqor::test::test_certs().ca_file);
  const std::string other_ca = velqor::test::read_file(velqor::test::test_certs().other_ca_file);
  ASSERT_FALSE(test_ca.empty());
  struct Case {
    Roots roots;
    const std::string* blob;
    bool trusted;
  };
  const std::vector<Case> round = {Case{Roots::Blob, &test_ca, true},
                                   Case{Roots::Blob, &other_ca, false},
                                   Case{Roots::System, &test_ca, false}};
  // Each kind first, last and in between.
  std::vector<const Case*> rounds;
  for (std::size_t index : {0, 1, 2, 2, 1, 0, 1, 0, 2}) rounds.push_back(&round[index]);
  for (const Case* pc : rounds) {
    const Case& c = *pc;
    Request request;
    request.url = std::string(API) + "/";
    request.roots = c.roots;
    request.ca_blob = *c.blob;
    auto result = velqor::http::perform(request);
    EXPECT_EQ(result.ok(), c.trusted) << (result.ok() ? "" : result.error().text);
    if (!result.ok()) {
      EXPECT_EQ(result.error().status, 0);
      EXPECT_NE(result.error().text.find(" for url (https://api.velqor.app/)"), std::string::npos)
          << result.error().text;
    }
  }
}

// Every fetch verifies its server again, also when the trusted roots were parsed by an earlier
// one: a certificate for another host, or from an authority nobody trusts, fails every time.
TEST(HttpPerform, CertificatesAreVerifiedOnEveryFetch) {
  const auto& certs = velqor::test::test_certs();
  HttpsServer good;
  HttpsServer wrong_host({certs.wrong_cert, certs.wrong_key});
  HttpsServer unknown_authority({certs.other_cert, certs.other_key});
  for (HttpsServer* server : {&good, &wrong_host, &unknown_authority}) {
    server->on("/", Reply::text(200, "ok"));
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    struct Case {
      HttpsServer* server;
      bool trusted;
    };
    for (const Case& c :
         {Case{&good, true}, Case{&wrong_host, false}, Case{&unknown_authority, false}}) {
      SeamGuard seam(c.server->port());
      Request request;
      request.url = "https://www.youtube.com/";
      auto result = velqor::http::perform(request);
      EXPECT_EQ(result.ok(), c.trusted) << (result.ok() ? "" : result.error().text);
    }
  }
  EXPECT_EQ(good.requests().size(), 3u);
  EXPECT_TRUE(wrong_host.requests().empty());
  EXPECT_TRUE(unknown_authority.requests().empty());
}

TEST(HttpPerform, ErrorBodyIsReadOrSkipped) {
  HttpsServer server;
  Reply slow = Reply::text(404, R"({"error":"NOT_FOUND"})");
  slow.delay_before_body = 3s;  // skipping must not wait for it
  server.on("/missing", slow);
  SeamGuard seam(server.port());
  Request request;
  request.url = std::string(API) + "/missing";
  request.error_body = ErrorBody::Skip;
  const auto started = std::chrono::steady_clock::now();
  auto skipped = velqor::http::perform(request);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  ASSERT_TRUE(skipped.ok()) << skipped.error().text;
  EXPECT_EQ(skipped->status, 404);
  EXPECT_FALSE(skipped->body_read);
  EXPECT_TRUE(skipped->body.empty());

  server.on("/missing", Reply::text(404, R"({"error":"NOT_FOUND"})"));
  request.error_body = ErrorBody::Read;
  auto read = velqor::http::perform(request);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(read->status, 404);
  EXPECT_TRUE(read->body_read);
  EXPECT_EQ(read->body, R"({"error":"NOT_FOUND"})");
}

// The body limit holds for a declared length (CURLOPT_MAXFILESIZE_LARGE) and for a chunked body
// (counted as it arrives); a body of exactly the limit is read whole.
TEST(HttpPerform, BodyLimit) {
  HttpsServer server;
  SeamGuard seam(server.port());
  constexpr long long LIMIT = 100'000;
  struct Case {
    size_t size;
    size_t chunk;  // 0: length declared
    bool too_large;
  };
  for (const Case& c : {Case{LIMIT + 1, 0, true}, Case{LIMIT + 1, 4096, true},
                        Case{LIMIT, 4096, false}, Case{LIMIT, 0, false}}) {
    velqor::test::Reply reply;
    reply.generated_size = c.size;
    reply.chunk_size = c.chunk;
    server.on("/big", reply);
    Request request;
    request.url = std::string(API) + "/big";
    request.max_body_bytes = LIMIT;
    auto result = velqor::http::perform(request);
    if (c.too_large) {
      ASSERT_FALSE(result.ok()) << c.chunk;
      EXPECT_EQ(result.error().failure, velqor::http::Failure::BodyTooLarge);
      EXPECT_EQ(result.error().text, "body larger than 100000 bytes for url (" + request.url + ")");
    } else {
      ASSERT_TRUE(result.ok()) << result.error().text;
      EXPECT_EQ(result->body, std::string(c.size, 'x'));
    }
  }
}

// With a content coding the limit holds twice: for the bytes received (here a chunked body,
// which declares no length) and for the decoded body. Random bytes grow when compressed, so this
// body passes the decoded count and must be stopped by the received one.
TEST(HttpPerform, BodyLimitCountsReceivedBytesOfACompressedBody) {
  const std::string gzipped =
      velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/compressed/random-10000.gz");
  ASSERT_GT(gzipped.size(), 10'000u) << "missing tests/data/compressed";
  HttpsServer server;
  Reply reply = Reply::text(200, gzipped);
  reply.headers.emplace_back("Content-Encoding", "gzip");
  reply.chunk_size = 4096;
  server.on("/random", reply);
  SeamGuard seam(server.port());
  struct Case {
    long long limit;
    bool too_large;
  };
  for (const Case& c : {Case{10'000, true}, Case{11'000, false}}) {
    Request request;
    request.url = std::string(API) + "/random";
    request.compression = velqor::http::Compression::Offered;
    request.max_body_bytes = c.limit;
    auto result = velqor::http::perform(request);
    if (c.too_large) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().failure, velqor::http::Failure::BodyTooLarge) << result.error().text;
    } else {
      ASSERT_TRUE(result.ok()) << result.error().text;
      EXPECT_EQ(result->body.size(), 10'000u);
    }
  }
}

TEST(HttpPerform, RedirectLimitAndSchemes) {
  HttpsServer server;
  PlainListener plain;
  SeamGuard seam(server.port(), plain.port());
  // /hop/N redirects to /hop/N-1; /hop/0 answers.
  for (int i = 1; i <= 12; ++i) {
    server.on("/hop/" + std::to_string(i), Reply::redirect(302, "/hop/" + std::to_string(i - 1)));
  }
  server.on("/hop/0", Reply::text(200, "arrived"));
  server.on("/to-http", Reply::redirect(301, "http://www.youtube.com/hop/0"));
  struct Case {
    std::string path;
    bool ok;
  };
  for (const Case& c : {Case{"/hop/10", true}, Case{"/hop/11", false}, Case{"/to-http", false}}) {
    Request request;
    request.url = "https://www.youtube.com" + c.path;
    auto result = velqor::http::perform(request);
    ASSERT_EQ(result.ok(), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(result->body, "arrived");
      EXPECT_EQ(result->effective_url, "https://www.youtube.com/hop/0");
    } else {
      EXPECT_EQ(result.error().text.find('\n'), std::string::npos);
      EXPECT_TRUE(result.error().text.ends_with(" for url (" + request.url + ")"))
          << result.error().text;
    }
  }
  EXPECT_EQ(plain.connection_count(), 0);
}

TEST(HttpPerform, FailuresAfterTheHeadCarryTheStatus) {
  HttpsServer server;
  Reply cut = Reply::text(200, std::string(100000, 'x'));
  cut.close_after = 1000;
  Reply slow = Reply::text(503, "late");
  slow.delay_before_body = 3s;
  server.on("/cut", cut);
  server.on("/slow", slow);
  SeamGuard seam(server.port());
  struct Case {
    std::string path;
    long status;
  };
  for (const Case& c : {Case{"/cut", 200}, Case{"/slow", 503}}) {
    Request request;
    request.url = "https://www.youtube.com" + c.path;
    request.total_timeout_ms = 500;
    const auto started = std::chrono::steady_clock::now();
    auto result = velqor::http::perform(request);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
    ASSERT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error().status, c.status) << result.error().text;
  }
}

TEST(HttpPerform, ConcurrentExchangesUseTheirOwnConnections) {
  HttpsServer server;
  Reply held = Reply::text(200, "ok");
  held.delay_before_head = 300ms;
  server.on("/held", held);
  SeamGuard seam(server.port());
  std::vector<std::thread> threads;
  std::vector<int> statuses(4, 0);
  for (size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] {
      Request request;
      request.url = "https://www.youtube.com/held";
      auto result = velqor::http::perform(request);
      statuses[i] = result.ok() ? static_cast<int>(result->status) : -1;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(statuses, std::vector<int>(4, 200));
  EXPECT_EQ(server.connection_count(), 4);
  EXPECT_GE(server.max_concurrent_requests(), 2);
}

// Exchanges naming one share reuse its connection (each still a fresh handle with its own
// settings); exchanges without one each open their own, as every fetch of the window does.
TEST(HttpPerform, ShareKeepsOneConnectionForABatch) {
  HttpsServer server;
  server.on("/", Reply::text(200, "ok"));
  SeamGuard seam(server.port());
  velqor::http::ConnectionShare share;
  for (const velqor::http::ConnectionShare* used : {&share, &share, &share}) {
    Request request;
    request.url = "https://www.youtube.com/";
    request.user_agent = "agent";
    request.share = used;
    auto result = velqor::http::perform(request);
    ASSERT_TRUE(result.ok()) << result.error().text;
  }
  EXPECT_EQ(server.connection_count(), 1);
  for (int i = 0; i < 2; ++i) {
    Request request;
    request.url = "https://www.youtube.com/";
    ASSERT_TRUE(velqor::http::perform(request).ok());
  }
  EXPECT_EQ(server.connection_count(), 3);
  ASSERT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(server.requests()[2].header("User-Agent"), "agent");
}

// The threads of one batch share DNS answers and TLS sessions but never a connection: each keeps
// its own, reused by its later exchanges.
TEST(HttpPerform, ShareKeepsOneConnectionPerThread) {
  HttpsServer server;
  server.on("/", Reply::text(200, "ok"));
  SeamGuard seam(server.port());
  velqor::http::ConnectionShare share;
  constexpr int THREADS = 3;
  constexpr int EXCHANGES = 4;
  std::vector<std::vector<int>> statuses(THREADS);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < THREADS; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < EXCHANGES; ++i) {
          Request request;
          request.url = "https://www.youtube.com/";
          request.share = &share;
          auto result = velqor::http::perform(request);
          statuses[t].push_back(result.ok() ? static_cast<int>(result->status) : -1);
        }
      });
    }
  }
  for (const auto& of_thread : statuses) EXPECT_EQ(of_thread, std::vector<int>(EXCHANGES, 200));
  // One connection per thread (exchanges of one thread follow each other), however they overlap.
  EXPECT_EQ(server.connection_count(), THREADS);
  std::set<int> client_ports;
  for (const auto& recorded : server.requests()) client_ports.insert(recorded.remote_port);
  EXPECT_EQ(client_ports.size(), static_cast<std::size_t>(THREADS));
}

TEST(HttpPerform, TimingsAreFilledIn) {
  HttpsServer server;
  server.on("/", Reply::text(200, "ok"));
  SeamGuard seam(server.port());
  Request request;
  request.url = "https://www.youtube.com/";
  auto result = velqor::http::perform(request);
  ASSERT_TRUE(result.ok());
  const auto& t = result->timings;
  EXPECT_GT(t.connect_us, 0);
  EXPECT_GE(t.tls_done_us, t.connect_us);
  EXPECT_GE(t.first_byte_us, t.tls_done_us);
  EXPECT_GE(t.total_us, t.first_byte_us);
}

TEST(ReasonPhrase, StandardCodesAndUnknownOnes) {
  struct Case {
    long status;
    std::string_view phrase;
  };
  for (const Case& c :
       {Case{200, "OK"}, Case{301, "Moved Permanently"}, Case{404, "Not Found"}, Case{410, "Gone"},
        Case{413, "Content Too Large"}, Case{421, "Misdirected Request"},
        Case{422, "Unprocessable Content"}, Case{429, "Too Many Requests"},
        Case{451, "Unavailable For Legal Reasons"}, Case{508, "Loop Detected"},
        Case{511, "Network Authentication Required"}, Case{103, "Early Hints"},
        Case{226, "IM Used"}, Case{306, ""}, Case{418, ""}, Case{599, ""}, Case{999, ""}}) {
    EXPECT_EQ(velqor::http::reason_phrase(c.status), c.phrase) << c.status;
  }
}

#ifdef VELQOR_TEST_BUILD
TEST(HttpTestEnvironment, FillsTheSeamFromTheEnvironment) {
  HttpsServer server;
  server.on("/", Reply::text(200, "via environment"));
  for (const auto& [name, value] : velqor::test::seam_environment(server.port())) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  velqor::http::testing::apply_test_environment();
  Request request;
  request.url = "https://www.youtube.com/";
  auto result = velqor::http::perform(request);
  velqor::http::testing::clear_overrides();
  ::unsetenv("VELQOR_TEST_CONNECT_TO");
  ::unsetenv("VELQOR_TEST_CA_FILE");
  ASSERT_TRUE(result.ok()) << result.error().text;
  EXPECT_EQ(result->body, "via environment");
}
#endif

}  // namespace
