// The service client against a loopback HTTPS server standing in for the vendor's service: the
// request it sends, how each kind of answer decodes, and the failures that become Network.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../src/api/service_json.hpp"
#include "api/api.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/seam.hpp"
#include "velqor/commands/commands.hpp"
#include "velqor/common/version.hpp"

namespace velqor::api {
namespace {

using namespace std::chrono_literals;

// The target the server sees: the base's path "/api/v1" followed by "/resolve".
const std::string RESOLVE_PATH = "/api/v1/resolve";
// Network failure texts end with this URL in parentheses, which the tests match as a substring.
const std::string RESOLVE_URL = "https://api.velqor.app/api/v1/resolve";
const std::string ID = "UCuAXFkgsw1L7xaCfnd5JJOw";

// Adds the JSON Content-Type to a text reply; the HTML cases call Reply::text directly instead.
test::Reply json_reply(int status, std::string body) {
  test::Reply reply = test::Reply::text(status, std::move(body));
  reply.content_type = "application/json";
  return reply;
}

using Expected = std::variant<ResolvedChannel, Rejection, std::string /* Network text part */>;

// One scripted reply and the outcome resolve_remote must give for it; a string outcome is text
// that the NetworkFailure must contain.
struct AnswerCase {
  std::string name;
  test::Reply reply;
  Expected expected;
};

std::string describe(const Result<ResolvedChannel, ServiceError>& got) {
  if (got.ok()) return "ok " + got.value().channel_id;
  if (auto* n = std::get_if<NetworkFailure>(&got.error().value)) return "Network: " + n->text;
  const auto& r = std::get<Rejection>(got.error().value);
  return "Rejected " + r.code + " " + r.detail.value_or("<none>") + " " + std::to_string(r.status);
}

// Dispatches on the alternative that expected holds; a network outcome is matched as a substring
// and must also be a single line. A failed ASSERT returns from this helper only, so the remaining
// cases in a caller's loop still run.
void expect_outcome(const std::string& name, const Result<ResolvedChannel, ServiceError>& got,
                    const Expected& expected) {
  if (auto* ok = std::get_if<ResolvedChannel>(&expected)) {
    ASSERT_TRUE(got.ok()) << name << ": " << describe(got);
    EXPECT_EQ(got.value(), *ok) << name;
  } else if (auto* rejected = std::get_if<Rejection>(&expected)) {
    ASSERT_FALSE(got.ok()) << name << ": " << describe(got);
    EXPECT_EQ(got.error(), ServiceError{*rejected}) << name << ": " << describe(got);
  } else {
    ASSERT_FALSE(got.ok()) << name << ": " << describe(got);
    auto* network = std::get_if<NetworkFailure>(&got.error().value);
    ASSERT_NE(network, nullptr) << name << ": " << describe(got);
    EXPECT_NE(network->text.find(std::get<std::string>(expected)), std::string::npos)
        << name << ": " << network->text;
    EXPECT_EQ(network->text.find('\n'), std::string::npos) << name << ": not one line";
  }
}

TEST(ServiceAnswers, DecodeAsTheStatusAndBodySay) {
  const std::string decoding = "error decoding response body";
  // These two replies are cut off mid-body, as their case names say: the cut 200 fails as a
  // network error naming the URL, while the cut 404 still gives a Rejection with code "UNKNOWN".
  test::Reply cut_ok = json_reply(200, R"({"channel_id":")" + ID + R"("})");
  cut_ok.close_after = 5;
  test::Reply cut_error = json_reply(404, R"({"error":"NOT_FOUND","detail":"gone"})");
  cut_error.close_after = 5;
  // The rules these cases pin down: a 2xx must decode to one object with a string channel_id, with
  // nothing after it and no byte-order mark, and extra members are ignored. Any other status, 300
  // included, becomes a Rejection that keeps the status, uses "UNKNOWN" when error is not a
  // string, keeps error exactly as sent (even "" or " teapot "), and has a detail only when it is
  // a string.
  const std::vector<AnswerCase> cases = {
      {"200 with an extra member", json_reply(200, R"({"channel_id":")" + ID + R"(","x":[1]})"),
       ResolvedChannel{ID}},
      {"200 with an empty channel_id", json_reply(200, R"({"channel_id":""})"),
       ResolvedChannel{""}},
      {"200 with an unchecked value", json_reply(200, R"({"channel_id":"not an id \u00e9"})"),
       ResolvedChannel{"not an id \xC3\xA9"}},
      {"200 surrounded by white space",
       json_reply(200, " \r\n\t{\"channel_id\" : \"" + ID + "\"}\n\t \r\n"), ResolvedChannel{ID}},
      {"201 counts as success", json_reply(201, R"({"channel_id":")" + ID + R"("})"),
       ResolvedChannel{ID}},
      {"200 with an empty body", json_reply(200, ""), decoding},
      {"200 with a null channel_id", json_reply(200, R"({"channel_id":null})"), decoding},
      {"200 with a numeric channel_id", json_reply(200, R"({"channel_id":7})"), decoding},
      {"200 without channel_id", json_reply(200, R"({"id":"x"})"), decoding},
      {"200 with text after the object", json_reply(200, R"({"channel_id":")" + ID + R"("} x)"),
       decoding},
      {"200 with two objects", json_reply(200, R"({"channel_id":"a"}{"channel_id":"b"})"),
       decoding},
      {"200 with a byte-order mark", json_reply(200, "\xEF\xBB\xBF{\"channel_id\":\"" + ID + "\"}"),
       decoding},
      {"200 with an array", json_reply(200, R"([{"channel_id":"x"}])"), decoding},
      {"200 with HTML", test::Reply::text(200, "<html>ok</html>"), decoding},
      {"204 without a body", json_reply(204, ""), decoding},
      {"200 cut mid-body", cut_ok, std::string{"for url (" + RESOLVE_URL + ")"}},
      {"404 with code and detail",
       json_reply(404, R"({"error":"NOT_FOUND","detail":"No channel matches this input."})"),
       Rejection{"NOT_FOUND", "No channel matches this input.", 404}},
      {"500 with an HTML page", test::Reply::text(500, "<html><h1>Internal error</h1></html>"),
       Rejection{"UNKNOWN", std::nullopt, 500}},
      {"429 with detail only", json_reply(429, R"({"detail":"slow down"})"),
       Rejection{"UNKNOWN", "slow down", 429}},
      {"400 with an object detail", json_reply(400, R"({"error":"BAD_URL","detail":{"a":1}})"),
       Rejection{"UNKNOWN", std::nullopt, 400}},
      {"400 with a numeric error", json_reply(400, R"({"error":5})"),
       Rejection{"UNKNOWN", std::nullopt, 400}},
      {"503 with an empty error", json_reply(503, R"({"error":""})"),
       Rejection{"", std::nullopt, 503}},
      {"422 with nulls and other members",
       json_reply(422, R"({"error":null,"detail":null,"more":{}})"),
       Rejection{"UNKNOWN", std::nullopt, 422}},
      {"418 with a code kept as sent", json_reply(418, R"({"error":" teapot ","detail":"d"})"),
       Rejection{" teapot ", "d", 418}},
      {"409 with an array", json_reply(409, R"([{"error":"X"}])"),
       Rejection{"UNKNOWN", std::nullopt, 409}},
      {"400 with text after the object", json_reply(400, R"({"error":"X"} !)"),
       Rejection{"UNKNOWN", std::nullopt, 400}},
      {"502 with an empty body", json_reply(502, ""), Rejection{"UNKNOWN", std::nullopt, 502}},
      {"300 not followed", json_reply(300, R"({"error":"MULTIPLE"})"),
       Rejection{"MULTIPLE", std::nullopt, 300}},
      {"404 cut mid-body", cut_error, Rejection{"UNKNOWN", std::nullopt, 404}},
  };
  // One server and one guard serve every case; before each call on() scripts the reply for the
  // resolve path.
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  for (const auto& c : cases) {
    server.on(RESOLVE_PATH, c.reply);
    expect_outcome(c.name, resolve_remote("@velqor"), c.expected);
  }
}

// The same answers seen through commands::resolve: the message carries only status and code, never
// the detail, e.g. a 429 with detail "slow down" becomes "server rejected request (429): UNKNOWN".
TEST(ServiceAnswers, TheResolveCommandTurnsThemIntoCommandErrors) {
  struct Case {
    test::Reply reply;
    std::string json;  // what the page receives
    bool resolved;
  };
  // On success the page JSON drops the unknown member "v" and adds channel_name and channel_handle
  // as null.
  const std::vector<Case> cases = {
      {json_reply(200, R"({"channel_id":")" + ID + R"(","v":2})"),
       R"({"channel_id":")" + ID + R"(","channel_name":null,"channel_handle":null})", true},
      {json_reply(429, R"({"detail":"slow down"})"),
       R"({"code":"UNKNOWN","message":"server rejected request (429): UNKNOWN"})", false},
      {json_reply(404, R"({"error":"NOT_FOUND","detail":"No channel matches this input."})"),
       R"({"code":"NOT_FOUND","message":"server rejected request (404): NOT_FOUND"})", false},
      {json_reply(503, R"({"error":""})"),
       R"({"code":"","message":"server rejected request (503): "})", false},
  };
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  for (const auto& c : cases) {
    server.on(RESOLVE_PATH, c.reply);
    auto got = commands::resolve("@velqor");
    ASSERT_EQ(got.ok(), c.resolved) << c.json;
    EXPECT_EQ(got.ok() ? commands::to_json_text(got.value()) : commands::to_json_value(got.error()),
              c.json);
  }
  // A 200 that does not decode reaches the page as NETWORK.
  server.on(RESOLVE_PATH, json_reply(204, ""));
  auto got = commands::resolve("@velqor");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().code, "NETWORK");
  EXPECT_TRUE(got.error().message.starts_with("network error: error decoding response body"))
      << got.error().message;
}

struct BodyCase {
  std::string input;
  std::string body;
};

TEST(ServiceRequest, IsOnePostWithOurThreeHeadersAndTheInputAsJson) {
  const std::vector<BodyCase> cases = {
      {"@velqor", R"({"url":"@velqor"})"},
      {"  https://www.youtube.com/@velqor  ", R"({"url":"  https://www.youtube.com/@velqor  "})"},
      {"", R"({"url":""})"},
      {"say \"hi\"", R"({"url":"say \"hi\""})"},
      {"back\\slash/", R"({"url":"back\\slash/"})"},
      {"line\nbreak\r\n\ttab\x01\x1f\x7f",
       "{\"url\":\"line\\nbreak\\r\\n\\ttab\\u0001\\u001f\x7f\"}"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xF0\x9F\x98\x80",
       "{\"url\":\"caf\xC3\xA9 \xE2\x9C\x93 \xE6\x97\xA5\xF0\x9F\x98\x80\"}"},
      // Invalid UTF-8 cannot be written as a JSON string: each bad byte becomes U+FFFD.
      {"a\xFF"
       "b\xC3",
       "{\"url\":\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\"}"},
  };
  test::HttpsServer server;
  server.on(RESOLVE_PATH, json_reply(200, R"({"channel_id":")" + ID + R"("})"));
  test::SeamGuard seam(server.port());
  for (const auto& c : cases) {
    ASSERT_TRUE(resolve_remote(c.input).ok()) << c.input;
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), cases.size());
  // One connection per call, with no reuse between calls.
  EXPECT_EQ(server.connection_count(), static_cast<int>(cases.size()));  // a new client per call
  // Every TLS handshake offered only http/1.1 through ALPN.
  for (const auto& offer : server.alpn_offers()) {
    EXPECT_EQ(offer, std::vector<std::string>{"http/1.1"});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& r = requests[i];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, RESOLVE_PATH);
    EXPECT_EQ(r.version, "HTTP/1.1");
    EXPECT_EQ(r.body, cases[i].body) << "input #" << i;
    // Names are lower-cased into a multiset, so the check ignores case and a repeated header would
    // show up as an extra entry.
    std::multiset<std::string> names;
    for (const auto& [name, value] : r.headers) {
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      names.insert(lower);
    }
    // Exactly these five headers and no others.
    EXPECT_EQ(names, (std::multiset<std::string>{"host", "content-length", "content-type", "accept",
                                                 "user-agent"}));
    EXPECT_EQ(r.header("Host"), "api.velqor.app");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("User-Agent"), "Velqor/" VELQOR_VERSION_STRING);
    EXPECT_EQ(r.header("Content-Length"), std::to_string(cases[i].body.size()));
  }

  // What one call costs on the wire: one connection, and this request.
  const auto& first = requests.front();
  // Request line, then each header as name, ": ", value and CRLF (the two 2s), then the blank
  // line's 2 bytes and the body. For "@velqor" the line "POST /api/v1/resolve HTTP/1.1\r\n" is 31
  // bytes and the body 17.
  std::size_t request_bytes =
      ("POST " + first.target + " HTTP/1.1\r\n").size() + 2 + first.body.size();
  for (const auto& [name, value] : first.headers)
    request_bytes += name.size() + 2 + value.size() + 2;
  // Printed for information only; no assertion rests on this number.
  std::cout << "[ cost     ] one call: 1 connection, 1 TLS handshake, request " << request_bytes
            << " bytes (HTTP, before TLS)\n";
}

// The path is appended to the base as text with no normalisation: "resolve" with no slash becomes
// "/api/v1resolve", and doubled slashes and a query are kept.
TEST(ServiceRequest, PathIsPlainlyAppendedToTheBase) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  for (const std::string path : {"/x//y?q=1", "resolve", "/resolve/"}) {
    auto got = post_json<ResolvedChannel>(path, ResolveRequest{"a"});
    EXPECT_FALSE(got.ok());  // unscripted paths answer 404
  }
  std::vector<std::string> targets;
  for (const auto& r : server.requests()) targets.push_back(r.target);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/api/v1/x//y?q=1", "/api/v1resolve", "/api/v1/resolve/"}));
}

// Redirects alternate between 307 and 308, the two codes that keep method and body, so the final
// request must still be the original POST.
TEST(ServiceRedirects, TenAreFollowedAndElevenFail) {
  for (int hops : {10, 11}) {
    test::HttpsServer server;
    test::SeamGuard seam(server.port());
    std::string previous = RESOLVE_PATH;
    // Links previous to hop i; after the loop previous names the last hop, which answers 200.
    for (int i = 1; i <= hops; ++i) {
      const std::string next = "/api/v1/hop" + std::to_string(i);
      server.on(previous,
                test::Reply::redirect(i % 2 ? 307 : 308, "https://api.velqor.app" + next));
      previous = next;
    }
    server.on(previous, json_reply(200, R"({"channel_id":")" + ID + R"("})"));
    auto got = resolve_remote("@velqor");
    // Ten redirects mean eleven requests; with eleven hops the server also sees eleven requests,
    // because the client stops at the eleventh redirect.
    if (hops == 10) {
      ASSERT_TRUE(got.ok()) << describe(got);
      EXPECT_EQ(got.value().channel_id, ID);
      const auto requests = server.requests();
      ASSERT_EQ(requests.size(), 11u);
      EXPECT_EQ(requests.back().method, "POST");
      EXPECT_EQ(requests.back().body, R"({"url":"@velqor"})");
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_TRUE(std::holds_alternative<NetworkFailure>(got.error().value)) << describe(got);
      EXPECT_EQ(server.requests().size(), 11u);  // the eleventh redirect is not followed
    }
  }
}

// A loopback port with nothing listening on it.
int closed_port() {
  // Binds to port 0 so the kernel picks a free loopback port, reads it back, then closes the
  // socket so that nothing listens on it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no loopback socket";
  }
  ::close(fd);
  // sin_port is in network byte order.
  return ntohs(address.sin_port);
}

// Each case fails before a request is sent (the server records none); the text ends with the URL
// in parentheses, and commands map it to "NETWORK".
TEST(ServiceFailures, NoAnswerIsANetworkErrorNamingTheAddress) {
  struct Case {
    std::string name;
    std::unique_ptr<test::HttpsServer> server;  // null: nothing listens
    std::string ca_file;                        // empty: the built-in roots
  };
  const auto& certs = test::test_certs();
  std::vector<Case> cases;
  cases.push_back({"closed port", nullptr, certs.ca_file});
  cases.push_back(
      {"certificate from an authority nobody trusts",
       std::make_unique<test::HttpsServer>(test::ServerOptions{certs.other_cert, certs.other_key}),
       certs.ca_file});
  cases.push_back(
      {"certificate for another host",
       std::make_unique<test::HttpsServer>(test::ServerOptions{certs.wrong_cert, certs.wrong_key}),
       certs.ca_file});
  // An empty ca_file leaves the client with the built-in roots, which, as the case name says, do
  // not hold the test authority, so even a default server is refused.
  cases.push_back({"test authority is not among the built-in roots",
                   std::make_unique<test::HttpsServer>(), ""});
  for (auto& c : cases) {
    if (c.server) c.server->on(RESOLVE_PATH, json_reply(200, R"({"channel_id":")" + ID + R"("})"));
    // Without a server the case gets a port that was just freed and has no listener.
    test::SeamGuard seam(c.server ? c.server->port() : closed_port(), 0, c.ca_file);
    auto got = resolve_remote("@velqor");
    expect_outcome(c.name, got, std::string{"for url (" + RESOLVE_URL + ")"});
    // Checked only when there is a network failure; expect_outcome has already reported every
    // other outcome.
    if (const auto* failure =
            got.ok() ? nullptr : std::get_if<NetworkFailure>(&got.error().value)) {
      EXPECT_TRUE(failure->text.ends_with("(" + RESOLVE_URL + ")")) << failure->text;
      EXPECT_EQ(commands::to_command_error(got.error()).code, "NETWORK");
    }
    if (c.server) {
      EXPECT_TRUE(c.server->requests().empty()) << c.name;
    }
  }
}

// The service answers with a few hundred bytes: an answer past 1 MiB is not read to its end,
// whether its length is declared or it arrives chunked, and fails as a network error.
TEST(ServiceFailures, AnAnswerLargerThan1MiBIsANetworkError) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::string limit_text = "body larger than 1 MiB for url (" + RESOLVE_URL + ")";
  // The body is one byte past MAX_ANSWER_BYTES, the smallest size that must fail; 0 and 64 KiB
  // chunk sizes cover the two ways of delivery, and the text must match exactly.
  for (const size_t chunk : {size_t{0}, size_t{64 * 1024}}) {
    test::Reply reply = json_reply(200, "");
    reply.generated_size = MAX_ANSWER_BYTES + 1;
    reply.chunk_size = chunk;
    server.on(RESOLVE_PATH, reply);
    auto got = resolve_remote("@velqor");
    ASSERT_FALSE(got.ok()) << chunk;
    const auto* failure = std::get_if<NetworkFailure>(&got.error().value);
    ASSERT_NE(failure, nullptr) << chunk;
    EXPECT_EQ(failure->text, limit_text) << chunk;
  }
}

TEST(ServiceFailures, AServiceThatNeverAnswersTimesOutAsNetwork) {
  test::HttpsServer server;
  test::Reply never = json_reply(200, R"({"channel_id":")" + ID + R"("})");
  never.delay_before_head = 60s;  // cut short when the server stops
  server.on(RESOLVE_PATH, never);
  test::SeamGuard seam(server.port());
  // The shipped limit is TOTAL_TIMEOUT_MS (30 s, checked in ServiceClientSettings); a short one
  // here shows that its expiry is a Network failure.
  ServiceClient client = build_service_client();
  // Changes only this local copy; the shipped value is checked in ServiceClientSettings.
  client.settings.total_timeout_ms = 300;
  const auto start = std::chrono::steady_clock::now();
  auto got = post_json<ResolvedChannel>(client, "/resolve", ResolveRequest{"@velqor"});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  expect_outcome("time-out", got, std::string{"for url (" + RESOLVE_URL + ")"});
  // The upper bound shows the client did not wait for the 60 s delay; 250 ms leaves slack under
  // the 300 ms limit.
  EXPECT_LT(elapsed, 10s);
  EXPECT_GE(elapsed, 250ms);
}

TEST(ServiceConcurrency, TwoCallsOpenTheirOwnConnectionsAndAnswerIndependently) {
  test::HttpsServer server;
  // The reply depends on the request body: "@slow" waits 600 ms and resolves, any other input
  // waits 200 ms and gets a 404.
  server.on(RESOLVE_PATH, test::HttpsServer::Handler([](const test::RecordedRequest& r) {
              const auto input = nlohmann::json::parse(r.body).at("url").get<std::string>();
              test::Reply reply = json_reply(input == "@slow" ? 200 : 404,
                                             input == "@slow" ? R"({"channel_id":")" + ID + R"("})"
                                                              : R"({"error":"NOT_FOUND"})");
              reply.delay_before_head = input == "@slow" ? 600ms : 200ms;
              return reply;
            }));
  test::SeamGuard seam(server.port());
  // Starting as an error means a thread that never assigns its result shows up as "not run".
  Result<ResolvedChannel, ServiceError> slow = Err(ServiceError{NetworkFailure{"not run"}});
  Result<ResolvedChannel, ServiceError> fast = Err(ServiceError{NetworkFailure{"not run"}});
  // The fast call answers while the slow one is still waiting, so two connections and a peak of
  // two concurrent requests show that the calls ran side by side, not queued behind each other.
  std::thread a([&] { slow = resolve_remote("@slow"); });
  std::thread b([&] { fast = resolve_remote("@fast"); });
  a.join();
  b.join();
  expect_outcome("slow", slow, ResolvedChannel{ID});
  expect_outcome("fast", fast, Rejection{"NOT_FOUND", std::nullopt, 404});
  EXPECT_EQ(server.connection_count(), 2);
  EXPECT_EQ(server.max_concurrent_requests(), 2);
}

}  // namespace
}  // namespace velqor::api
