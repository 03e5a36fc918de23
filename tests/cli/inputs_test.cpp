// velqor-cli's inputs: standard input where "-" stands, lines trimmed as the page trims, blank
// inputs left out.
#include "inputs.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace velqor::cli {
namespace {

using Args = std::vector<std::string>;

TEST(TrimLine, RemovesTheSameWhiteSpaceAsThePage) {
  EXPECT_EQ(trim_line(" \t@a\r"), "@a");
  EXPECT_EQ(trim_line("\xC2\xA0@a\xE3\x80\x80"), "@a");      // no-break space, ideographic space
  EXPECT_EQ(trim_line("\xEF\xBB\xBF@a"), "@a");              // a byte-order mark at the start
  EXPECT_EQ(trim_line("\xE2\x80\x8B@a"), "\xE2\x80\x8B@a");  // zero-width space stays
  EXPECT_EQ(trim_line(" \r\n "), "");
  EXPECT_EQ(trim_line("a b"), "a b");
  EXPECT_EQ(trim_line("\xFF "), "\xFF");  // an invalid byte is not white space
  EXPECT_EQ(trim_line(" \x80\x80"), "\x80\x80");
}

struct ExpandCase {
  Args given;
  std::string stdin_text;
  Args expected;
};

TEST(ExpandInputs, StandardInputInPlaceBlankInputsLeftOut) {
  const ExpandCase cases[] = {
      {{"@a", "-", "@z"}, " @b \n\n\t\n@c\r\n@b\n", {"@a", "@b", "@c", "@b", "@z"}},
      {{" @a "}, "", {" @a "}},  // an argument reaches the engine as given
      // Nothing left: the caller's usage error "no input".
      {{"-"}, "", {}},
      {{"-"}, " \n\r\n\xC2\xA0\n", {}},
      {{""}, "", {}},
      {{" ", "\t"}, "", {}},
  };
  for (const ExpandCase& c : cases) {
    std::istringstream in(c.stdin_text);
    EXPECT_EQ(expand_inputs(c.given, in), c.expected) << c.stdin_text;
  }
}

}  // namespace
}  // namespace velqor::cli
