// extract_channel_id on small documents: which canonical link counts, how rel is compared, the
// JSON fallback, and inputs that must end in a result or nothing without crashing.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"

namespace {

using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::extract_channel_id;

const std::string A = "UCaaaaaaaaaaaaaaaaaaaaaa";
const std::string B = "UCbbbbbbbbbbbbbbbbbbbbbb";
const std::string C = "UCcccccccccccccccccccccc";

std::string canonical(const std::string& id, const std::string& rel = "canonical") {
  return "<link rel=\"" + rel + "\" href=\"https://www.youtube.com/channel/" + id + "\">";
}
std::string json(const std::string& id) { return "\"channelId\":\"" + id + "\""; }
std::string script(const std::string& id) { return "<script>var d={" + json(id) + "};</script>"; }

struct Case {
  std::string name;
  std::string html;
  std::optional<std::string> expected;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class ExtractTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExtractTest, FindsTheExpectedId) {
  const Case& c = GetParam();
  EXPECT_EQ(extract_channel_id(c.html), c.expected);
}

const std::vector<Case> CASES = {
    {"CanonicalBeatsJson", "<head>" + canonical(A) + "</head><body>" + script(B), A},
    {"JsonWhenNoCanonical", "<p>" + script(B) + script(C), B},
    {"JsonKeyInCommentOrAttributeCounts", "<!-- " + json(B) + " --><p title='" + json(C) + "'>", B},
    {"FirstCanonicalWithoutHrefFallsBackToJson", "<link rel=canonical>" + canonical(A) + script(B),
     B},
    {"FirstCanonicalWithHandleHrefFallsBackToJson",
     "<link rel=canonical href=\"https://www.youtube.com/@name\">" + canonical(A) + script(B), B},
    {"FirstCanonicalWithoutMatchAndNoJson", "<link rel=canonical href=/x>" + canonical(A),
     std::nullopt},
    {"OtherRelValuesAreSkipped",
     canonical(C, "alternate") + canonical(C, "canonical alternate") + canonical(C, " canonical") +
         canonical(A),
     A},
    {"RelIsCaseInsensitiveForHtml", "<LINK REL=\"CaNoNiCaL\" HREF=\"/channel/" + A + "\">", A},
    {"SvgLinkIsFound", "<body><svg>" + canonical(A) + "</svg>" + canonical(B), A},
    {"SvgLinkRelIsCaseSensitive",
     "<body><svg>" + canonical(C, "Canonical") + "</svg>" + canonical(B), B},
    {"MathMlLinkIsFound", "<body><math>" + canonical(A) + "</math>" + canonical(B), A},
    {"TemplateContentsAreSkipped",
     "<head><template>" + canonical(C) + "</template>" + canonical(A) + "</head>", A},
    {"TemplateOnlyFallsBackToJson", "<template>" + canonical(C) + "</template>" + script(B), B},
    // The link after the row is foster-parented before the table, ahead of the one in the cell.
    {"FosterParentedLinkComesFirst",
     "<body><table><tr><td>" + canonical(B) + "</td></tr>" + canonical(A) + "</table>", A},
    // With scripting on, as in a browser, <noscript> content is text, not elements.
    {"NoscriptInHeadIsNotAnElement",
     "<head><noscript>" + canonical(C) + "</noscript></head><body>" + script(B), B},
    {"NoscriptInBodyIsNotAnElement",
     "<body><noscript>" + canonical(C) + "</noscript>" + canonical(A), A},
    {"HrefIsCharacterReferenceDecoded",
     "<link rel=canonical href=\"https://www.youtube.com&#47;channel&#x2F;" + A + "\">", A},
    {"HrefLeftmostMatchAnywhere",
     "<link rel=canonical href=\"/@x?next=/channel/" + A + "&more=/channel/" + B + "\">", A},
    {"HrefTakesFirst22AfterUC", "<link rel=canonical href=\"/channel/" + A + "zzzz\">", A},
    {"HrefTooShortIdIsNoMatch",
     "<link rel=canonical href=\"/channel/" + A.substr(0, 23) + "\">" + script(B), B},
    {"HrefNonAsciiWordCharactersCount",
     "<link rel=canonical href=\"/channel/UC\xC3\xA9" + std::string(21, 'x') + "\">",
     "UC\xC3\xA9" + std::string(21, 'x')},
    {"BlankAfterColonIsNotFound", "<script>{\"channelId\": \"" + A + "\"}</script>", std::nullopt},
    {"IdFollowedByNonQuoteIsNotFound",
     "<script>{\"channelId\":\"" + A + "x\",\"channelId\":\"" + A + "\\\"}</script>", std::nullopt},
    {"LaterValidJsonKeyIsFound", "\"channelId\":\"" + A + "x\"" + json(B), B},
    {"ReplacementCharacterNeverMatches",
     decode_utf8_lossy("\"channelId\":\"UC\xff" + std::string(21, 'a') + "\"") + json(B), B},
    {"RawInvalidBytesNeverMatch",
     "<link rel=canonical href=\"/channel/UC\xff" + std::string(21, 'a') + "\">\"channelId\":\"UC" +
         std::string(21, 'a') + "\xc3\"",
     std::nullopt},
    {"UnterminatedTagIsDropped", "<link rel=canonical href=\"/channel/" + A, std::nullopt},
    {"MalformedMarkupStillSearched", "</p></html><<<>>" + canonical(A) + "<b><i></b></i>", A},
    {"NulBytesAreTolerated",
     std::string("<link rel=canon\0ical href=x>\0", 29) + json(B) + std::string("\0", 1), B},
    {"EmptyText", "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Documents, ExtractTest, ::testing::ValuesIn(CASES),
                         [](const auto& param_info) { return param_info.param.name; });

// Runs the work on a thread with 1 MiB of stack, far less than the program's threads get.
void run_with_small_stack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1024 * 1024), 0);
  pthread_t thread;
  auto trampoline = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(
      pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work)),
      0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Sizes a page could reach: a 10 MB attribute and 100,000 nested elements. Neither the walk nor
// the release of the tree recurses, so depth cannot exhaust the stack, also on a thread with a
// small one.
TEST(ExtractLarge, HugeAttributeAndDeepNesting) {
  const std::string huge_href =
      "<link rel=canonical href=\"" + std::string(10 * 1024 * 1024, 'a') + "/channel/" + A + "\">";
  EXPECT_EQ(extract_channel_id(huge_href), A);

  struct Nesting {
    std::string prefix, open;
    int depth;
    std::string tail;
    std::optional<std::string> expected;
  };
  // gumbo's cost grows with the square of the depth for block elements such as <div> (each
  // start tag scans the open elements for a <p>), so those stay shallower here.
  const std::vector<Nesting> cases = {
      {"", "<span>", 100000, canonical(A), A},
      {"", "<span>", 100000, script(B), B},
      {"<body><svg>", "<g>", 100000, canonical(C), C},
      {"<table>", "<table>", 100000, canonical(A), A},
      {"", "<div>", 3000, canonical(A), A},
  };
  for (const Nesting& c : cases) {
    std::string html = c.prefix;
    for (int i = 0; i < c.depth; ++i) html += c.open;
    html += c.tail;
    std::optional<std::string> found;
    run_with_small_stack([&] { found = extract_channel_id(html); });
    EXPECT_EQ(found, c.expected) << c.open << " x " << c.depth;
  }
}

}  // namespace
