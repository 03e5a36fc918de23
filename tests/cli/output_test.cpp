// velqor-cli's line formats: CSV quoting as the desktop export writes it, text rows with and
// without names, explain lines, and control characters on a terminal.
#include "output.hpp"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

std::string explain(std::string_view input, Controls controls) {
  return explain_line(local_resolver::classify_input(input), controls);
}

using commands::BulkItem;

TEST(Csv, EveryFieldQuotedQuotesDoubledNullEmpty) {
  EXPECT_EQ(csv_row(BulkItem{"a,\"b\"", "UCx", std::nullopt}, Controls::Raw),
            R"("a,""b""","UCx","","","")");
  EXPECT_EQ(csv_row(BulkItem{"", std::nullopt, "bad input: x\ny"}, Controls::Raw),
            "\"\",\"\",\"bad input: x\ny\",\"\",\"\"");
  EXPECT_EQ(csv_row(BulkItem{"@a", "UCx", std::nullopt, "Say \"Hi\", Bob", "@a"}, Controls::Raw),
            R"("@a","UCx","","Say ""Hi"", Bob","@a")");
  EXPECT_EQ(CSV_HEADER, "url,channel_id,error,channel_name,channel_handle");
}

// On a terminal each field shows its control characters as the text format does, then is quoted;
// to a pipe or a file the row is byte-exact.
TEST(Csv, ControlCharactersEscapedOnATerminalOnly) {
  const BulkItem item{"x\x1b]0;PWNED\x07y", std::nullopt, "bad input: x\x1b]0;PWNED\x07y",
                      std::nullopt, std::nullopt};
  EXPECT_EQ(csv_row(item, Controls::Escaped),
            R"("x\x1b]0;PWNED\x07y","","bad input: x\x1b]0;PWNED\x07y","","")");
  EXPECT_EQ(csv_row(item, Controls::Raw),
            "\"x\x1b]0;PWNED\x07y\",\"\",\"bad input: x\x1b]0;PWNED\x07y\",\"\",\"\"");
  EXPECT_EQ(csv_row(BulkItem{"a\"\xC2\x9B", "UCx", std::nullopt, "N\n", "@h"}, Controls::Escaped),
            R"("a""\x9b","UCx","","N\x0a","@h")");
}

TEST(Text, InputTabThenIdOrError) {
  EXPECT_EQ(text_row(BulkItem{"@a", "UCid", std::nullopt}, Controls::Raw), "@a\tUCid");
  EXPECT_EQ(text_row(BulkItem{"zz", std::nullopt, "bad input: e"}, Controls::Raw),
            "zz\tbad input: e");
}

// --names: the ID, the name and the handle separated by tabs, an unknown one empty; a failure
// keeps its error text alone.
TEST(Text, NamesBesideTheId) {
  const BulkItem named{"@a", "UCid", std::nullopt, "Hospital Records", "@hospitalrecords"};
  const BulkItem bare{"UCid", "UCid", std::nullopt};
  const BulkItem failed{"zz", std::nullopt, "bad input: e"};
  EXPECT_EQ(answer_line(named, Controls::Raw, Columns::IdAndNames),
            "UCid\tHospital Records\t@hospitalrecords");
  EXPECT_EQ(answer_line(named, Controls::Raw, Columns::Id), "UCid");
  EXPECT_EQ(answer_line(bare, Controls::Raw, Columns::IdAndNames), "UCid\t\t");
  EXPECT_EQ(answer_line(failed, Controls::Raw, Columns::IdAndNames), "bad input: e");
  EXPECT_EQ(text_row(named, Controls::Raw, Columns::IdAndNames),
            "@a\tUCid\tHospital Records\t@hospitalrecords");
  EXPECT_EQ(text_row(BulkItem{"@b", "UCid", std::nullopt, "\x1b[2J", std::nullopt},
                     Controls::Escaped, Columns::IdAndNames),
            "@b\tUCid\t\\x1b[2J\t");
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

}  // namespace
}  // namespace velqor::cli
