// compact_json: compact text whose C1 controls are escaped, the same JSON value as written.
#include "velqor/common/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velqor {
namespace {

TEST(CompactJson, EscapesC0AndC1ControlsAndKeepsTheValue) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"a\x1b[2J", R"("a\u001b[2J")"},
      {"\xC2\x80|\xC2\x85|\xC2\x9B"
       "2J|\xC2\x9F",
       R"("\u0080|\u0085|\u009b2J|\u009f")"},
      // Neighbours of the C1 range stay UTF-8: DEL, U+00A0, U+0100 and a three-byte character.
      {"\x7f\xC2\xA0\xC4\x80\xE2\x82\xAC", "\"\x7f\xC2\xA0\xC4\x80\xE2\x82\xAC\""},
      {"q\"b\\", R"("q\"b\\")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact_json(c.text), c.json) << c.json;
    EXPECT_EQ(nlohmann::json::parse(compact_json(c.text)).get<std::string>(), c.text) << c.json;
  }
  // Keys too, and invalid UTF-8 still becomes U+FFFD rather than failing.
  EXPECT_EQ(compact_json(nlohmann::json{{"k\xC2\x9B", 1}}), R"({"k\u009b":1})");
  EXPECT_EQ(compact_json(std::string("\xFF")), "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace velqor
