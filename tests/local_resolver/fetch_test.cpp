// The page client against a loopback HTTPS server: what is sent on every hop, redirects, status
// texts, time-outs, broken bodies, certificates and refused schemes.
#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http/http.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_listener.hpp"
#include "test_support/seam.hpp"

namespace {

using namespace std::chrono_literals;
using velqor::local_resolver::CancelFlag;
using velqor::local_resolver::channel_id_from_page;
using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::ErrorKind;
using velqor::local_resolver::fetch_page_text;
using velqor::local_resolver::ResolveError;
using velqor::test::HttpsServer;
using velqor::test::PlainListener;
using velqor::test::RecordedRequest;
using velqor::test::Reply;
using velqor::test::SeamGuard;

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
constexpr const char* ID = "UCw49uOTAJjGUdoAeUcp7tOg";
// Every coding Debian's libcurl decodes, as it offers them.
constexpr const char* ACCEPT_ENCODING = "deflate, gzip, br, zstd";
const std::string PAGE =
    std::string("<link rel=canonical href=\"https://www.youtube.com/channel/") + ID + "\">";

class FetchTest : public ::testing::Test {
 protected:
  HttpsServer m_server;
  PlainListener m_plain;
  SeamGuard m_seam{m_server.port(), m_plain.port()};
};

TEST_F(FetchTest, PageAnsweredAtOnce) {
  m_server.on("/@name", Reply::text(200, PAGE));
  auto text = fetch_page_text("https://www.youtube.com/@name");
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(*text, PAGE);
  auto id = channel_id_from_page("https://www.youtube.com/@name");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, ID);
}

// Bare domain to www: every hop carries the User-Agent, only the default Accept, the codings
// libcurl decodes and the fixed consent cookie; the second carries the first URL as Referer; a
// cookie set on the first hop is never sent back.
TEST_F(FetchTest, RedirectIsFollowedWithBrowserHeadersAndOnlyTheConsentCookie) {
  m_server.on("/@name", [](const RecordedRequest& request) {
    if (request.header("Host") == "youtube.com") {
      Reply reply = Reply::redirect(301, "https://www.youtube.com/@name");
      reply.headers.emplace_back("Set-Cookie", "VISITOR=abc; Path=/; Domain=.youtube.com");
      return reply;
    }
    return Reply::text(200, PAGE);
  });
  auto id = channel_id_from_page("https://youtube.com/@name");
  ASSERT_TRUE(id.ok()) << id.error().text;
  EXPECT_EQ(*id, ID);

  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Host"), "youtube.com");
  EXPECT_EQ(requests[1].header("Host"), "www.youtube.com");
  EXPECT_EQ(requests[0].header("Referer"), std::nullopt);
  EXPECT_EQ(requests[1].header("Referer"), "https://youtube.com/@name");
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("User-Agent"), USER_AGENT);
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Accept-Encoding"), ACCEPT_ENCODING);
    EXPECT_EQ(request.header("Accept-Language"), std::nullopt);
    EXPECT_EQ(request.header("Cookie"), "SOCS=CAI");
    EXPECT_TRUE(request.body.empty());
    // Host, User-Agent, Accept, Accept-Encoding, Cookie and (on the redirected hop) Referer:
    // nothing else.
    EXPECT_EQ(request.headers.size(), request.header("Referer") ? 6u : 5u);
  }
  for (const auto& offer : m_server.alpn_offers()) {
    EXPECT_EQ(offer, std::vector<std::string>{"http/1.1"});
  }
  EXPECT_EQ(std::string(USER_AGENT).size(), 117u);
}

TEST_F(FetchTest, RedirectLoopFailsAfterTenHops) {
  m_server.on("/loop", Reply::redirect(302, "/loop"));
  const std::string url = "https://www.youtube.com/loop";
  auto text = fetch_page_text(url);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind, ErrorKind::Network);
  EXPECT_EQ(text.error().text, "Maximum (10) redirects followed for url (" + url + ")");
  EXPECT_EQ(m_server.requests().size(), 11u);  // the first request and ten redirects
}

// A final status outside 200-299 names the URL as received, never the one redirected to. Only
// 404 and 410 say the page does not exist; every other status is a network failure.
TEST_F(FetchTest, StatusFailuresCarryTheReasonPhrase) {
  struct Case {
    Reply reply;
    ErrorKind kind;
    std::string suffix;
  };
  const std::vector<Case> cases = {
      {Reply::text(404, "gone"), ErrorKind::NotFound, " returned HTTP 404 Not Found"},
      {Reply::text(410, ""), ErrorKind::NotFound, " returned HTTP 410 Gone"},
      {Reply::text(429, "slow down"), ErrorKind::Network, " returned HTTP 429 Too Many Requests"},
      // No Location.
      {Reply::text(301, ""), ErrorKind::Network, " returned HTTP 301 Moved Permanently"},
      {Reply::text(500, ""), ErrorKind::Network, " returned HTTP 500 Internal Server Error"},
      {Reply::text(599, ""), ErrorKind::Network, " returned HTTP 599 <unknown status code>"},
  };
  m_server.on("/start", Reply::redirect(302, "/final"));
  for (const Case& c : cases) {
    m_server.on("/final", c.reply);
    for (const std::string url : {"https://www.youtube.com/final", "https://youtube.com/start"}) {
      auto id = channel_id_from_page(url);
      ASSERT_FALSE(id.ok());
      EXPECT_EQ(id.error(), (ResolveError{c.kind, url + c.suffix}));
    }
  }
}

// The body of a failed status is never waited for.
TEST_F(FetchTest, FailedStatusBodyIsNotRead) {
  Reply reply = Reply::text(404, std::string(1000, 'x'));
  reply.delay_before_body = 5s;
  m_server.on("/missing", reply);
  const auto started = std::chrono::steady_clock::now();
  auto text = fetch_page_text("https://www.youtube.com/missing");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().text, "https://www.youtube.com/missing returned HTTP 404 Not Found");
  EXPECT_EQ(text.error().display_text(),
            "not found: https://www.youtube.com/missing returned HTTP 404 Not Found");
}

TEST_F(FetchTest, EmptyPageIsAParseErrorNamingTheUrlAsReceived) {
  m_server.on("/@name", Reply::redirect(301, "https://www.youtube.com/@other"));
  m_server.on("/@other", Reply::text(200, ""));
  const std::string url = "https://m.youtube.com/@name";
  auto id = channel_id_from_page(url);
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error(), (ResolveError{ErrorKind::Parse,
                                      "no canonical channel link or channelId JSON in " + url}));
  EXPECT_EQ(id.error().display_text(),
            "parse: no canonical channel link or channelId JSON in " + url);
}

// Markup whose tree could not be built in bounded time, with no answer the scan can prove, is a
// Parse error of its own.
TEST_F(FetchTest, UnprovableDeepMarkupIsAParseErrorOfItsOwn) {
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<table><tr><td><div>";
  m_server.on("/@deep", Reply::text(200, deep + PAGE));
  const std::string url = "https://www.youtube.com/@deep";
  auto id = channel_id_from_page(url);
  ASSERT_FALSE(id.ok()) << *id;
  EXPECT_EQ(id.error(),
            (ResolveError{ErrorKind::Parse,
                          "markup nested too deeply to read the channel link of " + url}));
}

TEST_F(FetchTest, InvalidUtf8IsHandedOnAsReceivedAndNeverMatches) {
  const std::string body = std::string("\"channelId\":\"UC\xff") + std::string(21, 'a') +
                           "\" \xc3\x28 \"channelId\":\"UCVYamHliCI9rw1tHR1xbkfw\"";
  m_server.on("/watch", Reply::text(200, body));
  auto text = fetch_page_text("https://www.youtube.com/watch?v=GJLlxj_dtq8");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, body);
  auto id = channel_id_from_page("https://www.youtube.com/watch?v=GJLlxj_dtq8");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, "UCVYamHliCI9rw1tHR1xbkfw");
  EXPECT_EQ(m_server.requests().front().target, "/watch?v=GJLlxj_dtq8");
}

TEST_F(FetchTest, ConnectionClosedMidBodyIsANetworkError) {
  Reply reply = Reply::text(200, PAGE + std::string(50000, ' '));
  reply.close_after = 100;
  m_server.on("/@name", reply);
  const std::string url = "https://www.youtube.com/@name";
  auto id = channel_id_from_page(url);
  ASSERT_FALSE(id.ok());
  EXPECT_EQ(id.error().kind, ErrorKind::Network);
  EXPECT_TRUE(id.error().text.ends_with(" for url (" + url + ")")) << id.error().text;
}

// The head arrives at once, the body only after the 10-second limit of the whole exchange.
TEST_F(FetchTest, SlowBodyTimesOutAfterTenSecondsInTotal) {
  Reply reply = Reply::text(200, PAGE);
  reply.delay_before_body = 12s;
  m_server.on("/@slow", reply);
  const auto started = std::chrono::steady_clock::now();
  auto text = fetch_page_text("https://www.youtube.com/@slow");
  const auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().kind, ErrorKind::Network);
  EXPECT_NE(text.error().text.find("imed out"), std::string::npos) << text.error().text;
  EXPECT_GE(elapsed, 9900ms);
  EXPECT_LT(elapsed, 11500ms);
}

// A cancel abandons the fetch wherever it waits; a flag that stays clear changes nothing.
TEST_F(FetchTest, CancelAbandonsTheFetchInFlight) {
  struct Case {
    std::string name;
    Reply reply;
    std::chrono::milliseconds cancel_after;  // negative: set before the fetch, 1 h: never
    bool connects;
  };
  Reply no_head = Reply::text(200, PAGE);
  no_head.delay_before_head = 30s;
  Reply slow_body = Reply::text(200, PAGE + std::string(2000, ' '));
  slow_body.chunk_size = 10;
  slow_body.chunk_interval = 200ms;
  const std::vector<Case> cases = {
      {"waiting for the head", no_head, 300ms, true},
      {"in the middle of a slow body", slow_body, 600ms, true},
      {"set before the fetch", Reply::text(200, PAGE), -1ms, false},
      {"never set", Reply::text(200, PAGE), std::chrono::hours(1), true},
  };
  for (const auto& c : cases) {
    HttpsServer server;
    SeamGuard seam(server.port());
    server.on("/@name", c.reply);
    CancelFlag cancel{c.cancel_after < 0ms};
    std::thread canceller;
    if (c.cancel_after > 0ms && c.cancel_after < 1h) {
      canceller = std::thread([&] {
        std::this_thread::sleep_for(c.cancel_after);
        cancel = true;
      });
    }
    const auto started = std::chrono::steady_clock::now();
    auto id = channel_id_from_page("https://www.youtube.com/@name", {}, {.cancel = &cancel});
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (canceller.joinable()) canceller.join();
    if (c.cancel_after == std::chrono::hours(1)) {
      ASSERT_TRUE(id.ok()) << c.name << ": " << id.error().text;
      EXPECT_EQ(*id, ID);
    } else {
      ASSERT_FALSE(id.ok()) << c.name;
      EXPECT_EQ(id.error(), (ResolveError{ErrorKind::Cancelled, ""})) << c.name;
      EXPECT_EQ(id.error().display_text(), "cancelled");
      // Far below what the server would take: the wait was cut short, not sat out.
      EXPECT_LT(elapsed, c.cancel_after + 3s) << c.name;
    }
    EXPECT_EQ(server.connection_count(), c.connects ? 1 : 0) << c.name;
  }
}

// URLs the client refuses make no connection at all, also when a redirect leads there.
TEST_F(FetchTest, NonHttpsIsRefusedBeforeConnecting) {
  m_server.on("/to-http", Reply::redirect(302, "http://www.youtube.com/watch?v=GJLlxj_dtq8"));
  for (const std::string url : {"http://www.youtube.com/watch?v=GJLlxj_dtq8",
                                "http://youtu.be/GJLlxj_dtq8", "ftp://www.youtube.com/x"}) {
    auto id = channel_id_from_page(url);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().kind, ErrorKind::Network);
    EXPECT_TRUE(id.error().text.ends_with(" for url (" + url + ")")) << id.error().text;
  }
  auto redirected = fetch_page_text("https://www.youtube.com/to-http");
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.error().kind, ErrorKind::Network);
  EXPECT_EQ(m_plain.connection_count(), 0);
  EXPECT_EQ(m_server.connection_count(), 1);  // only the https request that redirected
}

// EU visitors without the consent cookie are sent to the consent page. With the cookie the site
// answers the page itself; when it sends the consent page all the same, that is the failure,
// named as such, even if the consent page held an ID.
TEST_F(FetchTest, ConsentCookieAvoidsTheConsentPageAndTheConsentPageIsNamed) {
  const auto consent_unless_cookie = [](const RecordedRequest& request) {
    if (request.header("Cookie") == "SOCS=CAI") return Reply::text(200, PAGE);
    return Reply::redirect(302,
                           "https://consent.youtube.com/m?continue=https%3A%2F%2Fwww.youtube."
                           "com%2F%40name&gl=DE&hl=de");
  };
  m_server.on("/@name", consent_unless_cookie);
  m_server.on("/@walled", Reply::redirect(303, "https://consent.youtube.com/m?gl=DE"));
  m_server.on("/m", Reply::text(200,
                                "<form action=\"https://consent.youtube.com/save\">"
                                "\"channelId\":\"UCVYamHliCI9rw1tHR1xbkfw\"</form>"));

  auto id = channel_id_from_page("https://youtube.com/@name");
  ASSERT_TRUE(id.ok()) << id.error().text;
  EXPECT_EQ(*id, ID);

  const std::string walled = "https://m.youtube.com/@walled";
  auto refused = channel_id_from_page(walled);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            (ResolveError{ErrorKind::Parse,
                          "the site answered with its cookie-consent page for " + walled}));
  const auto requests = m_server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].header("Host"), "consent.youtube.com");
  for (const auto& request : requests) EXPECT_EQ(request.header("Cookie"), "SOCS=CAI");
}

// Redirects are followed among the site's own hosts only. Another host is refused before any
// connection to it: its listener sees nothing, and nothing (no Referer) reaches it.
TEST_F(FetchTest, RedirectAwayFromTheSiteIsRefusedBeforeConnecting) {
  PlainListener elsewhere;
  std::vector<std::string> entries = {
      "evil.example:443:127.0.0.1:" + std::to_string(elsewhere.port()),
      "www.youtube.com.evil.example:443:127.0.0.1:" + std::to_string(elsewhere.port()),
      "127.0.0.2:443:127.0.0.1:" + std::to_string(elsewhere.port())};
  for (auto& entry : velqor::test::connect_to_entries(m_server.port())) entries.push_back(entry);
  velqor::http::testing::set_overrides({entries, velqor::test::test_certs().ca_file});

  struct Case {
    std::string location;
    std::string host;
  };
  const std::vector<Case> cases = {
      {"https://evil.example/@name", "evil.example"},
      {"https://EVIL.example:443/x", "evil.example"},
      {"//www.youtube.com.evil.example/@name", "www.youtube.com.evil.example"},
      {"https://127.0.0.2/", "127.0.0.2"},
      {"http://evil.example/", "evil.example"},
  };
  for (const Case& c : cases) {
    m_server.on("/@away", Reply::redirect(302, c.location));
    m_server.on("/@hop", Reply::redirect(301, "https://m.youtube.com/@away"));
    const std::string url = "https://www.youtube.com/@hop";
    auto id = channel_id_from_page(url);
    ASSERT_FALSE(id.ok()) << c.location;
    EXPECT_EQ(id.error(),
              (ResolveError{ErrorKind::Network, "redirected away from the site to " + c.host}))
        << c.location;
  }
  EXPECT_EQ(elsewhere.connection_count(), 0);
  EXPECT_EQ(m_plain.connection_count(), 0);
}

// A page body is read to 32 MiB at most, whether its length is declared or it streams chunked.
TEST_F(FetchTest, PageBodyIsCappedAt32MiB) {
  constexpr size_t MIB = 1024 * 1024;
  struct Case {
    std::string path;
    size_t size;
    size_t chunk;  // 0: length declared
    bool too_large;
  };
  const std::vector<Case> cases = {
      {"/@chunked", 32 * MIB + 1, MIB, true},
      {"/@declared", 40 * MIB, 0, true},
      {"/@exact", 32 * MIB, MIB, false},
  };
  for (const Case& c : cases) {
    Reply reply;
    reply.generated_size = c.size;
    reply.chunk_size = c.chunk;
    m_server.on(c.path, reply);
    const std::string url = "https://www.youtube.com" + c.path;
    auto text = fetch_page_text(url);
    if (c.too_large) {
      ASSERT_FALSE(text.ok()) << c.path;
      EXPECT_EQ(text.error(), (ResolveError{ErrorKind::Network, "page larger than 32 MiB: " + url}))
          << text.error().text;
    } else {
      ASSERT_TRUE(text.ok()) << text.error().text;
      EXPECT_EQ(text->size(), c.size);
    }
  }
}

std::string compressed_fixture(const std::string& name) {
  return velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/compressed/" + name);
}

// Pages are asked for compressed and read decoded; the page limit holds for the decoded text, so
// a small compressed body cannot expand past it; a body that does not decode is a network failure
// in libcurl's own words.
TEST_F(FetchTest, CompressedPagesAreDecoded) {
  const std::string decoded = compressed_fixture("page.html");
  ASSERT_FALSE(decoded.empty()) << "missing tests/data/compressed";
  struct Case {
    std::string file;
    std::string encoding;
    std::string error;  // empty: the page decodes to page.html
  };
  const std::vector<Case> cases = {
      {"page.html.gz", "gzip", ""},
      {"page.html.br", "br", ""},
      {"bomb-33MiB.br", "br", "page larger than 32 MiB: "},
      {"corrupt.gz", "gzip", "Error while processing content unencoding: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reply reply = Reply::text(200, compressed_fixture(c.file));
    ASSERT_FALSE(reply.body.empty());
    reply.headers.emplace_back("Content-Encoding", c.encoding);
    m_server.on("/@" + c.file, reply);
    const std::string url = "https://www.youtube.com/@" + c.file;
    auto text = fetch_page_text(url);
    EXPECT_EQ(m_server.requests().back().header("Accept-Encoding"), ACCEPT_ENCODING);
    if (c.error.empty()) {
      ASSERT_TRUE(text.ok()) << text.error().text;
      EXPECT_EQ(*text, decoded);
      continue;
    }
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().kind, ErrorKind::Network);
    EXPECT_TRUE(text.error().text.starts_with(c.error)) << text.error().text;
    if (c.error.starts_with("page larger")) {
      EXPECT_EQ(text.error().text, c.error + url);
    }
  }
  auto id = channel_id_from_page("https://www.youtube.com/@page.html.br");
  ASSERT_TRUE(id.ok()) << id.error().text;
  EXPECT_EQ(*id, ID);
}

TEST(FetchCertificates, WrongHostOrUnknownAuthorityFails) {
  const auto& certs = velqor::test::test_certs();
  struct Case {
    std::string cert, key;
  };
  for (const Case& c :
       {Case{certs.wrong_cert, certs.wrong_key}, Case{certs.other_cert, certs.other_key}}) {
    HttpsServer server({c.cert, c.key});
    server.on("/@name", Reply::text(200, PAGE));
    SeamGuard seam(server.port());
    const std::string url = "https://www.youtube.com/@name";
    auto id = channel_id_from_page(url);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().kind, ErrorKind::Network);
    EXPECT_TRUE(id.error().text.ends_with(" for url (" + url + ")")) << id.error().text;
    EXPECT_TRUE(server.requests().empty());
  }
}

// The page text: each maximal subpart of an ill-formed sequence becomes one U+FFFD (the table of
// Unicode 15, section 3.9, and the WHATWG UTF-8 decoder).
TEST(DecodeUtf8Lossy, MaximalSubpartsBecomeOneReplacementEach) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes, text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xC0\xAF", R + R},                  // C0 never starts a sequence
      {"\xE0\x80\xAF", R + R + R},          // overlong: 80 is outside E0's A0..BF
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xF1\x80\x80", R},                  // truncated at the end: one subpart
      {"\xE1\x80"
       "A",
       R + "A"},  // truncated before ASCII
      {"\xF1\x80\x80\xE1\x80\xC2", R + R + R},
      {"\x80\xBF", R + R},  // stray continuation bytes
      {"\xF5\xFF\xFE", R + R + R},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
}

// Against ICU's own UTF-8 conversion, which substitutes maximal subparts the same way, on random
// byte strings biased towards lead and continuation bytes.
TEST(DecodeUtf8Lossy, AgreesWithIcuOnRandomBytes) {
  std::mt19937 random(20240601);
  const std::vector<unsigned char> interesting = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                                  0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED,
                                                  0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      bytes += static_cast<char>(random() % 2 ? interesting[random() % interesting.size()]
                                              : random() % 256);
    }
    std::string expected;
    icu::UnicodeString::fromUTF8(bytes).toUTF8String(expected);
    ASSERT_EQ(decode_utf8_lossy(bytes), expected) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
