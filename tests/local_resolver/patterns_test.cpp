// The ID matchers: fixed cases, and a cross-check against ICU's regex engine with the ASCII ID
// class [A-Za-z0-9_-] on generated inputs full of look-alikes (letters of other scripts, marks,
// joiners), comparing match and capture as byte offsets.
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "local_resolver/local_resolver.hpp"

namespace lr = velqor::local_resolver;

namespace {

const std::string ID22 = "abcdefghijABCDEFGHIJ_-";  // 22 ASCII word characters and '-'
const std::string CHANNEL = "UC" + ID22;

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.append(piece);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Fixed cases

struct FullCase {
  std::string text;
  bool channel_id;
  bool video_id;
};

class FullMatchTest : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullMatchTest, MatchesWholeText) {
  const FullCase& c = GetParam();
  EXPECT_EQ(lr::is_channel_id(c.text), c.channel_id);
  EXPECT_EQ(lr::is_video_id(c.text), c.video_id);
}

// Characters by name, as UTF-8 bytes.
const std::string E_ACUTE = "\xC3\xA9";                 // é
const std::string ZHE = "\xD0\x96";                     // Ж
const std::string CYRILLIC_A = "\xD0\x90";              // А, looks like A
const std::string FULLWIDTH_A = "\xEF\xBC\xA1";         // Ａ
const std::string ZHONG = "\xE4\xB8\xAD";               // 中
const std::string COMBINING_ACUTE = "\xCC\x81";         // U+0301 (Mn)
const std::string ZWNJ = "\xE2\x80\x8C";                // U+200C (Join_Control)
const std::string ZWJ = "\xE2\x80\x8D";                 // U+200D (Join_Control)
const std::string ARABIC_THREE = "\xD9\xA3";            // U+0663 (Nd)
const std::string UNDERTIE = "\xE2\x80\xBF";            // U+203F (Pc)
const std::string FULLWIDTH_LOW_LINE = "\xEF\xBC\xBF";  // U+FF3F (Pc)
const std::string SUPERSCRIPT_TWO = "\xC2\xB2";         // U+00B2 (No)
const std::string ZWSP = "\xE2\x80\x8B";                // U+200B (Cf)
const std::string EMOJI = "\xF0\x9F\x98\x80";           // U+1F600

INSTANTIATE_TEST_SUITE_P(
    Cases, FullMatchTest,
    ::testing::Values(
        FullCase{CHANNEL, true, false}, FullCase{"UC" + ID22.substr(1), false, false},
        FullCase{CHANNEL + "x", false, false}, FullCase{"uc" + ID22, false, false},
        FullCase{"", false, false}, FullCase{"UC", false, false},
        FullCase{"dQw4w9WgXcQ", false, true}, FullCase{"dQw4w9WgXc", false, false},
        FullCase{"dQw4w9WgXcQQ", false, false}, FullCase{"-----------", false, true},
        FullCase{"___________", false, true}, FullCase{"dQw4w9WgXc.", false, false},
        FullCase{"dQw4w9WgXc ", false, false}, FullCase{"dQw4w9WgXc/", false, false},
        // Look-alikes: letters of other scripts, marks, digits of other scripts, connector
        // punctuation and invisible joiners are no ID characters, whatever their count.
        FullCase{"UC" + repeat(CYRILLIC_A, 21) + ZWJ, false, false},
        FullCase{"UC" + repeat(CYRILLIC_A, 22), false, false},
        FullCase{"UC" + ID22.substr(1) + CYRILLIC_A, false, false},
        FullCase{"UC" + ID22.substr(1) + ZWJ, false, false},
        FullCase{"UC" + repeat(E_ACUTE, 22), false, false},
        FullCase{E_ACUTE + ZHE + ZHONG + "abcdefgh", false, false},
        FullCase{FULLWIDTH_A + "abcdefghij", false, false},
        FullCase{"a" + COMBINING_ACUTE + "bcdefghi", false, false},
        FullCase{ZWNJ + "abcdefghij", false, false},
        FullCase{ARABIC_THREE + "abcdefghij", false, false},
        FullCase{UNDERTIE + "abcdefghij", false, false},
        FullCase{FULLWIDTH_LOW_LINE + "abcdefghij", false, false},
        FullCase{SUPERSCRIPT_TWO + "abcdefghij", false, false},
        FullCase{ZWSP + "abcdefghij", false, false}, FullCase{EMOJI + "abcdefghij", false, false},
        // Ill-formed UTF-8 never matches, whatever its length.
        FullCase{"\x80" + std::string("abcdefghij"), false, false},
        FullCase{"\xC3" + std::string("abcdefghij"), false, false},
        FullCase{"\xED\xA0\x80" + std::string("abcdefghij"), false, false},  // a surrogate
        FullCase{"\xC0\xAF" + std::string("abcdefghi"), false, false},       // overlong '/'
        FullCase{"\xF4\x90\x80\x80" + std::string("abcdefghij"), false, false},
        FullCase{std::string("abcde\0ghijk", 11), false, false},
        // A trailing line terminator is not part of "the whole text".
        FullCase{CHANNEL + "\n", false, false}, FullCase{"dQw4w9WgXcQ\n", false, false}));

TEST(UploadsPlaylist, UuAnd22IdCharacters) {
  EXPECT_TRUE(lr::is_uploads_playlist_id("UU" + ID22));
  EXPECT_FALSE(lr::is_uploads_playlist_id(CHANNEL));
  EXPECT_FALSE(lr::is_uploads_playlist_id("UU" + ID22.substr(1)));
  EXPECT_FALSE(lr::is_uploads_playlist_id("UU" + ID22 + "x"));
  EXPECT_FALSE(lr::is_uploads_playlist_id("UU" + ID22.substr(1) + CYRILLIC_A));
  EXPECT_FALSE(lr::is_uploads_playlist_id("uu" + ID22));
}

struct SearchCase {
  std::string text;
  std::optional<std::string> path_capture;
  std::optional<std::string> json_capture;
};

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, FindsLeftmostCapture) {
  const SearchCase& c = GetParam();
  const auto path = lr::find_channel_path(c.text);
  const auto json = lr::find_channel_json(c.text);
  ASSERT_EQ(path.has_value(), c.path_capture.has_value());
  ASSERT_EQ(json.has_value(), c.json_capture.has_value());
  if (path) {
    EXPECT_EQ(*path, *c.path_capture);
  }
  if (json) {
    EXPECT_EQ(*json, *c.json_capture);
  }
}

const std::string OTHER = "UC" + repeat("z", 22);

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchTest,
    ::testing::Values(
        SearchCase{"/channel/" + CHANNEL, CHANNEL, std::nullopt},
        SearchCase{"https://www.youtube.com/channel/" + CHANNEL + "/videos", CHANNEL, std::nullopt},
        // More than 22 characters: the capture is UC and the first 22.
        SearchCase{"/channel/" + CHANNEL + "xyz", CHANNEL, std::nullopt},
        SearchCase{"/channel/UC" + ID22.substr(1), std::nullopt, std::nullopt},
        SearchCase{"/Channel/" + CHANNEL, std::nullopt, std::nullopt},
        SearchCase{"/channel/uc" + ID22, std::nullopt, std::nullopt},
        // Leftmost: the first occurrence that completes wins; a short one is skipped.
        SearchCase{"/channel/UCshort/channel/" + OTHER + "/channel/" + CHANNEL, OTHER,
                   std::nullopt},
        SearchCase{"/channel//channel/" + CHANNEL, CHANNEL, std::nullopt},
        SearchCase{"\"channelId\":\"" + CHANNEL + "\"", std::nullopt, CHANNEL},
        SearchCase{"{\"channelId\":\"" + OTHER + "\",\"channelId\":\"" + CHANNEL + "\"}",
                   std::nullopt, OTHER},
        // The JSON form needs the closing quote right after 22 characters, and no blank.
        SearchCase{"\"channelId\":\"" + CHANNEL + "x\"", std::nullopt, std::nullopt},
        SearchCase{"\"channelId\": \"" + CHANNEL + "\"", std::nullopt, std::nullopt},
        SearchCase{"\"channelId\":\"" + CHANNEL, std::nullopt, std::nullopt},
        SearchCase{"\"channelId\":\"" + CHANNEL + "x\" \"channelId\":\"" + OTHER + "\"",
                   std::nullopt, OTHER},
        // Look-alikes in a path or a JSON key are no ID: a page cannot hand one on.
        SearchCase{"/channel/UC" + repeat(ZHONG, 22) + "/", std::nullopt, std::nullopt},
        SearchCase{"/channel/UC" + repeat(CYRILLIC_A, 21) + ZWJ + "/channel/" + CHANNEL, CHANNEL,
                   std::nullopt},
        SearchCase{
            "\"channelId\":\"UC" + ID22.substr(1) + ZWJ + "\",\"channelId\":\"" + OTHER + "\"",
            std::nullopt, OTHER},
        // Ill-formed bytes inside the 22 never match.
        SearchCase{"/channel/UC" + ID22.substr(0, 21) + "\xFF", std::nullopt, std::nullopt},
        SearchCase{"\xFF\xFE/channel/" + CHANNEL, CHANNEL, std::nullopt},
        SearchCase{"", std::nullopt, std::nullopt}));

// An empty view may carry a null data pointer; no matcher may touch it.
TEST(PatternsEmpty, NullViewMatchesNothing) {
  const std::string_view empty{};
  EXPECT_FALSE(lr::is_channel_id(empty));
  EXPECT_FALSE(lr::is_video_id(empty));
  EXPECT_FALSE(lr::find_channel_path(empty).has_value());
  EXPECT_FALSE(lr::find_channel_json(empty).has_value());
}

// ---------------------------------------------------------------------------------------------
// Cross-check against ICU's regex engine

struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// One compiled ICU pattern and a matcher reused for every text; matching runs on the UTF-8
// bytes through a UText, so offsets are byte offsets and ill-formed bytes read as U+FFFD.
class IcuPattern {
 public:
  explicit IcuPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    check(status);
    m_matcher.reset(m_pattern->matcher(status));
    check(status);
  }

  // Whole-text match (RegexMatcher::matches).
  [[nodiscard]] bool matches(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UTextPtr utext = open(text);
    const bool result = m_matcher->matches(status);
    check(status);
    return result;
  }

  // Leftmost match; returns capture group 1 as a byte offset and length.
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> find(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const UTextPtr utext = open(text);
    if (!m_matcher->find(status)) {
      check(status);
      return std::nullopt;
    }
    const auto start = m_matcher->start64(1, status);
    const auto end = m_matcher->end64(1, status);
    check(status);
    return std::pair{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
  }

 private:
  static void check(UErrorCode status) {
    if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  }
  UTextPtr open(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UTextPtr utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    check(status);
    m_matcher->reset(utext.get());
    return utext;
  }

  std::unique_ptr<icu::RegexPattern> m_pattern;
  std::unique_ptr<icu::RegexMatcher> m_matcher;
};

// Pieces the generator strings together: ID characters, look-alikes (the Unicode word
// characters of every kind that a \w-based matcher took, and letters that look like ASCII
// ones), separators, the literal parts of the patterns and ill-formed UTF-8.
const std::vector<std::string> ID_ATOMS = {"a", "Z", "U", "C", "0", "9", "_", "-"};
const std::vector<std::string> LOOKALIKE_ATOMS = {
    "\xC3\xA9",          // é
    "\xD0\x90",          // Cyrillic А
    "\xD0\x96",          // Ж
    "\xE4\xB8\xAD",      // 中
    "\xCC\x81",          // U+0301 combining acute (Mn)
    "\xE2\x80\x8C",      // U+200C ZWNJ
    "\xE2\x80\x8D",      // U+200D ZWJ
    "\xD9\xA3",          // U+0663 Arabic-Indic three (Nd)
    "\xE2\x85\xA0",      // U+2160 Roman numeral one (Alphabetic, Nl)
    "\xE2\x80\xBF",      // U+203F undertie (Pc)
    "\xEF\xBC\xBF",      // U+FF3F fullwidth low line (Pc)
    "\xEF\xBC\xA1",      // U+FF21 fullwidth A
    "\xE0\xA4\x83",      // U+0903 (Mc)
    "\xE2\x83\x9D",      // U+20DD (Me)
    "\xF0\x9D\x90\x80",  // U+1D400 mathematical bold A (4 bytes)
};
const std::vector<std::string> OTHER_ATOMS = {
    "/",
    "\"",
    ":",
    " ",
    "\n",
    ".",
    "{",
    std::string(1, '\0'),
    "\xC2\xB2",          // U+00B2 superscript two (No): not \w
    "\xC2\xBD",          // U+00BD (No)
    "\xE2\x80\x8B",      // U+200B zero width space: not \w
    "\xEF\xBB\xBF",      // U+FEFF
    "\xF0\x9F\x98\x80",  // emoji
    "\x80",
    "\xBF",
    "\xC3",
    "\xE2\x82",
    "\xED\xA0\x80",
    "\xC0\xAF",
    "\xF4\x90\x80\x80",
    "\xFF",
    "\xF0\x9F\x98",  // truncated 4-byte sequence
};
const std::vector<std::string> LITERAL_ATOMS = {
    "UC", "/channel/", "\"channelId\":\"", "channel", "/channel/UC", "\"channelId\":\"UC", "\""};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : m_rng(seed) {}

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng);
  }

  const std::string& pick(const std::vector<std::string>& atoms) {
    return atoms[below(atoms.size())];
  }

  // About half the time exactly n, otherwise n - 2 to n + 2.
  std::size_t near(std::size_t n) { return below(2) == 0 ? n : n - 2 + below(5); }

  // Mostly ID characters, sometimes a look-alike or anything else.
  std::string run(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t r = below(100);
      out += r < 97   ? pick(ID_ATOMS)
             : r < 98 ? pick(LOOKALIKE_ATOMS)
             : r < 99 ? pick(OTHER_ATOMS)
                      : pick(LITERAL_ATOMS);
    }
    return out;
  }

  std::string noise(std::size_t max_count) {
    std::string out;
    const std::size_t count = below(max_count + 1);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t r = below(4);
      out += r == 0   ? pick(ID_ATOMS)
             : r == 1 ? pick(LOOKALIKE_ATOMS)
             : r == 2 ? pick(OTHER_ATOMS)
                      : pick(LITERAL_ATOMS);
    }
    return out;
  }

 private:
  std::mt19937 m_rng;
};

constexpr int ROUNDS = 20000;

struct Tally {
  int hits = 0;
  int misses = 0;
  void add(bool hit) { ++(hit ? hits : misses); }
};

// Neither outcome may be rare, or the comparison would say little.
void expect_both_outcomes(const Tally& tally) {
  EXPECT_GT(tally.hits, ROUNDS / 10);
  EXPECT_GT(tally.misses, ROUNDS / 10);
}

TEST(PatternsCrossCheck, ChannelIdAgreesWithIcu) {
  IcuPattern icu(R"(^UC[A-Za-z0-9_-]{22}$)");
  Generator gen(1);
  Tally tally;
  for (int i = 0; i < ROUNDS; ++i) {
    const std::string text =
        (gen.below(8) == 0 ? gen.noise(2) : std::string("UC")) + gen.run(gen.near(22));
    const bool expected = icu.matches(text);
    ASSERT_EQ(lr::is_channel_id(text), expected) << testing::PrintToString(text);
    tally.add(expected);
  }
  expect_both_outcomes(tally);
}

TEST(PatternsCrossCheck, VideoIdAgreesWithIcu) {
  IcuPattern icu(R"(^[A-Za-z0-9_-]{11}$)");
  Generator gen(2);
  Tally tally;
  for (int i = 0; i < ROUNDS; ++i) {
    const std::string text = gen.run(gen.near(11));
    const bool expected = icu.matches(text);
    ASSERT_EQ(lr::is_video_id(text), expected) << testing::PrintToString(text);
    tally.add(expected);
  }
  expect_both_outcomes(tally);
}

// Texts with zero to three candidate occurrences of the literal, each followed by a run of
// 18 to 26 atoms, so that leftmost selection, overlaps and near misses all occur.
void cross_check_search(const char* pattern, std::string_view literal,
                        std::optional<std::string_view> (*find)(std::string_view),
                        std::uint32_t seed) {
  IcuPattern icu(pattern);
  Generator gen(seed);
  Tally tally;
  for (int i = 0; i < ROUNDS; ++i) {
    std::string text = gen.noise(6);
    const std::size_t candidates = gen.below(4);
    for (std::size_t k = 0; k < candidates; ++k) {
      text += literal;
      text += gen.run(gen.near(22));
      if (gen.below(4) != 0) text += '"';
      text += gen.noise(3);
    }
    const auto expected = icu.find(text);
    const auto actual = find(text);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << testing::PrintToString(text);
    if (actual) {
      const auto offset = static_cast<std::size_t>(actual->data() - text.data());
      ASSERT_EQ(offset, expected->first) << testing::PrintToString(text);
      ASSERT_EQ(actual->size(), expected->second) << testing::PrintToString(text);
    }
    tally.add(expected.has_value());
  }
  expect_both_outcomes(tally);
}

TEST(PatternsCrossCheck, ChannelPathAgreesWithIcu) {
  cross_check_search(R"(/channel/(UC[A-Za-z0-9_-]{22}))", "/channel/UC", lr::find_channel_path, 3);
}

TEST(PatternsCrossCheck, ChannelJsonAgreesWithIcu) {
  cross_check_search(R"re("channelId":"(UC[A-Za-z0-9_-]{22})")re", "\"channelId\":\"UC",
                     lr::find_channel_json, 4);
}

// Every single code point: only the 64 ASCII ID characters may stand in an ID, nothing else of
// all of Unicode. Each is tested as the sixth character of a video ID.
TEST(PatternsCrossCheck, IdClassAgreesWithIcuForEveryCodePoint) {
  IcuPattern icu(R"(^[A-Za-z0-9_-]{11}$)");
  int id_chars = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::uint8_t buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    const std::string text =
        "abcde" +
        std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length)) +
        "fghij";
    const bool expected = icu.matches(text);
    ASSERT_EQ(lr::is_video_id(text), expected) << "U+" << std::hex << c;
    id_chars += expected ? 1 : 0;
  }
  EXPECT_EQ(id_chars, 64);
}

}  // namespace
