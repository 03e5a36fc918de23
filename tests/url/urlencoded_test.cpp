// The application/x-www-form-urlencoded parser: splitting, '+', percent-decoding and invalid
// UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "url/url.hpp"

namespace velqor::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Case {
  std::string input;
  Pairs expected;
};

class UrlencodedTest : public testing::TestWithParam<Case> {};

TEST_P(UrlencodedTest, Parses) {
  EXPECT_EQ(parse_urlencoded(GetParam().input), GetParam().expected);
}

const std::string kReplacement = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlencodedTest,
    testing::Values(
        Case{"", {}}, Case{"v=dQw4w9WgXcQ&list=PL1", {{"v", "dQw4w9WgXcQ"}, {"list", "PL1"}}},
        Case{"v=1&v=2", {{"v", "1"}, {"v", "2"}}},  // order and duplicates kept
        Case{"&&list=&&", {{"list", ""}}},          // empty sequences skipped
        Case{"v", {{"v", ""}}}, Case{"=x", {{"", "x"}}}, Case{"a=b=c", {{"a", "b=c"}}},
        Case{"a+b=c+d", {{"a b", "c d"}}}, Case{"%2B=%2b", {{"+", "+"}}},
        Case{"v=a%26b%3Dc", {{"v", "a&b=c"}}},
        Case{"%=%2&%zz=1", {{"%", "%2"}, {"%zz", "1"}}},  // malformed escapes stay as they are
        Case{"%E2%82%AC=%e2%82%ac", {{"\xE2\x82\xAC", "\xE2\x82\xAC"}}},
        Case{"%FF=%C3", {{kReplacement, kReplacement}}},
        Case{"%E2%82=x", {{kReplacement, "x"}}},  // one U+FFFD per maximal invalid subsequence
        Case{"%E2%82%41=x", {{kReplacement + "A", "x"}}}, Case{"\xFF=1", {{kReplacement, "1"}}},
        Case{std::string("%00=a\0b", 7), {{std::string(1, '\0'), std::string("a\0b", 3)}}}));

// A query of 1 MB with many pairs is parsed in one pass.
TEST(Urlencoded, LargeInput) {
  std::string input;
  while (input.size() < (1 << 20)) input += "k=%41+&";
  const Pairs pairs = parse_urlencoded(input);
  ASSERT_EQ(pairs.size(), input.size() / 7);
  EXPECT_EQ(pairs.front(), (std::pair<std::string, std::string>{"k", "A "}));
}

}  // namespace
}  // namespace velqor::url
