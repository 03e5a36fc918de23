// extract_channel_id on small documents: which canonical link counts, how rel is compared, the
// JSON fallback, the channel meta and page header sources after them, inputs that must end in a
// result or nothing without crashing, and pathological nesting.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"

namespace {

using namespace std::string_literals;
using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::extract_owner;
using velqor::local_resolver::NoOwner;

const std::string A = "UCaaaaaaaaaaaaaaaaaaaaaa";
const std::string B = "UCbbbbbbbbbbbbbbbbbbbbbb";
const std::string C = "UCcccccccccccccccccccccc";

std::string canonical(const std::string& id, const std::string& rel = "canonical") {
  return "<link rel=\"" + rel + "\" href=\"https://www.youtube.com/channel/" + id + "\">";
}
std::string json(const std::string& id) { return "\"channelId\":\"" + id + "\""; }
std::string script(const std::string& id) { return "<script>var d={" + json(id) + "};</script>"; }
std::string meta(const std::string& content, const std::string& itemprop = "channelId") {
  return "<meta itemprop=\"" + itemprop + "\" content=\"" + content + "\">";
}
std::string browse(const std::string& id) { return "{\"browseId\":\"" + id + "\"}"; }
std::string page_header(const std::string& id) {
  return "<script>var h={\"pageHeaderRenderer\":{\"t\":\"}{\",\"by\":" + browse(id) +
         "}};</script>";
}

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
    {"HrefLookAlikeLetterIsNoId",
     "<link rel=canonical href=\"/channel/UC\xC3\xA9" + std::string(21, 'x') + "\">" + script(B),
     B},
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
    // The owner sources after the canonical link and the channelId key, in their order.
    {"MetaWhenNoCanonicalOrJson", "<body>" + meta(A) + page_header(B), A},
    {"JsonBeatsMeta", meta(A) + script(B), B},
    {"CanonicalBeatsMeta", meta(A) + canonical(C), C},
    {"MetaAfterCanonicalWithoutChannel", "<link rel=canonical href=/watch>" + meta(B), B},
    {"MetaWithoutChannelIdContentIsSkipped", meta("xyz") + meta(A + "x") + meta(B), B},
    {"MetaItempropComparesExactly", meta(A, "channelid") + meta(B, "ChannelId"), std::nullopt},
    {"MetaInTemplateOrNoscriptIsNoElement",
     "<template>" + meta(A) + "</template><noscript>" + meta(B) + "</noscript>" + meta(C), C},
    {"MetaContentIsCharacterReferenceDecoded", meta("&#85;" + A.substr(1)), A},
    {"HeaderBrowseIdWhenNothingElse", "<script>" + browse(A) + "</script>" + page_header(B), B},
    {"HeaderBrowseIdSkipsStringsWithBraces", page_header(C), C},
    {"FirstBrowseIdOfThePageIsNoOwner", "<script>" + browse(A) + "</script>", std::nullopt},
    {"OlderPlaylistHeaderOwner",
     "<script>{\"playlistHeaderRenderer\":{\"playEndpoint\":" + browse(A) +
         ",\"ownerText\":{\"runs\":[{\"navigationEndpoint\":{\"browseEndpoint\":" + browse(B) +
         "}}]}}}</script>",
     B},
    {"UnclosedHeaderObjectNamesNoOwner",
     "<script>{\"pageHeaderRenderer\":{\"by\":" + browse(A) + "</script>", std::nullopt},
    // With scripting on, as in a browser, <noscript> holds raw text to its end tag: a comment
    // opened in it ends nothing.
    {"NoscriptIsRawText", "<body><noscript><!--</noscript>" + canonical(A) + "-->" + canonical(B),
     A},
    {"NoscriptEndTagInsideItsTextEndsIt",
     "<head><noscript><title></noscript>" + canonical(A) + "</title>", A},
    {"UnclosedNoscriptHidesTheRest", "<body><noscript>" + canonical(C) + script(B), B},
    {"NoscriptInSelectIsIgnored",
     "<body><select><noscript></select>" + canonical(A) + "</noscript>" + canonical(B), A},
    {"NoscriptInSvgIsForeign", "<body><svg><noscript>" + canonical(A) + "</noscript></svg>", A},
    // Script data escapes: inside "<!--", "<script" makes "</script>" end only the inner one.
    {"DoubleEscapedScriptHidesALink",
     "<script><!--<script></script>" + canonical(C) + "</script>-->" + "</script>" + canonical(A),
     A},
    {"EscapedScriptEndsAtItsEndTag", "<script><!--</script>" + canonical(A) + "-->", A},
    // A page with a byte-order mark is read as the mark says.
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF" + canonical(A), A},
};

// NUL in each tokenizer state that meets it. The tokenizer of the HTML Standard reads it as
// U+FFFD in names and values (so a name or value with one matches nothing), starts a new
// attribute with it after a quoted value, and tree construction drops it as text; the expected
// IDs are the standard's.
const std::vector<Case> NUL_CASES = {
    {"Data", canonical(A) + "\0"s + json(B), A},
    {"AfterQuotedAttributeValue",
     "<link rel=\"canonical\"\0href=\"/channel/"s + A + "\">" + script(B), B},
    {"BeforeAttributeName", "<link \0rel=canonical href=/channel/"s + A + ">" + json(B), B},
    {"AttributeName", "<link re\0l=canonical href=/channel/"s + A + ">" + json(B), B},
    {"AttributeValueUnquoted",
     "<link rel=canonical href=/channel/UC\0"s + A.substr(3) + ">" + json(B), B},
    {"AttributeValueQuoted", "<link rel='canon\0ical' href=/channel/"s + A + ">" + json(B), B},
    {"TagName", "<li\0nk rel=canonical href=/channel/"s + A + ">" + json(B), B},
    {"SelfClosingStartTag", "<link rel=canonical /\0 href=/channel/"s + A + ">" + json(B), A},
    {"Comment", "<!-- \0 -->"s + canonical(A), A},
    {"Doctype", "<!DOCTYPE \0html>"s + canonical(A), A},
    {"RawText", "<style>\0</style>"s + canonical(A), A},
    {"ScriptData", "<script>\0<!--\0<script>\0</script>\0</script>"s + canonical(A), A},
    {"RcData", "<title>\0</title>"s + canonical(A), A},
    {"CdataSection", "<body><svg><![CDATA[\0]]>"s + canonical(A) + "</svg>" + canonical(B), A},
};

class ExtractNulTest : public ::testing::TestWithParam<Case> {};

// The reference (gumbo, given U+FFFD for NUL) and extract_owner both give the standard's answer.
TEST_P(ExtractNulTest, ReadsNulAsTheStandardDoes) {
  const Case& c = GetParam();
  EXPECT_EQ(velqor::local_resolver::extraction::by_full_parse(c.html), c.expected);
  EXPECT_EQ(extract_channel_id(c.html), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Documents, ExtractNulTest, ::testing::ValuesIn(NUL_CASES),
                         [](const auto& param_info) { return param_info.param.name; });

// UTF-16 with a byte-order mark: the whole page, as a browser decodes it whatever the header says.
TEST(ExtractEncoding, Utf16ByteOrderMarkIsDecoded) {
  const std::string page = "<head>" + canonical(A) + "</head><body>" + script(B);
  for (const bool big_endian : {false, true}) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : page) {
      const std::string unit = big_endian ? std::string{'\0', c} : std::string{c, '\0'};
      bytes += unit;
    }
    EXPECT_EQ(extract_channel_id(bytes), A) << (big_endian ? "UTF-16BE" : "UTF-16LE");
    EXPECT_EQ(velqor::local_resolver::extraction::by_full_parse(bytes), A);
  }
}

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
    std::optional<std::string> reference;
    run_with_small_stack([&] {
      found = extract_channel_id(html);
      if (c.open != "<span>") reference = velqor::local_resolver::extraction::by_full_parse(html);
    });
    EXPECT_EQ(found, c.expected) << c.open << " x " << c.depth;
    if (c.open != "<span>") {
      EXPECT_EQ(reference, c.expected) << c.open << " x " << c.depth;
    }
  }
}

// Nesting that makes tree construction quadratic (each block start tag searches the open
// elements) is answered from the scan in linear time when the answer is provable, as a browser's
// querySelector gives it; otherwise extraction refuses rather than work for minutes.
TEST(ExtractLarge, PathologicalNestingIsAnsweredOrRefused) {
  struct Nesting {
    std::string prefix;
    std::string open;
    int depth;
    std::string tail;
    std::string id;  // empty: extraction fails with `failure`
    NoOwner failure = NoOwner::NotNamed;
  };
  // Prefixes that leave the answer to the tree: a first canonical link whose rel the scan does
  // not decode, a select.
  const std::string undecided = "<link rel=\"&amp;\">";
  const std::string select = "<select></select>";
  const std::vector<Nesting> cases = {
      {"", "<div>", 20000, canonical(A), A},
      {"", "<div>", 100000, canonical(A), A},
      {"", "<div>", 100000, "<link rel=canonical href=/watch>" + script(B), B},
      {"", "<div>", 100000, meta(C), C},
      {"", "<div>", 100000, "<p>no owner", "", NoOwner::NotNamed},
      {"", "<b>", 100000, canonical(A), A},
      {"", "<i><b><u>", 50000, canonical(B) + "</i>" + canonical(C), B},
      {"", "<font><s><div>", 40000, script(C), C},
      {"", "<table><tr><td><div>", 30000, canonical(A), "", NoOwner::TooDeep},
      {"", "<div><template>", 50000, canonical(A), "", NoOwner::TooDeep},
      // Ruby parts nest outside a <ruby>; <div/> opens a div; <style> in svg is no raw text.
      {undecided, "<rb>", 40000, canonical(A), "", NoOwner::TooDeep},
      {undecided, "<rt><rp><rtc>", 15000, canonical(A), "", NoOwner::TooDeep},
      {select, "<div/>", 40000, canonical(A), "", NoOwner::TooDeep},
      {select + "<svg><style>", "<div>", 40000, canonical(A), "", NoOwner::TooDeep},
      // The scan reads script data escapes itself, so this one it answers.
      {"<script><!--</script>", "<rb>", 40000, canonical(A), A},
      // End tags of elements that are not open close nothing.
      {select, "<div></i>", 40000, canonical(A), "", NoOwner::TooDeep},
      // gumbo compares each attribute name with all before it.
      {undecided + "<div", " a", 20000, ">" + canonical(A), "", NoOwner::TooDeep},
      // Well-formed markup after the tree is no longer followed is built and read.
      {select, "<div><p>x</p></div>", 40000, canonical(A), A},
  };
  for (const Nesting& c : cases) {
    std::string html = c.prefix;
    for (int i = 0; i < c.depth; ++i) html += c.open + (c.open == " a" ? std::to_string(i) : "");
    html += c.tail;
    std::optional<velqor::Result<std::string, NoOwner>> found;
    run_with_small_stack([&] { found.emplace(extract_owner(html)); });
    ASSERT_TRUE(found.has_value());
    if (c.id.empty()) {
      ASSERT_FALSE(found->ok()) << c.prefix << c.open << " x " << c.depth << " gave " << **found;
      EXPECT_EQ(found->error(), c.failure) << c.open << " x " << c.depth;
    } else {
      ASSERT_TRUE(found->ok()) << c.open << " x " << c.depth;
      EXPECT_EQ(**found, c.id) << c.open << " x " << c.depth;
    }
  }
}

// A set cancel flag ends extraction on any path: the scan's answer, the tree's, or a refusal.
TEST(ExtractCancel, SetFlagEndsExtraction) {
  velqor::local_resolver::CancelFlag cancel{true};
  for (const std::string& page :
       {canonical(A), "<link rel=\"&amp;\">" + canonical(A), "<select></select>" + script(B)}) {
    auto owner = extract_owner(page, &cancel);
    ASSERT_FALSE(owner.ok()) << page;
    EXPECT_EQ(owner.error(), NoOwner::Cancelled) << page;
  }
}

// A playlist whose first videos belong to other channels: their rows carry those channels'
// browseIds before the header that names the playlist's owner.
TEST(ExtractOwnerSources, PlaylistOfOtherChannelsVideosGivesItsOwner) {
  const std::string page =
      velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/playlist_other_channels.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(extract_channel_id(page), "UCowner0000000000000000A");
}

}  // namespace
