// The basic URL parser and the API getters against the Web Platform Tests' urltestdata.json
// and the project's own cases in the same schema, plus inputs too large or too odd for JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_json.hpp"
#include "test_support/shared_data.hpp"
#include "url/url.hpp"

namespace velqor::url {
namespace {

struct Tally {
  int passed = 0;
  int failed = 0;
};

// Any name not matched above returns the hash; kFields passes only the eleven names it lists.
std::string field(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username;
  if (name == "password") return url.password;
  if (name == "host") return url.host_and_port();
  if (name == "hostname") return url.host_text();
  if (name == "port") return url.port_text();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  return url.hash();
}

// Runs every record of one file in the urltestdata.json schema; strings are comments.
Tally run_records(const nlohmann::json& records) {
  static const std::vector<std::string> kFields = {"href",     "origin", "protocol", "username",
                                                   "password", "host",   "hostname", "port",
                                                   "pathname", "search", "hash"};
  Tally tally;
  for (const nlohmann::json& record : records) {
    if (!record.is_object()) continue;
    const std::string input = record.at("input").get<std::string>();
    std::optional<Url> base;
    // A null base means the input is parsed on its own.
    if (!record.at("base").is_null()) {
      const std::string base_text = record.at("base").get<std::string>();
      base = parse(base_text);
      // A base that does not parse counts as a failure of that record, and its input is not tried.
      if (!base) {
        ADD_FAILURE() << "base does not parse: " << test::escape(base_text);
        ++tally.failed;
        continue;
      }
    }
    const std::optional<Url> url = parse(input, base ? &*base : nullptr);
    const std::string where = "input " + test::escape(input) +
                              (base ? " base " + test::escape(base->href()) : std::string());
    bool ok = true;
    // Records without a failure key are expected to parse.
    if (record.value("failure", false)) {
      if (url) {
        ADD_FAILURE() << where << ": expected failure, got " << test::escape(url->href());
        ok = false;
      }
    } else if (!url) {
      ADD_FAILURE() << where << ": expected " << test::escape(record.at("href").get<std::string>())
                    << ", got failure";
      ok = false;
    } else {
      for (const std::string& name : kFields) {
        // Only the fields present in the record are compared.
        if (!record.contains(name)) continue;
        const std::string expected = record.at(name).get<std::string>();
        const std::string actual = field(*url, name);
        if (actual != expected) {
          ADD_FAILURE() << where << ": " << name << " is " << test::escape(actual) << ", expected "
                        << test::escape(expected);
          ok = false;
        }
      }
    }
    ++(ok ? tally.passed : tally.failed);
  }
  return tally;
}

TEST(UrlParse, WebPlatformTestsUrlTestData) {
  const auto records = test::load_json(VELQOR_SHARED_DIR "/data/urltestdata.json");
  // Loads first so that a missing file leaves records empty, and the macro then skips, or fails in
  // CI.
  VELQOR_REQUIRE_SHARED_DATA(records, VELQOR_SHARED_DIR "/data/urltestdata.json");
  const Tally tally = run_records(*records);
  std::printf("urltestdata.json: %d passed, %d failed\n", tally.passed, tally.failed);
  EXPECT_GT(tally.passed, 800);
  EXPECT_EQ(tally.failed, 0);
}

TEST(UrlParse, ProjectCases) {
  const auto records = test::load_json(VELQOR_TEST_DATA_DIR "/url_extra_cases.json");
  // The project's own cases are part of the checkout, so their absence fails the test instead of
  // skipping it.
  ASSERT_TRUE(records.has_value()) << "missing " VELQOR_TEST_DATA_DIR "/url_extra_cases.json";
  const Tally tally = run_records(*records);
  std::printf("url_extra_cases.json: %d passed, %d failed\n", tally.passed, tally.failed);
  EXPECT_GT(tally.passed, 20);
  EXPECT_EQ(tally.failed, 0);
}

// Inputs that JSON cannot carry (invalid UTF-8) or that are too large for a fixture file.
struct RawCase {
  const char* name;
  std::string input;
  std::optional<std::string> href;  // nothing: failure
};

std::vector<RawCase> raw_cases() {
  // A run of 1 MiB (1,048,576 bytes), shared by several cases below.
  const std::string mb(1 << 20, 'a');
  std::string many_dots;
  // 349,525 repeats of "/..", about 1 MB. Each pops a segment, and none can go above the root, so
  // the path becomes "/".
  for (int i = 0; i < (1 << 20) / 3; ++i) many_dots += "/..";
  std::string many_segments;
  // 524,288 repeats of "/a", exactly 1 MiB, all kept.
  for (int i = 0; i < (1 << 20) / 2; ++i) many_segments += "/a";
  return {
      {"invalid byte in path", "https://www.youtube.com/\xFF@x",
       "https://www.youtube.com/%EF%BF%BD@x"},
      {"truncated sequence in query", "https://youtu.be/abc?v=\xE2\x82",
       "https://youtu.be/abc?v=%EF%BF%BD"},
      {"each maximal invalid subsequence is one U+FFFD", "x:/\xF0\x9F\x98\xC3\x28#\xED\xA0\x80",
       "x:/%EF%BF%BD%EF%BF%BD(#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"invalid byte in host", "https://\xFF.com/", std::nullopt},
      {"invalid byte in opaque host", "sc://\xC0/", "sc://%EF%BF%BD/"},
      // The parser walks UTF-8 bytes: invalid input is decoded before tabs and newlines go,
      // and non-ASCII code points keep their bytes together in every state.
      {"invalid sequence split by a tab stays two U+FFFD", "https://a/\xC3\t\xA9",
       "https://a/%EF%BF%BD%EF%BF%BD"},
      {"invalid sequence before a newline at the start", "\t\xE2\x82\nhttps://a/", std::nullopt},
      {"non-ASCII in path, query and fragment", "https://a/\xC3\xA9?\xC3\xA9#\xC3\xA9",
       "https://a/%C3%A9?%C3%A9#%C3%A9"},
      {"non-ASCII in username and password", "https://\xC3\xA9:\xC3\xA9@a/",
       "https://%C3%A9:%C3%A9@a/"},
      {"invalid byte in userinfo", "https://\xFF@a/", "https://%EF%BF%BD@a/"},
      {"non-ASCII where a scheme would start", "\xC3\xA9:x", std::nullopt},
      {"non-ASCII and a space before the fragment in an opaque path", "sc:\xC3\xA9 #x",
       "sc:%C3%A9%20#x"},
      {"apostrophe encoded in a special query only", "https://a/?'\xC3\xA9",
       "https://a/?%27%C3%A9"},
      {"apostrophe kept in a non-special query", "sc://a/?'\xC3\xA9", "sc://a/?'%C3%A9"},
      {"tab inside a non-ASCII host", "https://\xC3\xA9\t.com/", "https://xn--9ca.com/"},
      {"NUL byte in the middle of the path", std::string("https://a/b\0c", 13), "https://a/b%00c"},
      {"NUL byte in host", std::string("https://a\0b/", 12), std::nullopt},
      {"NUL bytes trimmed at the ends", std::string("\0https://a/\0", 12), "https://a/"},
      {"1 MB query value", "https://www.youtube.com/watch?v=" + mb,
       "https://www.youtube.com/watch?v=" + mb},
      {"1 MB host label", "https://" + mb + "/", "https://" + mb + "/"},
      {"1 MB of double-dot segments", "https://a" + many_dots, "https://a/"},
      {"1 MB of segments", "https://a" + many_segments, "https://a" + many_segments},
      {"1 MB of at signs", "https://" + std::string(1 << 20, '@') + "a/",
       "https://" +
           [] {
             // The last of the 1,048,576 '@' separates the userinfo from the host, so the other
             // 1,048,575 are each percent-encoded as "%40".
             std::string userinfo;
             for (int i = 0; i < (1 << 20) - 1; ++i) userinfo += "%40";
             return userinfo;
           }() +
           "@a/"},
      {"1 MB port", "https://a:" + std::string(1 << 20, '1') + "/", std::nullopt},
      {"1 MB of digits as an IPv4 host", "https://" + std::string(1 << 20, '9') + "/",
       std::nullopt},
      {"1 MB IPv6 literal", "https://[" + std::string(1 << 20, ':') + "]/", std::nullopt},
  };
}

TEST(UrlParse, RawInputsNeverCrashOrHang) {
  for (const RawCase& c : raw_cases()) {
    SCOPED_TRACE(c.name);
    const std::optional<Url> url = parse(c.input);
    // ASSERT stops at the first case whose success or failure differs, since href cannot be
    // compared then.
    ASSERT_EQ(url.has_value(), c.href.has_value());
    if (url) {
      EXPECT_EQ(url->href(), *c.href);
    }
  }
}

// Encodes code points starting at U+4E00 and cycling every 0x5000 as three-byte UTF-8. For
// example, U+4E00 becomes E4 B8 80.
std::string cjk_label(std::size_t code_points) {
  std::string label;
  for (std::size_t i = 0; i < code_points; ++i) {
    const auto c = static_cast<char32_t>(0x4E00 + i % 0x5000);
    label.push_back(static_cast<char>(0xE0 | (c >> 12)));
    label.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    label.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return label;
}

// ICU's Punycode encoder takes labels of at most 1000 code points (as in browsers built on
// ICU); a longer non-ASCII label fails at once instead of costing quadratic time.
TEST(UrlParse, LongNonAsciiLabels) {
  struct Case {
    std::size_t code_points;
    bool parses;
  };
  // 1000 and 1001 sit on either side of the limit; 350,000 code points is about 1 MB of UTF-8.
  for (const Case c : {Case{1000, true}, Case{1001, false}, Case{350000, false}}) {
    SCOPED_TRACE(c.code_points);
    const std::optional<Url> url = parse("https://" + cjk_label(c.code_points) + ".com/");
    ASSERT_EQ(url.has_value(), c.parses);
    if (url) {
      // A label that parses must come out as a Punycode label starting with "xn--", followed by
      // ".com".
      EXPECT_EQ(url->host_text().rfind("xn--", 0), 0u);
      EXPECT_EQ(url->host_text().substr(url->host_text().size() - 4), ".com");
    }
  }
}

}  // namespace
}  // namespace velqor::url
