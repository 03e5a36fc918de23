// velqor-cli's line formats: CSV quoting as the desktop export writes it, text rows, explain lines
// and the trimming of standard-input lines.
#include "output.hpp"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

std::string explain(std::string_view input, Controls controls) {
  return explain_line(local_resolver::classify_input(input), controls);
}

using commands::BulkItem;

TEST(Csv, EveryFieldQuotedQuotesDoubledNullEmpty) {
  EXPECT_EQ(csv_row(BulkItem{"a,\"b\"", "UCx", std::nullopt}), R"("a,""b""","UCx","")");
  EXPECT_EQ(csv_row(BulkItem{"", std::nullopt, "bad input: x\ny"}),
            "\"\",\"\",\"bad input: x\ny\"");
  EXPECT_EQ(CSV_HEADER, "url,channel_id,error");
}

TEST(Text, InputTabThenIdOrError) {
  EXPECT_EQ(text_row(BulkItem{"@a", "UCid", std::nullopt}, Controls::Raw), "@a\tUCid");
  EXPECT_EQ(text_row(BulkItem{"zz", std::nullopt, "bad input: e"}, Controls::Raw),
            "zz\tbad input: e");
}

// On a terminal, control characters in inputs and error texts are shown, not obeyed.
TEST(Text, ControlCharactersEscapedOnlyWhenAsked) {
  const struct {
    std::string_view raw;
    std::string_view escaped;
  } cases[] = {
      {"\x1b]0;owned\x07@a", "\\x1b]0;owned\\x07@a"},  // OSC: retitles the terminal
      {"\x1b[2J", "\\x1b[2J"},                         // clears the screen
      {std::string_view("a\0b\tc\nd\re\x7f", 10), "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
      {"\xC2\x9B"
       "2J \xC2\x80\xC2\x9F",
       "\\x9b2J \\x80\\x9f"},  // C1: CSI, PAD, APC
      {"\x9B"
       "2J\xFF",
       "\\x9b2J\\xff"},  // bytes that are not UTF-8
      // No-break space, é, a bidi override and a backslash written by the user are kept.
      {"\xC2\xA0"
       "caf\xC3\xA9 \xE2\x80\xAE \\x1b",
       "\xC2\xA0"
       "caf\xC3\xA9 \xE2\x80\xAE \\x1b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.raw), c.escaped) << c.escaped;
    EXPECT_EQ(shown(c.raw, Controls::Raw), c.raw) << c.escaped;
    EXPECT_EQ(text_row(BulkItem{std::string(c.raw), std::nullopt, "e: " + std::string(c.raw)},
                       Controls::Escaped),
              std::string(c.escaped) + "\te: " + std::string(c.escaped));
  }
  EXPECT_EQ(text_row(BulkItem{"@\x1b", "UCid", std::nullopt}, Controls::Raw), "@\x1b\tUCid");
  EXPECT_EQ(explain("@a\x1b[2J", Controls::Escaped),
            "bad input: not a valid URL or known YouTube id: @a\\x1b[2J");
}

TEST(Explain, EachKindAndBadInput) {
  const std::string id = "UC" + std::string(22, 'a');
  EXPECT_EQ(explain(" " + id + "/ ", Controls::Raw), "DirectId\t" + id);
  EXPECT_EQ(explain("@name", Controls::Raw), "Handle\tname\thttps://www.youtube.com/@name");
  EXPECT_EQ(explain("https://m.youtube.com/user/u1", Controls::Raw),
            "User\tu1\thttps://www.youtube.com/user/u1");
  EXPECT_EQ(explain("https://youtube.com/c/Cn", Controls::Raw),
            "Custom\tCn\thttps://www.youtube.com/c/Cn");
  EXPECT_EQ(explain("https://youtu.be/abcdefghijk", Controls::Raw),
            "Video\thttps://youtu.be/abcdefghijk\thttps://youtu.be/abcdefghijk");
  EXPECT_EQ(explain("https://www.youtube.com/playlist?list=PL1", Controls::Raw),
            "Playlist\thttps://www.youtube.com/playlist?list=PL1\t"
            "https://www.youtube.com/playlist?list=PL1");
  EXPECT_EQ(explain("hello", Controls::Raw),
            "bad input: not a valid URL or known YouTube id: hello");
}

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

}  // namespace
}  // namespace velqor::cli
