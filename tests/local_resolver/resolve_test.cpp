// resolve_channel_id against a loopback site: the request each kind of input makes (the path the
// server saw, the host it was sent to) and the URL its error texts name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_listener.hpp"
#include "test_support/seam.hpp"

namespace {

using velqor::local_resolver::ErrorKind;
using velqor::local_resolver::resolve_channel_id;
using velqor::local_resolver::ResolveError;
using velqor::test::HttpsServer;
using velqor::test::PlainListener;
using velqor::test::Reply;

constexpr const char* ID = "UCw49uOTAJjGUdoAeUcp7tOg";
const std::string PAGE =
    std::string("<link rel=canonical href=\"https://www.youtube.com/channel/") + ID + "\">";
const std::string VID = "dQw4w9WgXcQ";

// The site on one loopback server; one other host (evil.example) on a listener that must never
// see a connection.
class ResolveTest : public ::testing::Test {
 protected:
  ResolveTest() {
    std::vector<std::string> entries = {"evil.example:443:127.0.0.1:" +
                                        std::to_string(m_elsewhere.port())};
    for (auto& entry : velqor::test::connect_to_entries(m_server.port())) entries.push_back(entry);
    velqor::http::testing::set_overrides({entries, velqor::test::test_certs().ca_file});
  }
  ~ResolveTest() override { velqor::http::testing::clear_overrides(); }

  HttpsServer m_server;
  PlainListener m_elsewhere;
};

// A handle in any script reaches the site percent-encoded as UTF-8 with upper-case hex, however
// it was written; a refused one makes no request.
TEST_F(ResolveTest, HandlesInEveryScriptReachTheSitePercentEncoded) {
  struct Case {
    std::string input;
    std::string target;  // the request target the server saw; empty: refused, no request
  };
  const std::string JA = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
  const std::string JA_ENCODED = "%E6%97%A5%E6%9C%AC%E8%AA%9E";
  const std::vector<Case> cases = {
      {"@" + JA, "/@" + JA_ENCODED},
      {"https://www.youtube.com/@" + JA, "/@" + JA_ENCODED},
      {"https://m.youtube.com/@%e6%97%a5%e6%9c%ac%e8%aa%9e/", "/@" + JA_ENCODED},
      {"@\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "/@%ED%95%9C%EA%B5%AD%EC%96%B4"},  // 한국어
      {"@\xD9\x82\xD9\x86\xD8\xA7\xD8\xA9", "/@%D9%82%D9%86%D8%A7%D8%A9"},         // قناة
      {"@\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB-1", "/@%D0%9A%D0%B0%D0%BD%D0%B0%D0%BB-1"},
      {"@\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
       "/@%E0%A4%B9%E0%A4%BF%E0%A4%A8%E0%A5%8D%E0%A4%A6%E0%A5%80"},  // हिन्दी
      {"@l\xC2\xB7l.2024", "/@l%C2%B7l.2024"},
      {"@a\xE2\x80\x8D"
       "b",
       ""},  // zero-width joiner
      {"https://www.youtube.com/@%C3%28", ""},
      {"https://www.youtube.com/@a%20b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    m_server.on("/@" + JA, Reply::text(200, PAGE));
    const size_t before = m_server.requests().size();
    auto id = resolve_channel_id(c.input);
    const auto requests = m_server.requests();
    if (c.target.empty()) {
      ASSERT_FALSE(id.ok());
      EXPECT_EQ(id.error().kind, ErrorKind::BadInput);
      EXPECT_EQ(requests.size(), before);
      continue;
    }
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().target, c.target);
    EXPECT_EQ(requests.back().header("Host"), "www.youtube.com");
  }
  auto id = resolve_channel_id("@" + JA);
  ASSERT_TRUE(id.ok()) << id.error().text;
  EXPECT_EQ(*id, ID);
}

// What was classified is what is fetched: the parsed record's serialization, never the raw text.
// Error texts still name the input as the user gave it.
TEST_F(ResolveTest, VideoInputsFetchTheClassifiedUrl) {
  m_server.on("/watch", Reply::text(200, "{\"channelId\":\"UCVYamHliCI9rw1tHR1xbkfw\"}"));
  struct Case {
    std::string input;
    std::string target;
  };
  const std::vector<Case> cases = {
      {std::string("https://evil.example") + '\0' + "@www.youtube.com/watch?v=" + VID,
       "/watch?v=" + VID},
      {"https://www.youtube.com/watch?v=" + VID + "&feature=share it",
       "/watch?v=" + VID + "&feature=share%20it"},
      {"https://www.you\ttube.com/watch?v=" + VID, "/watch?v=" + VID},
      {"https:\\\\www.youtube.com\\watch?v=" + VID, "/watch?v=" + VID},
      {"https://user:secret@www.youtube.com/watch?v=" + VID + "#t=1", "/watch?v=" + VID},
      // Embed pages no longer name the owner: the video's watch page is fetched instead.
      {"https://www.youtube.com/embed/" + VID + "?start=3", "/watch?v=" + VID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto id = resolve_channel_id(c.input);
    ASSERT_TRUE(id.ok()) << id.error().text;
    EXPECT_EQ(*id, "UCVYamHliCI9rw1tHR1xbkfw");
    const auto request = m_server.requests().back();
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.header("Host"), "www.youtube.com");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
  }
  EXPECT_EQ(m_elsewhere.connection_count(), 0);

  m_server.on("/watch", Reply::text(200, "no id"));
  const std::string typed = "https://www.youtube.com/embed/" + VID + "#x";
  auto parse = resolve_channel_id(typed);
  ASSERT_FALSE(parse.ok());
  EXPECT_EQ(
      parse.error(),
      (ResolveError{ErrorKind::Parse, "no canonical channel link or channelId JSON in " + typed}));
  m_server.on("/watch", Reply::text(410, ""));
  auto gone = resolve_channel_id(typed);
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().display_text(), "not found: " + typed + " returned HTTP 410 Gone");
}

// A channel tab asks for the channel's own page, and a link pasted without a scheme (or typed
// with http) is fetched over https from the host it names.
TEST_F(ResolveTest, TabsAndLinksWithoutSchemeFetchTheClassifiedPage) {
  m_server.on("/@name", Reply::text(200, PAGE));
  m_server.on("/watch", Reply::text(200, "{\"channelId\":\"UCVYamHliCI9rw1tHR1xbkfw\"}"));
  struct Case {
    std::string input;
    std::string target;  // the request target the server saw
    std::string host;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"https://www.youtube.com/@name/videos", "/@name", "www.youtube.com", ID},
      {"https://m.youtube.com/@name/search?query=x", "/@name", "www.youtube.com", ID},
      {"youtube.com/@name/shorts", "/@name", "www.youtube.com", ID},
      {"m.youtube.com/watch?v=" + VID + "&t=1", "/watch?v=" + VID + "&t=1", "m.youtube.com",
       "UCVYamHliCI9rw1tHR1xbkfw"},
      {"http://www.youtube.com/watch?v=" + VID, "/watch?v=" + VID, "www.youtube.com",
       "UCVYamHliCI9rw1tHR1xbkfw"},
      {"https://music.youtube.com/watch?v=" + VID, "/watch?v=" + VID, "www.youtube.com",
       "UCVYamHliCI9rw1tHR1xbkfw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto id = resolve_channel_id(c.input);
    ASSERT_TRUE(id.ok()) << id.error().text;
    EXPECT_EQ(*id, c.id);
    const auto request = m_server.requests().back();
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.header("Host"), c.host);
  }
  EXPECT_EQ(m_elsewhere.connection_count(), 0);
}

}  // namespace
