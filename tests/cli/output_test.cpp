// velqor-cli's line formats: CSV quoting as the desktop export writes it, text rows, explain lines
// and the trimming of standard-input lines.
#include "output.hpp"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

using commands::BulkItem;

TEST(Csv, EveryFieldQuotedQuotesDoubledNullEmpty) {
  EXPECT_EQ(csv_row(BulkItem{"a,\"b\"", "UCx", std::nullopt}), R"("a,""b""","UCx","")");
  EXPECT_EQ(csv_row(BulkItem{"", std::nullopt, "bad input: x\ny"}),
            "\"\",\"\",\"bad input: x\ny\"");
  EXPECT_EQ(CSV_HEADER, "url,channel_id,error");
}

TEST(Text, InputTabThenIdOrError) {
  EXPECT_EQ(text_row(BulkItem{"@a", "UCid", std::nullopt}), "@a\tUCid");
  EXPECT_EQ(text_row(BulkItem{"zz", std::nullopt, "bad input: e"}), "zz\tbad input: e");
}

TEST(Explain, EachKindAndBadInput) {
  const std::string id = "UC" + std::string(22, 'a');
  EXPECT_EQ(explain_line(" " + id + "/ "), "DirectId\t" + id);
  EXPECT_EQ(explain_line("@name"), "Handle\tname\thttps://www.youtube.com/@name");
  EXPECT_EQ(explain_line("https://m.youtube.com/user/u1"),
            "User\tu1\thttps://www.youtube.com/user/u1");
  EXPECT_EQ(explain_line("https://youtube.com/c/Cn"), "Custom\tCn\thttps://www.youtube.com/c/Cn");
  EXPECT_EQ(explain_line("https://youtu.be/abcdefghijk"),
            "Video\thttps://youtu.be/abcdefghijk\thttps://youtu.be/abcdefghijk");
  EXPECT_EQ(explain_line("https://www.youtube.com/playlist?list=PL1"),
            "Playlist\thttps://www.youtube.com/playlist?list=PL1\t"
            "https://www.youtube.com/playlist?list=PL1");
  EXPECT_EQ(explain_line("hello"), "bad input: not a valid URL or known YouTube id: hello");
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
