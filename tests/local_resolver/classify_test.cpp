// Input classification: every rule and its edge cases as one table of inputs and outcomes, the
// page URL of each kind, the error display texts, and inputs that must neither crash nor hang.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "test_support/allocation_counter.hpp"

namespace lr = velqor::local_resolver;
using lr::TargetKind;

namespace {

const std::string ID = "UCabcdefghijklmnopqrstuv";  // UC and 22 letters
const std::string VID = "dQw4w9WgXcQ";
const std::string NOT_URL = "not a valid URL or known YouTube id: ";
const std::string UNRECOGNIZED = "unrecognized YouTube URL: ";
const std::string NO_VIDEO = "youtu.be URL has no valid video id: ";

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

struct Case {
  std::string input;
  std::optional<TargetKind> kind;  // nothing: a BadInput failure
  std::string text;                // the carried text, or the failure text
};

Case ok(std::string input, TargetKind kind, std::string text) {
  return {std::move(input), kind, std::move(text)};
}
Case bad(std::string input, std::string text) {
  return {std::move(input), std::nullopt, std::move(text)};
}
// A Video or Playlist target carries the cleaned input, here equal to the input.
Case same(std::string input, TargetKind kind) {
  std::string text = input;
  return {std::move(input), kind, std::move(text)};
}

void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

void expect_outcome(const Case& c) {
  const auto result = lr::classify_input(c.input);
  if (c.kind) {
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(lr::kind_name(result->kind), lr::kind_name(*c.kind));
    EXPECT_EQ(result->text, c.text);
  } else {
    ASSERT_FALSE(result.ok()) << lr::kind_name(result->kind) << " " << result->text;
    EXPECT_EQ(result.error().kind, lr::ErrorKind::BadInput);
    EXPECT_EQ(result.error().text, c.text);
  }
}

class ClassifyTest : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifyTest, YieldsTargetOrBadInput) { expect_outcome(GetParam()); }

const std::string W = "https://www.youtube.com";

INSTANTIATE_TEST_SUITE_P(
    BareIds, ClassifyTest,
    ::testing::Values(
        ok("  " + ID + "//  ", TargetKind::DirectId, ID), ok(ID, TargetKind::DirectId, ID),
        ok("\t\r\n" + ID + "\n", TargetKind::DirectId, ID),
        bad(ID.substr(0, 23), NOT_URL + ID.substr(0, 23)), bad(ID + "w", NOT_URL + ID + "w"),
        bad("uc" + ID.substr(2), NOT_URL + "uc" + ID.substr(2)),
        // A channel ID of non-ASCII word characters is still a channel ID.
        ok("UC" + repeat("\xD0\x96", 22), TargetKind::DirectId, "UC" + repeat("\xD0\x96", 22)),
        ok("@name", TargetKind::Handle, "name"),
        ok(" @Some.Name_-9/ ", TargetKind::Handle, "Some.Name_-9"),
        ok("@" + repeat("a", 64), TargetKind::Handle, repeat("a", 64)), bad("@", NOT_URL + "@"),
        bad("@" + repeat("a", 65), NOT_URL + "@" + repeat("a", 65)),
        bad("@na me", NOT_URL + "@na me"), ok("@caf\xC3\xA9", TargetKind::Handle, "caf\xC3\xA9"),
        bad("@na%20me", NOT_URL + "@na%20me"), bad("@@name", NOT_URL + "@@name"),
        bad(VID, NOT_URL + VID), bad("somename", NOT_URL + "somename"),
        bad("www.youtube.com/@name", NOT_URL + "www.youtube.com/@name"),
        bad("youtube.com/watch?v=" + VID, NOT_URL + "youtube.com/watch?v=" + VID),
        bad("//www.youtube.com/@name", NOT_URL + "//www.youtube.com/@name"),
        bad("https://", NOT_URL + "https:"), bad("", NOT_URL), bad(" / ", NOT_URL)));

INSTANTIATE_TEST_SUITE_P(
    HandleUserCustom, ClassifyTest,
    ::testing::Values(ok("https://youtube.com/@name", TargetKind::Handle, "name"),
                      ok(W + "/@name", TargetKind::Handle, "name"),
                      ok("https://m.youtube.com/@name", TargetKind::Handle, "name"),
                      ok("http://www.youtube.com/@name", TargetKind::Handle, "name"),
                      ok("https://www.youtube.com:8443/@name", TargetKind::Handle, "name"),
                      ok("ftp://www.youtube.com/@name", TargetKind::Handle, "name"),
                      ok("foo://www.youtube.com/@name", TargetKind::Handle, "name"),
                      ok("https://user:pw@www.youtube.com/@name", TargetKind::Handle, "name"),
                      ok("https://WWW.YouTube.COM/@name", TargetKind::Handle, "name"),
                      ok("foo://M.YOUTUBE.COM/@Name", TargetKind::Handle, "Name"),
                      ok(W + "/@name/?x=1", TargetKind::Handle, "name"),
                      ok(W + "/@name///", TargetKind::Handle, "name"),
                      ok(W + "/@name#about", TargetKind::Handle, "name"),
                      ok(W + "/@" + repeat("b", 64), TargetKind::Handle, repeat("b", 64)),
                      bad(W + "/@" + repeat("b", 65), UNRECOGNIZED + W + "/@" + repeat("b", 65)),
                      bad(W + "/@name/videos", UNRECOGNIZED + W + "/@name/videos"),
                      bad(W + "/@", UNRECOGNIZED + W + "/@"),
                      bad(W + "/@na me", UNRECOGNIZED + W + "/@na me"),
                      ok(W + "/@caf\xC3\xA9", TargetKind::Handle, "caf\xC3\xA9"),
                      bad(W + "/user/caf\xC3\xA9", UNRECOGNIZED + W + "/user/caf\xC3\xA9"),
                      bad(W + "/c/caf%C3%A9", UNRECOGNIZED + W + "/c/caf%C3%A9"),
                      ok(W + "/user/Some_User", TargetKind::User, "Some_User"),
                      ok("https://m.youtube.com/user/x", TargetKind::User, "x"),
                      bad(W + "/USER/name", UNRECOGNIZED + W + "/USER/name"),
                      bad(W + "/user/a/b", UNRECOGNIZED + W + "/user/a/b"),
                      bad(W + "/user/", UNRECOGNIZED + W + "/user"),
                      ok(W + "/c/Some.Name-1", TargetKind::Custom, "Some.Name-1"),
                      bad(W + "/C/name", UNRECOGNIZED + W + "/C/name"),
                      bad(W + "/c/a%2Fb", UNRECOGNIZED + W + "/c/a%2Fb")));

// Handles in every script: letters, combining marks and decimal digits of any script, '_', '-',
// '.' and U+00B7, 1 to 64 code points; a "/@" segment is percent-decoded as UTF-8 first.
struct Handle {
  std::string name;
  bool valid;
};

const std::vector<Handle> HANDLES = {
    {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x81\xE3\x83\xA3\xE3\x83\xB3\xE3\x83"
     "\x8D\xE3\x83\xAB",
     true},                                          // 日本語チャンネル
    {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", true},  // 한국어
    {"\xD9\x82\xD9\x86\xD8\xA7\xD8\xA9_\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9",
     true},                                                // قناة_عربية
    {"\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB-1", true},  // Канал-1
    {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
     true},                                           // हिन्दी: Mc, Mn
    {"l\xC2\xB7l.2024", true},                        // l·l.2024
    {"\xD9\xA3\xD9\xA4\xD9\xA5", true},               // ٣٤٥ (Nd)
    {repeat("\xE6\x97\xA5", 64), true},               // 64 code points, 192 bytes
    {"\xE6\x97\xA5 \xE6\x9C\xAC", false},             // a space
    {"\xE6\x97\xA5\xE3\x80\x80\xE6\x9C\xAC", false},  // an ideographic space
    {"<b>x</b>", false},
    {"a\"b", false},
    {"a\xE2\x98\x85"
     "b",
     false},  // ★
    {"a$b", false},
    {"\xF0\x9F\x98\x80", false},  // an emoji
    {"a\xE2\x80\x8D"
     "b",
     false},  // zero-width joiner
    {"a\xE2\x80\x8C"
     "b",
     false},  // zero-width non-joiner
    {"a\xE2\x80\xAE"
     "b",
     false},  // right-to-left override
    {"\xE2\x80\x8F"
     "a",
     false},                              // right-to-left mark
    {repeat("\xE6\x97\xA5", 65), false},  // 65 code points
    {"a/b", false},
};

std::string percent_encoded(std::string_view bytes) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80 && byte != ' ' && byte != '"' && byte != '<' && byte != '>') {
      out += ch;
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

TEST(ClassifyHandles, EveryScriptAsInputAsUrlAndPercentEncoded) {
  for (const Handle& h : HANDLES) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(lr::is_valid_handle(h.name), h.valid);
    const std::string encoded = percent_encoded(h.name);
    if (h.valid) {
      expect_outcome(ok("@" + h.name, TargetKind::Handle, h.name));
      expect_outcome(ok(W + "/@" + h.name, TargetKind::Handle, h.name));
      expect_outcome(ok("https://m.youtube.com/@" + encoded + "/", TargetKind::Handle, h.name));
      // The page URL carries it percent-encoded as UTF-8 with upper-case hex.
      EXPECT_EQ(lr::page_url({TargetKind::Handle, h.name}), W + "/@" + encoded);
    } else {
      expect_outcome(bad("@" + h.name, NOT_URL + "@" + h.name));
      expect_outcome(bad(W + "/@" + encoded, UNRECOGNIZED + W + "/@" + encoded));
    }
  }
}

TEST(ClassifyHandles, PercentDecodingOnlyInUrlsAndOnlyToValidUtf8) {
  expect_outcome(ok(W + "/@%e6%97%a5", TargetKind::Handle, "\xE6\x97\xA5"));
  expect_outcome(ok(W + "/@%41b", TargetKind::Handle, "Ab"));
  for (const std::string invalid :
       {"%C3%28", "%E6%97", "%FF", "%ED%A0%80", "%C0%AF", "a%2Fb", "a%00b", "%40name"}) {
    expect_outcome(bad(W + "/@" + invalid, UNRECOGNIZED + W + "/@" + invalid));
  }
  // An "@" input is taken as typed: '%' is no handle character.
  expect_outcome(bad("@%E6%97%A5", NOT_URL + "@%E6%97%A5"));
  EXPECT_FALSE(lr::is_valid_handle(""));
  EXPECT_FALSE(lr::is_valid_handle("\xE6\x97"));
}

INSTANTIATE_TEST_SUITE_P(
    ChannelPaths, ClassifyTest,
    ::testing::Values(
        ok(W + "/channel/" + ID, TargetKind::DirectId, ID),
        ok(W + "/channel/" + ID + "/videos", TargetKind::DirectId, ID),
        ok("https://m.youtube.com/channel/" + ID + "?view=0", TargetKind::DirectId, ID),
        ok("https://youtube.com/channel/" + ID + "x", TargetKind::DirectId, ID),
        ok(W + "/foo/channel/" + ID, TargetKind::DirectId, ID),
        ok(W + "/@name/channel/" + ID, TargetKind::DirectId, ID),
        bad(W + "/channel/" + ID.substr(0, 23), UNRECOGNIZED + W + "/channel/" + ID.substr(0, 23)),
        bad(W + "/Channel/" + ID, UNRECOGNIZED + W + "/Channel/" + ID),
        // The query is not part of the path.
        bad(W + "/watch?v=x&c=/channel/" + ID, UNRECOGNIZED + W + "/watch?v=x&c=/channel/" + ID),
        bad("https://youtu.be/channel/" + ID, NO_VIDEO + "https://youtu.be/channel/" + ID)));

INSTANTIATE_TEST_SUITE_P(
    Videos, ClassifyTest,
    ::testing::Values(
        same(W + "/watch?v=" + VID, TargetKind::Video),
        same(W + "/watch?v=" + VID + "&list=PLx", TargetKind::Video),
        same(W + "/watch?list=PLx&v=" + VID + "&t=4", TargetKind::Video),
        same("http://m.youtube.com:8080/watch?v=" + VID + "#t=1", TargetKind::Video),
        same(W + "/watch/?v=" + VID, TargetKind::Video),
        same(W + "/watch?v=dQw4w9WgXc%51", TargetKind::Video),  // decoded: ...Q
        same(W + "/watch?v=" + repeat("%C3%A9", 11), TargetKind::Video),
        bad(W + "/watch?v=bad&v=" + VID, UNRECOGNIZED + W + "/watch?v=bad&v=" + VID),
        bad(W + "/watch?v=&v=" + VID, UNRECOGNIZED + W + "/watch?v=&v=" + VID),
        bad(W + "/watch?v=dQw4w9WgXc+", UNRECOGNIZED + W + "/watch?v=dQw4w9WgXc+"),
        bad(W + "/watch?V=" + VID, UNRECOGNIZED + W + "/watch?V=" + VID),
        bad(W + "/Watch?v=" + VID, UNRECOGNIZED + W + "/Watch?v=" + VID),
        bad(W + "/watch", UNRECOGNIZED + W + "/watch"),
        bad(W + "/watch#v=" + VID, UNRECOGNIZED + W + "/watch#v=" + VID),
        bad(W + "/?v=" + VID, UNRECOGNIZED + W + "/?v=" + VID),
        same(W + "/shorts/" + VID, TargetKind::Video),
        ok(W + "/shorts/" + VID + "/", TargetKind::Video, W + "/shorts/" + VID),
        same(W + "/shorts/" + VID + "/?feature=share", TargetKind::Video),
        same(W + "/live/" + VID + "?si=abc", TargetKind::Video),
        same(W + "/embed/" + VID + "?start=3", TargetKind::Video),
        bad(W + "/live/" + VID + "/extra", UNRECOGNIZED + W + "/live/" + VID + "/extra"),
        bad(W + "/shorts/" + VID + "x", UNRECOGNIZED + W + "/shorts/" + VID + "x"),
        bad(W + "/shorts//" + VID, UNRECOGNIZED + W + "/shorts//" + VID),
        bad(W + "/Shorts/" + VID, UNRECOGNIZED + W + "/Shorts/" + VID),
        bad(W + "/v/" + VID, UNRECOGNIZED + W + "/v/" + VID),
        same("https://youtu.be/" + VID, TargetKind::Video),
        ok("https://youtu.be/" + VID + "/", TargetKind::Video, "https://youtu.be/" + VID),
        same("https://youtu.be/" + VID + "?t=42", TargetKind::Video),
        same("https://youtu.be/" + VID + "/?t=42", TargetKind::Video),
        same("https://youtu.be//" + VID, TargetKind::Video),
        same("https://YOUTU.BE/" + VID, TargetKind::Video),
        bad("https://youtu.be/" + VID + "/extra", NO_VIDEO + "https://youtu.be/" + VID + "/extra"),
        bad("https://youtu.be/" + VID.substr(1), NO_VIDEO + "https://youtu.be/" + VID.substr(1)),
        bad("https://youtu.be/watch?v=" + VID, NO_VIDEO + "https://youtu.be/watch?v=" + VID),
        bad("https://youtu.be/", NO_VIDEO + "https://youtu.be")));

INSTANTIATE_TEST_SUITE_P(
    Playlists, ClassifyTest,
    ::testing::Values(same(W + "/playlist?list=PLabc", TargetKind::Playlist),
                      same(W + "/playlist?list=", TargetKind::Playlist),
                      same(W + "/playlist?list", TargetKind::Playlist),
                      same(W + "/playlist/?x=1&list=PL#top", TargetKind::Playlist),
                      bad(W + "/playlist?x=1", UNRECOGNIZED + W + "/playlist?x=1"),
                      bad(W + "/playlist", UNRECOGNIZED + W + "/playlist"),
                      bad(W + "/playlist?LIST=PL", UNRECOGNIZED + W + "/playlist?LIST=PL"),
                      bad(W + "/Playlist?list=PL", UNRECOGNIZED + W + "/Playlist?list=PL")));

INSTANTIATE_TEST_SUITE_P(
    Hosts, ClassifyTest,
    ::testing::Values(
        bad("mailto:someone@example.com", "host  is not a YouTube domain"),
        bad("data:text/plain,hi", "host  is not a YouTube domain"),
        bad("file:///etc/passwd", "host  is not a YouTube domain"),
        bad("youtube.com:443/@name", "host  is not a YouTube domain"),
        bad("https://music.youtube.com/watch?v=" + VID,
            "host music.youtube.com is not a YouTube domain"),
        bad("https://www.youtube.com./@name", "host www.youtube.com. is not a YouTube domain"),
        bad("https://youtu.be./" + VID, "host youtu.be. is not a YouTube domain"),
        bad("https://EXAMPLE.com/", "host example.com is not a YouTube domain"),
        bad("https://www.youtube.com.evil.test/@x",
            "host www.youtube.com.evil.test is not a YouTube domain"),
        bad("https://[::1]/@name", "host [::1] is not a YouTube domain"),
        bad("https://127.0.0.1/@name", "host 127.0.0.1 is not a YouTube domain"),
        bad(W, UNRECOGNIZED + W), bad(W + "/", UNRECOGNIZED + W),
        bad("https://youtube.com/?feature=x", UNRECOGNIZED + "https://youtube.com/?feature=x"),
        bad("https://m.youtube.com/#x", UNRECOGNIZED + "https://m.youtube.com/#x")));

// Unicode White_Space is trimmed from both ends; other invisible characters are not.
TEST(ClassifyWhiteSpace, EveryWhiteSpaceCharacterIsTrimmedOnBothSides) {
  const std::vector<std::string> white_space = {
      "\t",           "\n",           "\v",
      "\f",           "\r",           " ",
      "\xC2\x85",      // U+0085
      "\xC2\xA0",      // U+00A0
      "\xE1\x9A\x80",  // U+1680
      "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
      "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89",
      "\xE2\x80\x8A",  // U+2000..U+200A
      "\xE2\x80\xA8",  // U+2028
      "\xE2\x80\xA9",  // U+2029
      "\xE2\x80\xAF",  // U+202F
      "\xE2\x81\x9F",  // U+205F
      "\xE3\x80\x80",  // U+3000
  };
  std::string all;
  for (const std::string& ws : white_space) {
    SCOPED_TRACE(::testing::PrintToString(ws));
    all += ws;
    expect_outcome(ok(ws + ID + ws, TargetKind::DirectId, ID));
    expect_outcome(
        ok(ws + "https://youtu.be/" + VID + ws, TargetKind::Video, "https://youtu.be/" + VID));
  }
  expect_outcome(ok(all + "@name" + all, TargetKind::Handle, "name"));
  // Slashes go after the white space; white space before a slash stays.
  expect_outcome(ok(all + ID + "///" + all, TargetKind::DirectId, ID));
  expect_outcome(bad(ID + "/ /", NOT_URL + ID + "/ "));
}

TEST(ClassifyWhiteSpace, InvisibleNonWhiteSpaceIsKept) {
  for (const std::string ch :
       {"\xE2\x80\x8B" /* U+200B */, "\xEF\xBB\xBF" /* U+FEFF */, "\xE2\x80\x8D" /* U+200D */}) {
    SCOPED_TRACE(::testing::PrintToString(ch));
    expect_outcome(bad(ch + ID, NOT_URL + ch + ID));
    expect_outcome(bad(ch + "@name" + ch, NOT_URL + ch + "@name" + ch));
  }
  // U+200D is a word character, so as the 23rd character after UC it breaks the ID.
  expect_outcome(bad(ID + "\xE2\x80\x8D", NOT_URL + ID + "\xE2\x80\x8D"));
}

TEST(ClassifyWhiteSpace, CleanInputTrimsThenDropsSlashes) {
  EXPECT_EQ(lr::clean_input(" \xE3\x80\x80 a/b// \xC2\xA0"), "a/b");
  EXPECT_EQ(lr::clean_input("////"), "");
  EXPECT_EQ(lr::clean_input(" \t "), "");
  EXPECT_EQ(lr::clean_input("/a/"), "/a");
  EXPECT_EQ(lr::clean_input("a/ "), "a");
  // Ill-formed bytes are not white space and stop the trim, at either end.
  EXPECT_EQ(lr::clean_input(" \xC2 a \xA0 "), "\xC2 a \xA0");
  EXPECT_EQ(lr::clean_input("\xED\xA0\x80 x \xED\xA0\x80"), "\xED\xA0\x80 x \xED\xA0\x80");
  EXPECT_EQ(lr::clean_input("\xE3\x80 x\x80\x80"), "\xE3\x80 x\x80\x80");
}

// Nothing a user can paste may crash or hang classification.
TEST(ClassifyRobustness, HugeAndMalformedInputs) {
  constexpr std::size_t MB = 1 << 20;
  const std::string as = repeat("a", MB);
  expect_outcome(bad(as, NOT_URL + as));
  expect_outcome(bad(repeat("/", MB), NOT_URL));
  expect_outcome(bad(repeat(" ", MB), NOT_URL));
  expect_outcome(
      bad(repeat("\xE3\x80\x80", MB / 3) + "x" + repeat("\xC2\xA0", MB / 2), NOT_URL + "x"));
  expect_outcome(bad("@" + as, NOT_URL + "@" + as));
  expect_outcome(bad(W + "/" + as, UNRECOGNIZED + W + "/" + as));
  expect_outcome(bad(W + "/@" + as, UNRECOGNIZED + W + "/@" + as));
  const std::string near_misses = repeat("/channel/UC" + repeat("x", 21) + "!", MB / 34);
  expect_outcome(bad(W + near_misses, UNRECOGNIZED + W + near_misses));
  expect_outcome(bad(W + "/watch?" + repeat("v=x&", MB / 4),
                     UNRECOGNIZED + W + "/watch?" + repeat("v=x&", MB / 4)));
  expect_outcome(same(W + "/playlist?" + repeat("a=b&", MB / 4) + "list=", TargetKind::Playlist));

  expect_outcome(bad(std::string(1, '\0'), NOT_URL + std::string(1, '\0')));
  expect_outcome(bad(std::string("\0", 1) + ID, NOT_URL + std::string("\0", 1) + ID));
  expect_outcome(
      bad(W + std::string("/@na\0me", 7), UNRECOGNIZED + W + std::string("/@na\0me", 7)));
  expect_outcome(bad("\xFF\xFE" + ID, NOT_URL + "\xFF\xFE" + ID));
  expect_outcome(bad(ID + "\xED\xA0\x80", NOT_URL + ID + "\xED\xA0\x80"));
  expect_outcome(bad("\xED\xA0\x80@name", NOT_URL + "\xED\xA0\x80@name"));
  expect_outcome(bad(W + "/@\xC0\xAF", UNRECOGNIZED + W + "/@\xC0\xAF"));
  expect_outcome(bad("https://youtu.be/" + VID.substr(1) + "\xFF",
                     NO_VIDEO + "https://youtu.be/" + VID.substr(1) + "\xFF"));
}

TEST(PageUrl, EachKindGivesItsPage) {
  const struct {
    lr::LookupTarget target;
    std::string url;
  } cases[] = {
      {{TargetKind::Handle, "Some.Name"}, "https://www.youtube.com/@Some.Name"},
      {{TargetKind::User, "SomeUser"}, "https://www.youtube.com/user/SomeUser"},
      {{TargetKind::Custom, "some_name"}, "https://www.youtube.com/c/some_name"},
      {{TargetKind::Video, "http://youtu.be/" + VID + "?t=1#x"}, "http://youtu.be/" + VID + "?t=1"},
      {{TargetKind::Handle, "caf\xC3\xA9"}, "https://www.youtube.com/@caf%C3%A9"},
      {{TargetKind::Playlist, W + ":444/playlist?list=PL"}, W + ":444/playlist?list=PL"},
      {{TargetKind::DirectId, ID}, W + "/channel/" + ID},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lr::page_url(c.target), c.url) << lr::kind_name(c.target.kind);
  }
}

// Whatever host, scheme or port the input used, a name's page is on the page origin.
TEST(PageUrl, NamesAreFetchedFromThePageOrigin) {
  const struct {
    std::string input;
    std::string url;
  } cases[] = {
      {"@name", "https://www.youtube.com/@name"},
      {"https://m.youtube.com/@name", "https://www.youtube.com/@name"},
      {"http://youtube.com:81/@name/", "https://www.youtube.com/@name"},
      {"foo://YouTube.com/user/Old", "https://www.youtube.com/user/Old"},
      {"https://user@m.youtube.com/c/Cust?x=1#y", "https://www.youtube.com/c/Cust"},
      {" https://m.youtube.com/shorts/" + VID + "/ ", "https://m.youtube.com/shorts/" + VID},
  };
  for (const auto& c : cases) {
    const auto target = lr::classify_input(c.input);
    ASSERT_TRUE(target.ok()) << c.input;
    EXPECT_EQ(lr::page_url(*target), c.url) << c.input;
  }
}

// Video and playlist pages are serialized from the parsed record: the host fetched is the host
// classified, libcurl gets a URL it reads the same way, and no credentials or fragment go out.
// The target keeps the input as typed, for error texts.
TEST(PageUrl, VideoAndPlaylistPagesComeFromTheParsedRecord) {
  const struct {
    std::string input;
    std::string url;
  } cases[] = {
      {std::string("https://evil.example") + '\0' + "@www.youtube.com/watch?v=" + VID,
       W + "/watch?v=" + VID},
      {W + "/watch?v=" + VID + "&feature=share it", W + "/watch?v=" + VID + "&feature=share%20it"},
      {"https://www.you\ttube.com/watch?v=" + VID, W + "/watch?v=" + VID},
      {"https:\\\\www.youtube.com\\watch?v=" + VID, W + "/watch?v=" + VID},
      {"https://user:pw@m.youtube.com/shorts/" + VID + "#t=3",
       "https://m.youtube.com/shorts/" + VID},
      {"https://YouTu.be/" + VID + "?si=x#y", "https://youtu.be/" + VID + "?si=x"},
      {"https://www.youtube.com:444/playlist?list=PL a", W + ":444/playlist?list=PL%20a"},
      {"http://www.youtube.com/watch?v=" + VID, "http://www.youtube.com/watch?v=" + VID},
      // Embed pages no longer name the owner: the video's watch page is asked for instead.
      {W + "/embed/" + VID + "?start=3", W + "/watch?v=" + VID},
      {"http://user@youtube.com:81/embed/" + VID + "/#x", W + "/watch?v=" + VID},
      {"https://m.youtube.com/embed/" + VID, W + "/watch?v=" + VID},
  };
  for (const auto& c : cases) {
    const auto target = lr::classify_input(c.input);
    ASSERT_TRUE(target.ok()) << c.input;
    EXPECT_EQ(target->text, c.input);
    EXPECT_EQ(lr::page_url(*target), c.url) << c.input;
  }
}

TEST(KindName, NamesEveryKind) {
  const std::pair<TargetKind, std::string_view> cases[] = {
      {TargetKind::DirectId, "DirectId"}, {TargetKind::Handle, "Handle"},
      {TargetKind::User, "User"},         {TargetKind::Custom, "Custom"},
      {TargetKind::Video, "Video"},       {TargetKind::Playlist, "Playlist"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(lr::kind_name(kind), name);
}

TEST(ResolveErrorText, PrefixesTheKind) {
  const std::pair<lr::ResolveError, std::string> cases[] = {
      {{lr::ErrorKind::Network, "https://x returned HTTP 404 Not Found"},
       "network: https://x returned HTTP 404 Not Found"},
      {{lr::ErrorKind::Parse, "no canonical channel link or channelId JSON in https://x"},
       "parse: no canonical channel link or channelId JSON in https://x"},
      {{lr::ErrorKind::BadInput, "unrecognized YouTube URL: https://www.youtube.com"},
       "bad input: unrecognized YouTube URL: https://www.youtube.com"},
      {{lr::ErrorKind::BadInput, ""}, "bad input: "},
      {{lr::ErrorKind::Cancelled, ""}, "cancelled"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display_text(), text);
  const auto failure = lr::classify_input("https://www.youtube.com/");
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().display_text(),
            "bad input: unrecognized YouTube URL: https://www.youtube.com");
}

TEST(ClassifyCost, BareChannelIdAllocatesOnlyTheResult) {
  const std::string input = "  " + ID + "/ ";
  const std::size_t before = velqor::test::allocation_count();
  const auto result = lr::classify_input(input);
  const std::size_t after = velqor::test::allocation_count();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->text, ID);
  EXPECT_EQ(after - before, 1u);  // the 24-byte text of the result
}

// Classification keeps no state: concurrent callers see the same outcomes as a single one.
TEST(ClassifyConcurrency, ConcurrentCallsAgree) {
  const std::vector<std::string> inputs = {ID,
                                           "@name",
                                           W + "/channel/" + ID,
                                           W + "/watch?v=" + VID,
                                           "https://youtu.be/x",
                                           W + "/playlist?list=PL",
                                           "mailto:a@b",
                                           "nonsense",
                                           "UC" + repeat("\xE4\xB8\xAD", 22)};
  std::vector<std::string> expected;
  for (const auto& input : inputs) {
    const auto r = lr::classify_input(input);
    expected.push_back(r.ok() ? std::string(lr::kind_name(r->kind)) + r->text
                              : r.error().display_text());
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 500; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const auto r = lr::classify_input(inputs[i]);
          const std::string got =
              r.ok() ? std::string(lr::kind_name(r->kind)) + r->text : r.error().display_text();
          if (got != expected[i]) mismatches.fetch_add(1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
