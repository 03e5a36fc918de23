// Random inputs built from the characters that steer the parser: parsing never crashes, a
// parsed URL's serialization is printable ASCII and parses again to the same serialization.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace velqor::url {
namespace {

// Pieces are concatenated whole, so inputs mix scheme prefixes, delimiters, dot segments, escapes,
// host and drive-letter forms, whitespace, control and non-ASCII bytes; the NUL piece is built
// with std::string(1, '\0') because a "\0" literal would convert to an empty string.
const std::vector<std::string> kPieces = {"https:",
                                          "http:",
                                          "file:",
                                          "sc:",
                                          "mailto:",
                                          "blob:",
                                          "/",
                                          "//",
                                          "\\",
                                          "?",
                                          "#",
                                          "@",
                                          ":",
                                          ".",
                                          "..",
                                          "%2e",
                                          "%2E%2e",
                                          "%",
                                          "%41",
                                          "%zz",
                                          "[",
                                          "]",
                                          "::",
                                          "1",
                                          "0x",
                                          "255",
                                          "C:",
                                          "C|",
                                          "a",
                                          "Z",
                                          "youtube.com",
                                          "xn--",
                                          "xn--zca",
                                          " ",
                                          "\t",
                                          "\n",
                                          std::string(1, '\0'),
                                          "\x7F",
                                          "\xC3\xA4",
                                          "\xE2\x80\x8D",
                                          "\xEF\xBC\x8E",
                                          "\xFF",
                                          "\xE2\x82",
                                          "\xF0\x9F\x98\x80",
                                          "'",
                                          "\"",
                                          "<",
                                          "^",
                                          "|",
                                          "+",
                                          "&",
                                          "="};

std::string random_input(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> count(0, 24);
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string input;
  // Between 0 and 24 pieces are drawn, so the empty input occurs, and since pieces are several
  // bytes long the input length is not the piece count.
  for (std::size_t n = count(rng); n > 0; --n) input += kPieces[pick(rng)];
  return input;
}

TEST(UrlRoundTrip, SerializationIsStable) {
  // A fixed seed makes every run draw the same 30000 inputs, so a failing input reappears on the
  // next run.
  std::mt19937 rng(20260717);
  const std::optional<Url> bases[] = {parse("https://www.youtube.com/a/b?q#f"),
                                      parse("file:///C:/dir/file"), parse("sc://h/p")};
  // Counts inputs that parsed, so the final check can tell whether the round-trip assertions ran
  // often enough to mean anything.
  int parsed = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string input = random_input(rng);
    // One input in four is parsed with no base; the rest cycle through the three bases, e.g. i=0,
    // 1, 2 use bases 0, 1, 2, i=3 none, and i=4 starts over. Dereferencing requires each base
    // string to parse.
    const Url* base = (i % 4 == 3) ? nullptr : &*bases[i % 4];
    const std::optional<Url> url = parse(input, base);
    if (!url) continue;
    ++parsed;
    const std::string href = url->href();
    // The reparse gets no base, so it also requires the serialization to be an absolute URL on its
    // own.
    const std::optional<Url> again = parse(href);
    ASSERT_TRUE(again.has_value()) << "href does not parse again: " << href;
    EXPECT_EQ(again->href(), href) << "input: " << input;
    // Every code point outside printable ASCII is percent-encoded or, in hosts, Punycode.
    for (const char ch : href) {
      // char may be signed or unsigned, but either way any byte of 0x80 or above fails this range
      // check, so raw non-ASCII bytes are caught along with control bytes and DEL.
      ASSERT_TRUE(ch >= 0x20 && ch < 0x7F) << "raw byte in " << href << " from " << input;
    }
  }
  // The generator must reach the interesting states, not only failures.
  EXPECT_GT(parsed, 10000);
}

}  // namespace
}  // namespace velqor::url
