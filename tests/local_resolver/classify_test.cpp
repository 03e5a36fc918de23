// Input classification: every rule and its edge cases as one table of inputs and outcomes (kind,
// carried text and page URL, or the refusal's text), the error display texts, and inputs that
// must neither crash nor hang.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "test_support/allocation_counter.hpp"

namespace lr = velqor::local_resolver;
using lr::TargetKind;

namespace {

const std::string ID = "UCabcdefghijklmnopqrstuv";  // UC and 22 letters
const std::string UPLOADS = "UUabcdefghijklmnopqrstuv";
const std::string VID = "dQw4w9WgXcQ";
const std::string NOT_URL = "not a valid URL or known YouTube id: ";
// Used when the input parses as a URL on a recognized host but no rule for its path and query
// matches.
const std::string UNRECOGNIZED = "unrecognized YouTube URL: ";
// Used for youtu.be links whose path is not a single valid video ID.
const std::string NO_VIDEO = "youtu.be URL has no valid video id: ";
// Used for playlist links whose list value is missing, empty, "PL" alone, or one of the
// viewer-only or generated lists.
const std::string NO_OWNER =
    "playlist has no public owner (Watch later, Liked videos, a mix or an empty list): ";
// The page origin. Handle, user, custom and vanity pages in these tables are expected on it
// whatever host or scheme the input used, and so are the canonical watch and playlist pages.
const std::string W = "https://www.youtube.com";
// The canonical watch page that embed, legacy and other-host video links are expected to map to.
const std::string WATCH = W + "/watch?v=" + VID;

// Concatenates n copies of piece. For example, repeat("ab", 3) is "ababab", and n == 0 gives an
// empty string. Reserving first keeps the megabyte-sized inputs below to one allocation each.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

// One table row: the input handed to classify_input, and either the expected target or the
// expected BadInput failure.
struct Case {
  // Passed to the classifier unchanged; it may hold NUL bytes, which std::string carries.
  std::string input;
  std::optional<TargetKind> kind;  // nothing: a BadInput failure
  std::string text;                // the carried text, or the failure text
  std::string page;                // the page URL (empty for DirectId)
};

// Spells out every field. Used where the carried text differs from the input, or where the page
// needs percent-encoding that name() would not add.
Case ok(std::string input, TargetKind kind, std::string text, std::string page) {
  return {std::move(input), kind, std::move(text), std::move(page)};
}
// A failure row; its page stays empty.
Case bad(std::string input, std::string text) {
  return {std::move(input), std::nullopt, std::move(text), {}};
}
// A channel-ID row: the carried text is the 24-character UC ID and the page is empty.
Case direct(std::string input, std::string id) {
  return {std::move(input), TargetKind::DirectId, std::move(id), {}};
}
// A Video or Playlist target carries the cleaned input, here equal to the input.
Case same(std::string input, TargetKind kind, std::string page) {
  // Copied before the return because the braced list moves input first; reading input after that
  // would see a moved-from string.
  std::string text = input;
  return {std::move(input), kind, std::move(text), std::move(page)};
}
// A name's page on the page origin.
Case name(std::string input, TargetKind kind, std::string text, std::string_view prefix) {
  // Built before text is moved into the result. The text is appended raw, so name() only fits
  // names that need no encoding, and non-ASCII rows use ok() with a percent-encoded page. Example:
  // name(W + "/user/x", User, "x", "/user/") expects the page W + "/user/x".
  std::string page = W + std::string(prefix) + text;
  return {std::move(input), kind, std::move(text), std::move(page)};
}
Case handle(std::string input, std::string text) {
  // Expects the page W + "/@" + text, so text must need no percent-encoding.
  return name(std::move(input), TargetKind::Handle, std::move(text), "/@");
}

// Found by googletest through argument-dependent lookup. Printing only the input keeps parameter
// output short, while the assertion messages show the expected fields.
void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

void expect_outcome(const Case& c) {
  const auto result = lr::classify_input(c.input);
  if (c.kind) {
    // The streamed message is evaluated only when the assertion fails, that is, when result holds
    // an error, so error() is valid there. ASSERT then returns before the target accessors below
    // run.
    ASSERT_TRUE(result.ok()) << result.error().text;
    // Compares names rather than enum values so that a mismatch prints readable kinds.
    EXPECT_EQ(lr::kind_name(result->kind), lr::kind_name(*c.kind));
    EXPECT_EQ(result->text, c.text);
    EXPECT_EQ(result->page_url, c.page);
  } else {
    // Mirror of the success branch: the message runs only when result is ok, so reading the target
    // is valid and shows what was classified instead.
    ASSERT_FALSE(result.ok()) << lr::kind_name(result->kind) << " " << result->text;
    // Each refusal checked here must be BadInput; the other error kinds belong to later resolution
    // steps.
    EXPECT_EQ(result.error().kind, lr::ErrorKind::BadInput);
    // Exact match, so the prefix, the cleaned input and any host text must all agree byte for
    // byte.
    EXPECT_EQ(result.error().text, c.text);
  }
}

// Parameterized fixture with no state of its own; each INSTANTIATE_TEST_SUITE_P below supplies one
// table of Case rows.
class ClassifyTest : public ::testing::TestWithParam<Case> {};

// Each row becomes its own test instance, so one failing row does not hide the others.
TEST_P(ClassifyTest, YieldsTargetOrBadInput) { expect_outcome(GetParam()); }

// Bare inputs. Surrounding white space and trailing slashes are removed before matching. A channel
// ID must be exactly "UC" plus 22 ASCII ID characters, and a handle needs its '@' and 1 to 64
// characters. Non-ASCII handles carry decoded text while the page carries them percent-encoded.
// Empty or slash-only input cleans to nothing and fails with the bare NOT_URL prefix.
INSTANTIATE_TEST_SUITE_P(
    BareIds, ClassifyTest,
    ::testing::Values(
        direct("  " + ID + "//  ", ID), direct(ID, ID), direct("\t\r\n" + ID + "\n", ID),
        bad(ID.substr(0, 23), NOT_URL + ID.substr(0, 23)), bad(ID + "w", NOT_URL + ID + "w"),
        bad("uc" + ID.substr(2), NOT_URL + "uc" + ID.substr(2)),
        // Channel IDs are ASCII: look-alike letters and invisible joiners make no ID.
        bad("UC" + repeat("\xD0\x90", 21) + "\xE2\x80\x8D",
            NOT_URL + "UC" + repeat("\xD0\x90", 21) + "\xE2\x80\x8D"),
        bad("UC" + repeat("\xD0\x96", 22), NOT_URL + "UC" + repeat("\xD0\x96", 22)),
        // A channel's uploads playlist is that channel.
        direct(UPLOADS, ID), direct(" " + UPLOADS + "/", ID),
        bad(UPLOADS.substr(0, 23), NOT_URL + UPLOADS.substr(0, 23)), handle("@name", "name"),
        handle(" @Some.Name_-9/ ", "Some.Name_-9"), handle("@" + repeat("a", 64), repeat("a", 64)),
        bad("@", NOT_URL + "@"), bad("@" + repeat("a", 65), NOT_URL + "@" + repeat("a", 65)),
        bad("@na me", NOT_URL + "@na me"),
        ok("@caf\xC3\xA9", TargetKind::Handle, "caf\xC3\xA9", W + "/@caf%C3%A9"),
        bad("@na%20me", NOT_URL + "@na%20me"), bad("@@name", NOT_URL + "@@name"),
        // A bare video ID or a name without '@' could be either: refused.
        bad(VID, NOT_URL + VID), bad("somename", NOT_URL + "somename"),
        bad("https://", NOT_URL + "https:"), bad("", NOT_URL), bad(" / ", NOT_URL)));

// Handle, user and custom URLs. Scheme, port, userinfo, query, fragment and trailing slashes do
// not matter, and the host matches in any case, but the path keywords "user" and "c" are
// case-sensitive. W + "/user/" fails showing "/user" because trailing slashes are cleaned before
// the text is built. Custom names are percent-decoded as UTF-8, user names must stay ASCII, and a
// decoded '/' is refused.
INSTANTIATE_TEST_SUITE_P(
    HandleUserCustom, ClassifyTest,
    ::testing::Values(handle("https://youtube.com/@name", "name"), handle(W + "/@name", "name"),
                      handle("https://m.youtube.com/@name", "name"),
                      handle("http://www.youtube.com/@name", "name"),
                      handle("https://www.youtube.com:8443/@name", "name"),
                      handle("ftp://www.youtube.com/@name", "name"),
                      handle("foo://www.youtube.com/@name", "name"),
                      handle("https://user:pw@www.youtube.com/@name", "name"),
                      handle("https://WWW.YouTube.COM/@name", "name"),
                      handle("foo://M.YOUTUBE.COM/@Name", "Name"),
                      handle(W + "/@name/?x=1", "name"), handle(W + "/@name///", "name"),
                      handle(W + "/@name#about", "name"),
                      handle(W + "/@" + repeat("b", 64), repeat("b", 64)),
                      bad(W + "/@" + repeat("b", 65), UNRECOGNIZED + W + "/@" + repeat("b", 65)),
                      bad(W + "/@", UNRECOGNIZED + W + "/@"),
                      bad(W + "/@na me", UNRECOGNIZED + W + "/@na me"),
                      ok(W + "/@caf\xC3\xA9", TargetKind::Handle, "caf\xC3\xA9", W + "/@caf%C3%A9"),
                      // User names stay ASCII; custom names follow the handle rules.
                      bad(W + "/user/caf\xC3\xA9", UNRECOGNIZED + W + "/user/caf\xC3\xA9"),
                      bad(W + "/user/caf%C3%A9", UNRECOGNIZED + W + "/user/caf%C3%A9"),
                      ok(W + "/c/caf%C3%A9", TargetKind::Custom, "caf\xC3\xA9", W + "/c/caf%C3%A9"),
                      ok(W + "/c/\xE6\x97\xA5\xE6\x9C\xAC", TargetKind::Custom,
                         "\xE6\x97\xA5\xE6\x9C\xAC", W + "/c/%E6%97%A5%E6%9C%AC"),
                      name(W + "/user/Some_User", TargetKind::User, "Some_User", "/user/"),
                      name("https://m.youtube.com/user/x", TargetKind::User, "x", "/user/"),
                      bad(W + "/USER/name", UNRECOGNIZED + W + "/USER/name"),
                      bad(W + "/user/", UNRECOGNIZED + W + "/user"),
                      name(W + "/c/Some.Name-1", TargetKind::Custom, "Some.Name-1", "/c/"),
                      bad(W + "/C/name", UNRECOGNIZED + W + "/C/name"),
                      bad(W + "/c/a%2Fb", UNRECOGNIZED + W + "/c/a%2Fb")));

// Channel tabs and sub-pages: the first segments decide, and the page is the channel's own.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ClassifyTest,
    ::testing::Values(handle(W + "/@name/videos", "name"), handle(W + "/@name/shorts", "name"),
                      handle(W + "/@name/streams/", "name"),
                      handle(W + "/@name/search?query=a+b", "name"),
                      handle("https://m.youtube.com/@name/community?x=1#y", "name"),
                      ok(W + "/@caf%C3%A9/featured", TargetKind::Handle, "caf\xC3\xA9",
                         W + "/@caf%C3%A9"),
                      name(W + "/c/Name/about", TargetKind::Custom, "Name", "/c/"),
                      name(W + "/user/a/b", TargetKind::User, "a", "/user/"),
                      name(W + "/user/Name/playlists?view=1", TargetKind::User, "Name", "/user/"),
                      direct(W + "/channel/" + ID + "/videos", ID),
                      bad(W + "/@na%20me/videos", UNRECOGNIZED + W + "/@na%20me/videos")));

// Links pasted without a scheme are read as https; any letter case in the host.
INSTANTIATE_TEST_SUITE_P(
    Schemeless, ClassifyTest,
    ::testing::Values(handle("youtube.com/@name", "name"), handle("www.youtube.com/@name", "name"),
                      handle("m.youtube.com/@name/videos", "name"),
                      handle("//www.youtube.com/@name", "name"),
                      ok("WWW.YouTube.com/watch?v=" + VID, TargetKind::Video,
                         "WWW.YouTube.com/watch?v=" + VID, WATCH),
                      ok("youtube.com/watch?v=" + VID, TargetKind::Video,
                         "youtube.com/watch?v=" + VID, "https://youtube.com/watch?v=" + VID),
                      ok("youtu.be/" + VID, TargetKind::Video, "youtu.be/" + VID,
                         "https://youtu.be/" + VID),
                      ok("music.youtube.com/watch?v=" + VID, TargetKind::Video,
                         "music.youtube.com/watch?v=" + VID, WATCH),
                      ok("www.youtubekids.com/watch?v=" + VID, TargetKind::Video,
                         "www.youtubekids.com/watch?v=" + VID, WATCH),
                      direct("studio.youtube.com/channel/" + ID + "/videos", ID),
                      bad("youtube.com", UNRECOGNIZED + "youtube.com"),
                      bad("youtube.com?v=" + VID, UNRECOGNIZED + "youtube.com?v=" + VID),
                      bad("youtube.community/@name", NOT_URL + "youtube.community/@name"),
                      bad("www.youtube.com.evil.test/@x", NOT_URL + "www.youtube.com.evil.test/@x"),
                      bad("youtube.com:443/@name", "host  is not a YouTube domain"),
                      bad("example.com/@name", NOT_URL + "example.com/@name")));

// A "/channel/" segment anywhere in the path yields the ID, even after other segments or with
// characters after the 24. A 23-character ID, a capitalized keyword or non-ASCII letters are
// refused. On youtu.be the path is read as a video ID instead, so the failure is NO_VIDEO.
INSTANTIATE_TEST_SUITE_P(
    ChannelPaths, ClassifyTest,
    ::testing::Values(
        direct(W + "/channel/" + ID, ID),
        direct("https://m.youtube.com/channel/" + ID + "?view=0", ID),
        direct("https://youtube.com/channel/" + ID + "x", ID), direct(W + "/foo/channel/" + ID, ID),
        direct(W + "/@name/channel/" + ID, ID),
        bad(W + "/channel/" + ID.substr(0, 23), UNRECOGNIZED + W + "/channel/" + ID.substr(0, 23)),
        bad(W + "/Channel/" + ID, UNRECOGNIZED + W + "/Channel/" + ID),
        bad(W + "/channel/UC" + repeat("\xD0\x90", 22),
            UNRECOGNIZED + W + "/channel/UC" + repeat("\xD0\x90", 22)),
        // The query is not part of the path.
        bad(W + "/watch?v=x&c=/channel/" + ID, UNRECOGNIZED + W + "/watch?v=x&c=/channel/" + ID),
        bad("https://youtu.be/channel/" + ID, NO_VIDEO + "https://youtu.be/channel/" + ID)));
// Handles in every script: letters, combining marks and decimal digits of any script, '_', '-',
// '.' and U+00B7, 1 to 64 code points; a "/@" segment is percent-decoded as UTF-8 first.
struct Handle {
  // Raw UTF-8 bytes of the handle, without the '@'.
  std::string name;
  // Expected result of is_valid_handle and of classification; valid names must also round-trip
  // through URLs.
  bool valid;
};

// Valid rows span several scripts, a middle dot, non-Latin digits and exactly 64 code points.
// Invalid rows cover spaces, markup and symbol characters, an emoji, invisible format characters,
// 65 code points and a slash. The 64-code-point row is 192 bytes, so the limit counts code points,
// not bytes.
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

// Percent-encodes every byte of 0x80 or above, plus the ASCII space, double quote, '<', '>' and
// '/'. Other ASCII, including '%', '$' and '.', is left as is. For example, "a b" becomes "a%20b"
// and the byte 0xE6 becomes "%E6". Upper-case hex matches the page URLs the tables expect.
std::string percent_encoded(std::string_view bytes) {
  // Indexed by a 4-bit nibble, so 0 to 15 map to one hex digit each.
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    // char may be signed. Without the cast, a byte such as 0xE6 would be negative, pass the < 0x80
    // test and be copied raw.
    const auto byte = static_cast<unsigned char>(ch);
    // Encoding '/' keeps a name like "a/b" inside one path segment, so the URL form tests a
    // decoded slash rather than an extra segment.
    if (byte < 0x80 && byte != ' ' && byte != '"' && byte != '<' && byte != '>' && byte != '/') {
      out += ch;
    } else {
      out += '%';
      // High nibble first: 0xE6 >> 4 is 14, giving 'E', and 0xE6 & 0xF is 6, giving '6'.
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

TEST(ClassifyHandles, EveryScriptAsInputAsUrlAndPercentEncoded) {
  // Each row is checked three ways: as a bare "@" input, raw inside a URL, and percent-encoded on
  // the mobile host with a trailing slash. Valid rows must yield the same text and page every
  // time.
  for (const Handle& h : HANDLES) {
    // Labels any failure inside the loop with the handle's bytes, since all rows share one test.
    SCOPED_TRACE(h.name);
    // The predicate and the classifier must agree on every row.
    EXPECT_EQ(lr::is_valid_handle(h.name), h.valid);
    const std::string encoded = percent_encoded(h.name);
    if (h.valid) {
      // The page URL carries it percent-encoded as UTF-8 with upper-case hex.
      const std::string page = W + "/@" + encoded;
      expect_outcome(ok("@" + h.name, TargetKind::Handle, h.name, page));
      expect_outcome(ok(W + "/@" + h.name, TargetKind::Handle, h.name, page));
      expect_outcome(
          ok("https://m.youtube.com/@" + encoded + "/", TargetKind::Handle, h.name, page));
    } else {
      // Bare refusals carry the input unchanged; URL refusals carry the encoded URL as typed, not
      // its decoding.
      expect_outcome(bad("@" + h.name, NOT_URL + "@" + h.name));
      expect_outcome(bad(W + "/@" + encoded, UNRECOGNIZED + W + "/@" + encoded));
    }
  }
}

TEST(ClassifyHandles, PercentDecodingOnlyInUrlsAndOnlyToValidUtf8) {
  // Lower-case hex is accepted in the input and re-encoded in upper case in the page: "%e6%97%a5"
  // decodes to three bytes and the page shows "%E6%97%A5".
  expect_outcome(ok(W + "/@%e6%97%a5", TargetKind::Handle, "\xE6\x97\xA5", W + "/@%E6%97%A5"));
  // Percent-decoding applies to ASCII too: "%41" is 'A', and the plain page then needs no
  // encoding.
  expect_outcome(handle(W + "/@%41b", "Ab"));
  // Ill-formed UTF-8 after decoding is refused: a bad continuation byte, a truncated sequence, a
  // byte never valid in UTF-8, an encoded surrogate or an overlong form. Decodings to '/', NUL and
  // '@' are refused too, since none of these is a handle character.
  for (const std::string invalid :
       {"%C3%28", "%E6%97", "%FF", "%ED%A0%80", "%C0%AF", "a%2Fb", "a%00b", "%40name"}) {
    expect_outcome(bad(W + "/@" + invalid, UNRECOGNIZED + W + "/@" + invalid));
  }
  // An "@" input is taken as typed: '%' is no handle character.
  expect_outcome(bad("@%E6%97%A5", NOT_URL + "@%E6%97%A5"));
  // An empty name is below the one-code-point minimum, and two bytes of a three-byte sequence make
  // no code point.
  EXPECT_FALSE(lr::is_valid_handle(""));
  EXPECT_FALSE(lr::is_valid_handle("\xE6\x97"));
}

// Video URLs. In the same() rows the page equals the cleaned input, while embed links map to the
// watch page. The first v parameter decides, so an invalid or empty first v is refused even when a
// later one is valid. Parameter names and path keywords are case-sensitive, and the youtu.be host
// is lower-cased in the page. A trailing slash is cleaned from the text only when it ends the
// input.
INSTANTIATE_TEST_SUITE_P(
    Videos, ClassifyTest,
    ::testing::Values(
        same(WATCH, TargetKind::Video, WATCH),
        same(WATCH + "&list=PLx", TargetKind::Video, WATCH + "&list=PLx"),
        same(W + "/watch?list=PLx&v=" + VID + "&t=4", TargetKind::Video,
             W + "/watch?list=PLx&v=" + VID + "&t=4"),
        // A watch page with an uploads list stays a video (it is that channel's video anyway).
        same(WATCH + "&list=" + UPLOADS, TargetKind::Video, WATCH + "&list=" + UPLOADS),
        same(W + "/watch/?v=" + VID, TargetKind::Video, W + "/watch/?v=" + VID),
        same(W + "/watch?v=dQw4w9WgXc%51", TargetKind::Video,
             W + "/watch?v=dQw4w9WgXc%51"),  // decoded: ...Q
        bad(W + "/watch?v=" + repeat("%C3%A9", 11),
            UNRECOGNIZED + W + "/watch?v=" + repeat("%C3%A9", 11)),
        bad(W + "/watch?v=bad&v=" + VID, UNRECOGNIZED + W + "/watch?v=bad&v=" + VID),
        bad(W + "/watch?v=&v=" + VID, UNRECOGNIZED + W + "/watch?v=&v=" + VID),
        bad(W + "/watch?v=dQw4w9WgXc+", UNRECOGNIZED + W + "/watch?v=dQw4w9WgXc+"),
        bad(W + "/watch?V=" + VID, UNRECOGNIZED + W + "/watch?V=" + VID),
        bad(W + "/Watch?v=" + VID, UNRECOGNIZED + W + "/Watch?v=" + VID),
        bad(W + "/watch", UNRECOGNIZED + W + "/watch"),
        bad(W + "/watch#v=" + VID, UNRECOGNIZED + W + "/watch#v=" + VID),
        bad(W + "/?v=" + VID, UNRECOGNIZED + W + "/?v=" + VID),
        same(W + "/shorts/" + VID, TargetKind::Video, W + "/shorts/" + VID),
        ok(W + "/shorts/" + VID + "/", TargetKind::Video, W + "/shorts/" + VID,
           W + "/shorts/" + VID),
        same(W + "/shorts/" + VID + "/?feature=share", TargetKind::Video,
             W + "/shorts/" + VID + "/?feature=share"),
        same(W + "/live/" + VID + "?si=abc", TargetKind::Video, W + "/live/" + VID + "?si=abc"),
        // Embed pages no longer name the owner: the video's watch page does.
        same(W + "/embed/" + VID + "?start=3", TargetKind::Video, WATCH),
        bad(W + "/live/" + VID + "/extra", UNRECOGNIZED + W + "/live/" + VID + "/extra"),
        bad(W + "/shorts/" + VID + "x", UNRECOGNIZED + W + "/shorts/" + VID + "x"),
        bad(W + "/shorts//" + VID, UNRECOGNIZED + W + "/shorts//" + VID),
        bad(W + "/Shorts/" + VID, UNRECOGNIZED + W + "/Shorts/" + VID),
        same("https://youtu.be/" + VID, TargetKind::Video, "https://youtu.be/" + VID),
        ok("https://youtu.be/" + VID + "/", TargetKind::Video, "https://youtu.be/" + VID,
           "https://youtu.be/" + VID),
        same("https://youtu.be/" + VID + "?t=42", TargetKind::Video,
             "https://youtu.be/" + VID + "?t=42"),
        same("https://youtu.be/" + VID + "/?t=42", TargetKind::Video,
             "https://youtu.be/" + VID + "/?t=42"),
        same("https://youtu.be//" + VID, TargetKind::Video, "https://youtu.be//" + VID),
        same("https://YOUTU.BE/" + VID, TargetKind::Video, "https://youtu.be/" + VID),
        bad("https://youtu.be/" + VID + "/extra", NO_VIDEO + "https://youtu.be/" + VID + "/extra"),
        bad("https://youtu.be/" + VID.substr(1), NO_VIDEO + "https://youtu.be/" + VID.substr(1)),
        bad("https://youtu.be/watch?v=" + VID, NO_VIDEO + "https://youtu.be/watch?v=" + VID),
        bad("https://youtu.be/", NO_VIDEO + "https://youtu.be")));

// http links are fetched over https (the site is HSTS-preloaded); other schemes go to the client
// as they are, which refuses them.
INSTANTIATE_TEST_SUITE_P(
    HttpBecomesHttps, ClassifyTest,
    ::testing::Values(same("http://www.youtube.com/watch?v=" + VID, TargetKind::Video, WATCH),
                      same("http://m.youtube.com:8080/watch?v=" + VID + "#t=1", TargetKind::Video,
                           "https://m.youtube.com:8080/watch?v=" + VID),
                      same("http://www.youtube.com:443/watch?v=" + VID, TargetKind::Video, WATCH),
                      same("http://youtu.be/" + VID + "?t=1#x", TargetKind::Video,
                           "https://youtu.be/" + VID + "?t=1"),
                      same("http://www.youtube.com/playlist?list=PLabc", TargetKind::Playlist,
                           W + "/playlist?list=PLabc"),
                      same("ftp://www.youtube.com/watch?v=" + VID, TargetKind::Video,
                           "ftp://www.youtube.com/watch?v=" + VID)));

// Playlists. The first list parameter decides, wherever it stands in the query. An uploads list
// becomes its channel's ID. Viewer-only lists, generated mixes, an empty or valueless parameter
// and "PL" alone fail with NO_OWNER. A missing list parameter or a capitalized name or path fails
// as unrecognized. Pages drop the fragment.
INSTANTIATE_TEST_SUITE_P(
    Playlists, ClassifyTest,
    ::testing::Values(
        same(W + "/playlist?list=PLabc", TargetKind::Playlist, W + "/playlist?list=PLabc"),
        same(W + "/playlist/?x=1&list=PLabc#top", TargetKind::Playlist,
             W + "/playlist/?x=1&list=PLabc"),
        same(W + "/playlist?list=OLAK5uy_x", TargetKind::Playlist, W + "/playlist?list=OLAK5uy_x"),
        direct(W + "/playlist?list=" + UPLOADS, ID),
        // Lists that exist only for the signed-in viewer or are made on the fly have no owner.
        bad(W + "/playlist?list=WL", NO_OWNER + W + "/playlist?list=WL"),
        bad(W + "/playlist?list=LL", NO_OWNER + W + "/playlist?list=LL"),
        bad(W + "/playlist?list=RDdQw4w9WgXcQ", NO_OWNER + W + "/playlist?list=RDdQw4w9WgXcQ"),
        bad(W + "/playlist?list=RDMM", NO_OWNER + W + "/playlist?list=RDMM"),
        bad(W + "/playlist?list=", NO_OWNER + W + "/playlist?list="),
        bad(W + "/playlist?list", NO_OWNER + W + "/playlist?list"),
        bad(W + "/playlist?list=PL", NO_OWNER + W + "/playlist?list=PL"),
        bad(W + "/playlist?list=WL&list=PLabc", NO_OWNER + W + "/playlist?list=WL&list=PLabc"),
        bad(W + "/playlist?x=1", UNRECOGNIZED + W + "/playlist?x=1"),
        bad(W + "/playlist", UNRECOGNIZED + W + "/playlist"),
        bad(W + "/playlist?LIST=PLabc", UNRECOGNIZED + W + "/playlist?LIST=PLabc"),
        bad(W + "/Playlist?list=PLabc", UNRECOGNIZED + W + "/Playlist?list=PLabc")));

// The site's other hosts, each with the paths it names a channel, video or playlist with.
INSTANTIATE_TEST_SUITE_P(
    OtherHosts, ClassifyTest,
    ::testing::Values(
        direct("https://music.youtube.com/channel/" + ID, ID),
        direct("https://music.youtube.com/browse/" + ID, ID),
        same("https://music.youtube.com/watch?v=" + VID + "&list=RDAMVM" + VID, TargetKind::Video,
             WATCH + "&list=RDAMVM" + VID),
        same("https://music.youtube.com/playlist?list=OLAK5uy_x", TargetKind::Playlist,
             W + "/playlist?list=OLAK5uy_x"),
        bad("https://music.youtube.com/playlist?list=LM",
            NO_OWNER + "https://music.youtube.com/playlist?list=LM"),
        bad("https://music.youtube.com/browse/MPREb_x",
            UNRECOGNIZED + "https://music.youtube.com/browse/MPREb_x"),
        bad("https://music.youtube.com/@name", UNRECOGNIZED + "https://music.youtube.com/@name"),
        direct("https://studio.youtube.com/channel/" + ID + "/videos/upload?filter=x", ID),
        bad("https://studio.youtube.com/video/" + VID + "/edit",
            UNRECOGNIZED + "https://studio.youtube.com/video/" + VID + "/edit"),
        same("https://www.youtube-nocookie.com/embed/" + VID + "?rel=0", TargetKind::Video, WATCH),
        same("https://youtube-nocookie.com/embed/" + VID, TargetKind::Video, WATCH),
        same("https://www.youtube-nocookie.com/embed/videoseries?list=PLabc", TargetKind::Playlist,
             W + "/playlist?list=PLabc"),
        bad("https://www.youtube-nocookie.com/watch?v=" + VID,
            UNRECOGNIZED + "https://www.youtube-nocookie.com/watch?v=" + VID),
        same("https://www.youtubekids.com/watch?v=" + VID, TargetKind::Video, WATCH),
        direct("https://youtubekids.com/channel/" + ID, ID),
        bad("https://www.youtubekids.com/@name",
            UNRECOGNIZED + "https://www.youtubekids.com/@name"),
        same("https://gaming.youtube.com/watch?v=" + VID, TargetKind::Video, WATCH),
        direct("https://gaming.youtube.com/channel/" + ID + "/live", ID),
        handle("https://gaming.youtube.com/@name", "name"),
        // The consent page's continue link, one level deep.
        handle("https://consent.youtube.com/m?continue=https%3A%2F%2Fwww.youtube.com%2F%40name%3F"
               "cbrd%3D1&gl=DE",
               "name"),
        ok("https://consent.youtube.com/ml?continue=https://www.youtube.com/watch%3Fv%3D" + VID +
               "%26cbrd%3D1",
           TargetKind::Video, WATCH + "&cbrd=1", WATCH + "&cbrd=1"),
        bad("https://consent.youtube.com/m?continue=https://consent.youtube.com/m%3Fcontinue%3D" +
                W + "/@name",
            UNRECOGNIZED + "https://consent.youtube.com/m?continue=" + W + "/@name"),
        bad("https://consent.youtube.com/m?gl=DE",
            UNRECOGNIZED + "https://consent.youtube.com/m?gl=DE"),
        bad("https://kids.youtube.com/watch?v=" + VID,
            "host kids.youtube.com is not a YouTube domain"),
        bad("https://tv.youtube.com/watch/" + VID, "host tv.youtube.com is not a YouTube domain")));

// Legacy paths and the site's wrappers around a link.
INSTANTIATE_TEST_SUITE_P(
    LegacyAndWrappers, ClassifyTest,
    ::testing::Values(
        same(W + "/v/" + VID, TargetKind::Video, WATCH),
        same("http://www.youtube.com/v/" + VID + "&hl=en_US&fs=1", TargetKind::Video, WATCH),
        same(W + "/v/" + VID + "?version=3", TargetKind::Video, WATCH),
        same(W + "/e/" + VID, TargetKind::Video, WATCH),
        same(W + "/watch/" + VID, TargetKind::Video, WATCH),
        same(W + "/watch_popup?v=" + VID + "&vq=hd", TargetKind::Video, WATCH),
        ok(W + "/attribution_link?a=x&u=%2Fwatch%3Fv%3D" + VID + "%26feature%3Dshare",
           TargetKind::Video, WATCH + "&feature=share", WATCH + "&feature=share"),
        bad(W + "/attribution_link?u=%2F%40name",
            UNRECOGNIZED + W + "/attribution_link?u=%2F%40name"),
        bad(W + "/attribution_link?u=https://evil.test/watch?v=" + VID,
            UNRECOGNIZED + W + "/attribution_link?u=https://evil.test/watch?v=" + VID),
        same(W + "/embed/videoseries?list=PLabc", TargetKind::Playlist, W + "/playlist?list=PLabc"),
        direct(W + "/embed/videoseries?list=" + UPLOADS, ID),
        direct(W + "/embed/live_stream?channel=" + ID, ID),
        direct(W + "/feeds/videos.xml?channel_id=" + ID, ID),
        name(W + "/feeds/videos.xml?user=SomeUser", TargetKind::User, "SomeUser", "/user/"),
        same(W + "/feeds/videos.xml?playlist_id=PLabc", TargetKind::Playlist,
             W + "/playlist?list=PLabc"),
        direct(W + "/feeds/videos.xml?playlist_id=" + UPLOADS, ID),
        ok(W + "/oembed?url=https%3A//www.youtube.com/watch%3Fv%3D" + VID + "&format=json",
           TargetKind::Video, WATCH, WATCH),
        handle(W + "/oembed?url=youtube.com/@name", "name"),
        bad(W + "/oembed?url=" + W + "/oembed%3Furl%3D" + W + "/@name",
            UNRECOGNIZED + W + "/oembed?url=" + W + "/@name"),
        bad(W + "/oembed?url=https://example.com/", "host example.com is not a YouTube domain"),
        name(W + "/subscription_center?add_user=SomeUser", TargetKind::User, "SomeUser", "/user/"),
        bad(W + "/subscription_center?add_user=a%20b",
            UNRECOGNIZED + W + "/subscription_center?add_user=a%20b"),
        // A path never holds a dot segment (the parser removes it), a query may.
        bad(W + "/feeds/videos.xml?user=..", UNRECOGNIZED + W + "/feeds/videos.xml?user=.."),
        bad(W + "/subscription_center?add_user=.",
            UNRECOGNIZED + W + "/subscription_center?add_user=.")));

// Not video IDs: the site's own 11-character words where an ID would stand.
INSTANTIATE_TEST_SUITE_P(
    ReservedWords, ClassifyTest,
    ::testing::Values(
        bad(W + "/embed/videoseries", UNRECOGNIZED + W + "/embed/videoseries"),
        bad(W + "/embed/live_stream", UNRECOGNIZED + W + "/embed/live_stream"),
        bad(W + "/embed/live_stream?channel=x", UNRECOGNIZED + W + "/embed/live_stream?channel=x"),
        bad(W + "/embed/videoseries?list=WL", NO_OWNER + W + "/embed/videoseries?list=WL"),
        bad(W + "/v/videoseries", UNRECOGNIZED + W + "/v/videoseries"),
        bad(W + "/shorts/live_stream", UNRECOGNIZED + W + "/shorts/live_stream"),
        bad("https://youtu.be/videoseries", NO_VIDEO + "https://youtu.be/videoseries")));

// youtube.com/NAME: a vanity address, unless NAME is one of the site's own paths.
INSTANTIATE_TEST_SUITE_P(
    Vanity, ClassifyTest,
    ::testing::Values(
        name(W + "/GoogleDevelopers", TargetKind::Vanity, "GoogleDevelopers", "/"),
        name("youtube.com/GoogleDevelopers/videos", TargetKind::Vanity, "GoogleDevelopers", "/"),
        name("https://m.youtube.com/some_name-1?sub_confirmation=1", TargetKind::Vanity,
             "some_name-1", "/"),
        ok(W + "/Caf%C3%A9", TargetKind::Vanity, "Caf\xC3\xA9", W + "/Caf%C3%A9"),
        bad(W + "/results?search_query=x", UNRECOGNIZED + W + "/results?search_query=x"),
        bad(W + "/feed/subscriptions", UNRECOGNIZED + W + "/feed/subscriptions"),
        bad(W + "/hashtag/music", UNRECOGNIZED + W + "/hashtag/music"),
        bad(W + "/post/UgkxAbc", UNRECOGNIZED + W + "/post/UgkxAbc"),
        bad(W + "/clip/UgkxAbc", UNRECOGNIZED + W + "/clip/UgkxAbc"),
        bad(W + "/Premium", UNRECOGNIZED + W + "/Premium"),
        bad(W + "/robots.txt", UNRECOGNIZED + W + "/robots.txt"),
        bad(W + "/a%20b", UNRECOGNIZED + W + "/a%20b"),
        bad(W + "/" + repeat("n", 65), UNRECOGNIZED + W + "/" + repeat("n", 65))));

// Pastes from prose, chat and HTML: brackets, quotes, trailing punctuation, embed codes.
INSTANTIATE_TEST_SUITE_P(
    Decorated, ClassifyTest,
    ::testing::Values(
        handle("<" + W + "/@name>", "name"),
        ok("(https://youtu.be/" + VID + ")", TargetKind::Video, "https://youtu.be/" + VID,
           "https://youtu.be/" + VID),
        handle("\"@name\"", "name"), direct("'" + ID + "'", ID),
        handle("\xC2\xAB " + W + "/@name \xC2\xBB", "name"),
        handle("\xE2\x80\xB9@name\xE2\x80\xBA", "name"),
        ok("https://youtu.be/" + VID + ")", TargetKind::Video, "https://youtu.be/" + VID,
           "https://youtu.be/" + VID),
        handle(W + "/@name],", "name"), handle("@name;", "name"),
        handle("(<youtube.com/@name>),", "name"),
        // A trailing '.' stays: a handle may end in one.
        handle("@name.", "name."),
        ok("<iframe width=\"560\" height=\"315\" src=\"https://www.youtube.com/embed/" + VID +
               "?si=abc\" title=\"YouTube video player\" frameborder=\"0\" allowfullscreen>"
               "</iframe>",
           TargetKind::Video, W + "/embed/" + VID + "?si=abc", WATCH),
        ok("<IFRAME data-src=x SRC='https://www.youtube-nocookie.com/embed/videoseries?si=x&amp;"
           "list=PLabc'></IFRAME>",
           TargetKind::Playlist,
           "https://www.youtube-nocookie.com/embed/videoseries?si=x&list=PLabc",
           W + "/playlist?list=PLabc"),
        ok("<iframe src=//www.youtube.com/embed/" + VID + "></iframe>", TargetKind::Video,
           "//www.youtube.com/embed/" + VID, WATCH),
        bad("<iframe title=x></iframe>", NOT_URL + "<iframe title=x></iframe>"),
        bad("(see https://youtu.be/" + VID + ")", NOT_URL + "(see https://youtu.be/" + VID + ")"),
        bad("(" + W + "/watch?v=x)", UNRECOGNIZED + "(" + W + "/watch?v=x)"),
        bad(repeat("(", 100) + "@name" + repeat(")", 100),
            NOT_URL + repeat("(", 100) + "@name" + repeat(")", 100))));

// Host checks. Schemes with no host report an empty host, hence the two spaces in "host  is not".
// The host is reported lower-cased, a trailing dot is not stripped, and IP literals are refused. A
// bare origin, with or without a trailing slash, query or fragment, is on a known host but names
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Hosts, ClassifyTest,
    ::testing::Values(
        bad("mailto:someone@example.com", "host  is not a YouTube domain"),
        bad("data:text/plain,hi", "host  is not a YouTube domain"),
        bad("file:///etc/passwd", "host  is not a YouTube domain"),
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
  // Each entry is one White_Space character as UTF-8, one to three bytes long.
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
  // Collects every character in order so the last checks trim one long run that mixes them all.
  std::string all;
  for (const std::string& ws : white_space) {
    SCOPED_TRACE(::testing::PrintToString(ws));
    all += ws;
    // Each character alone on both sides, for a bare ID and for a URL; the text and page show the
    // trimmed URL.
    expect_outcome(direct(ws + ID + ws, ID));
    expect_outcome(ok(ws + "https://youtu.be/" + VID + ws, TargetKind::Video,
                      "https://youtu.be/" + VID, "https://youtu.be/" + VID));
  }
  // A run of all 25 characters on each side still trims completely.
  expect_outcome(handle(all + "@name" + all, "name"));
  // Slashes go after the white space; white space before a slash stays.
  expect_outcome(direct(all + ID + "///" + all, ID));
  // Worked order: ID + "/ /" has no trailing white space, so only the last slash is dropped,
  // leaving ID + "/ ". White space is not trimmed a second time, and that text is no ID.
  expect_outcome(bad(ID + "/ /", NOT_URL + ID + "/ "));
}

TEST(ClassifyWhiteSpace, InvisibleNonWhiteSpaceIsKept) {
  // These three code points are invisible but not White_Space, so they stay in the text and spoil
  // both an ID and a handle.
  for (const std::string ch :
       {"\xE2\x80\x8B" /* U+200B */, "\xEF\xBB\xBF" /* U+FEFF */, "\xE2\x80\x8D" /* U+200D */}) {
    SCOPED_TRACE(::testing::PrintToString(ch));
    // The failure text keeps the invisible character, showing that it was not trimmed.
    expect_outcome(bad(ch + ID, NOT_URL + ch + ID));
    expect_outcome(bad(ch + "@name" + ch, NOT_URL + ch + "@name" + ch));
  }
  // U+200D after the 22 characters is no ID character, and the text is no ID.
  expect_outcome(bad(ID + "\xE2\x80\x8D", NOT_URL + ID + "\xE2\x80\x8D"));
}

TEST(ClassifyWhiteSpace, CleanInputTrimsThenDropsSlashes) {
  // Both ends are trimmed of white space first, then the trailing "//" is dropped; the slash
  // inside "a/b" stays.
  EXPECT_EQ(lr::clean_input(" \xE3\x80\x80 a/b// \xC2\xA0"), "a/b");
  // Slash-only and white-space-only inputs both clean to an empty string.
  EXPECT_EQ(lr::clean_input("////"), "");
  EXPECT_EQ(lr::clean_input(" \t "), "");
  // Only trailing slashes are dropped; a leading one stays.
  EXPECT_EQ(lr::clean_input("/a/"), "/a");
  // White space is trimmed before slashes, so "a/ " loses the space and then the slash.
  EXPECT_EQ(lr::clean_input("a/ "), "a");
  // Ill-formed bytes are not white space and stop the trim, at either end.
  EXPECT_EQ(lr::clean_input(" \xC2 a \xA0 "), "\xC2 a \xA0");
  // Three bytes that would encode a surrogate are ill-formed, not white space, and stop the trim
  // on both sides.
  EXPECT_EQ(lr::clean_input("\xED\xA0\x80 x \xED\xA0\x80"), "\xED\xA0\x80 x \xED\xA0\x80");
  // A truncated three-byte lead at the start and stray continuation bytes at the end both stay.
  EXPECT_EQ(lr::clean_input("\xE3\x80 x\x80\x80"), "\xE3\x80 x\x80\x80");
}

// Nothing a user can paste may crash or hang classification.
TEST(ClassifyRobustness, HugeAndMalformedInputs) {
  // 1 << 20 is 1048576; the sizes below are fractions of it, so each input is about a megabyte.
  constexpr std::size_t MB = 1 << 20;
  const std::string as = repeat("a", MB);
  // A megabyte with no structure must still fail as plain text, with the whole input in the
  // failure text.
  expect_outcome(bad(as, NOT_URL + as));
  // All slashes clean to nothing, so the failure text is the bare prefix.
  expect_outcome(bad(repeat("/", MB), NOT_URL));
  expect_outcome(bad(repeat(" ", MB), NOT_URL));
  // MB / 3 three-byte ideographic spaces and MB / 2 two-byte no-break spaces, about a megabyte on
  // each side, trim down to "x".
  expect_outcome(
      bad(repeat("\xE3\x80\x80", MB / 3) + "x" + repeat("\xC2\xA0", MB / 2), NOT_URL + "x"));
  // A handle far past 64 characters, bare and then inside URLs; the length limit must refuse each.
  expect_outcome(bad("@" + as, NOT_URL + "@" + as));
  expect_outcome(bad(W + "/" + as, UNRECOGNIZED + W + "/" + as));
  expect_outcome(bad(W + "/@" + as, UNRECOGNIZED + W + "/@" + as));
  // Each 33-byte piece is "/channel/UC", 21 letters and '!', one character short of an ID. It is
  // repeated MB / 34 = 30840 times, so one path holds tens of thousands of near misses.
  const std::string near_misses = repeat("/channel/UC" + repeat("x", 21) + "!", MB / 34);
  expect_outcome(bad(W + near_misses, UNRECOGNIZED + W + near_misses));
  // 262144 v parameters, all invalid; the first decides, so the URL is refused.
  expect_outcome(bad(W + "/watch?" + repeat("v=x&", MB / 4),
                     UNRECOGNIZED + W + "/watch?" + repeat("v=x&", MB / 4)));
  // The list parameter comes after 262144 unrelated ones and must still be found.
  expect_outcome(same(W + "/playlist?" + repeat("a=b&", MB / 4) + "list=PLabc",
                      TargetKind::Playlist,
                      W + "/playlist?" + repeat("a=b&", MB / 4) + "list=PLabc"));
  // 524288 parentheses on each side. As with 100 levels in the Decorated table, this much nesting
  // is not unwrapped and the input fails as plain text.
  const std::string wrapped = repeat("(", MB / 2) + "@name" + repeat(")", MB / 2);
  expect_outcome(bad(wrapped, NOT_URL + wrapped));
  // 65536 unterminated src attributes, with no URL in any of them.
  const std::string iframes = repeat("<iframe src='", MB / 16);
  expect_outcome(bad(iframes, NOT_URL + iframes));

  // A NUL byte is ordinary input here: alone, before an ID or inside a handle, it is refused and
  // kept in the failure text.
  expect_outcome(bad(std::string(1, '\0'), NOT_URL + std::string(1, '\0')));
  // The length argument keeps the NUL; a plain literal would end the string before it.
  expect_outcome(bad(std::string("\0", 1) + ID, NOT_URL + std::string("\0", 1) + ID));
  expect_outcome(
      bad(W + std::string("/@na\0me", 7), UNRECOGNIZED + W + std::string("/@na\0me", 7)));
  // Bytes never valid in UTF-8 are not white space, so before an ID they block the match.
  expect_outcome(bad("\xFF\xFE" + ID, NOT_URL + "\xFF\xFE" + ID));
  // An encoded surrogate next to an ID or a handle is kept and refuses the input.
  expect_outcome(bad(ID + "\xED\xA0\x80", NOT_URL + ID + "\xED\xA0\x80"));
  expect_outcome(bad("\xED\xA0\x80@name", NOT_URL + "\xED\xA0\x80@name"));
  // An overlong form written raw in the path, not percent-encoded, is refused as well.
  expect_outcome(bad(W + "/@\xC0\xAF", UNRECOGNIZED + W + "/@\xC0\xAF"));
  // A ten-character ID followed by 0xFF fails as NO_VIDEO, with the raw byte kept in the text.
  expect_outcome(bad("https://youtu.be/" + VID.substr(1) + "\xFF",
                     NO_VIDEO + "https://youtu.be/" + VID.substr(1) + "\xFF"));
}

// Whatever host, scheme or port the input used, a name's page is on the page origin. Video and
// playlist pages are serialized from the parsed record: the host fetched is the host classified,
// libcurl gets a URL it reads the same way, and no credentials or fragment go out. The target
// keeps the input as typed, for error texts.
INSTANTIATE_TEST_SUITE_P(
    PageUrls, ClassifyTest,
    ::testing::Values(
        handle("http://youtube.com:81/@name/", "name"),
        name("foo://YouTube.com/user/Old", TargetKind::User, "Old", "/user/"),
        name("https://user@m.youtube.com/c/Cust?x=1#y", TargetKind::Custom, "Cust", "/c/"),
        ok(" https://m.youtube.com/shorts/" + VID + "/ ", TargetKind::Video,
           "https://m.youtube.com/shorts/" + VID, "https://m.youtube.com/shorts/" + VID),
        same(std::string("https://evil.example") + '\0' + "@www.youtube.com/watch?v=" + VID,
             TargetKind::Video, WATCH),
        same(WATCH + "&feature=share it", TargetKind::Video, WATCH + "&feature=share%20it"),
        same("https://www.you\ttube.com/watch?v=" + VID, TargetKind::Video, WATCH),
        same("https:\\\\www.youtube.com\\watch?v=" + VID, TargetKind::Video, WATCH),
        same("https://user:pw@m.youtube.com/shorts/" + VID + "#t=3", TargetKind::Video,
             "https://m.youtube.com/shorts/" + VID),
        same("https://YouTu.be/" + VID + "?si=x#y", TargetKind::Video,
             "https://youtu.be/" + VID + "?si=x"),
        same(W + ":444/playlist?list=PL a", TargetKind::Playlist, W + ":444/playlist?list=PL%20a"),
        same("http://user@youtube.com:81/embed/" + VID + "/#x", TargetKind::Video, WATCH),
        same("https://m.youtube.com/embed/" + VID, TargetKind::Video, WATCH)));

// Checks kind_name for the seven kinds listed; expect_outcome relies on these names to compare
// kinds.
TEST(KindName, NamesEveryKind) {
  const std::pair<TargetKind, std::string_view> cases[] = {
      {TargetKind::DirectId, "DirectId"}, {TargetKind::Handle, "Handle"},
      {TargetKind::User, "User"},         {TargetKind::Custom, "Custom"},
      {TargetKind::Vanity, "Vanity"},     {TargetKind::Video, "Video"},
      {TargetKind::Playlist, "Playlist"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(lr::kind_name(kind), name);
}

TEST(ResolveErrorText, PrefixesTheKind) {
  // Each kind prefixes its text with a lower-case label and ": ", even when the text is empty.
  // Cancelled with empty text shows just "cancelled", with no colon.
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
  // A real failure: the trailing slash is cleaned before the text is built, so the display text
  // ends at the host.
  const auto failure = lr::classify_input("https://www.youtube.com/");
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().display_text(),
            "bad input: unrecognized YouTube URL: https://www.youtube.com");
}

TEST(ClassifyCost, BareChannelIdAllocatesOnlyTheResult) {
  // The leading white space and trailing slash make the classifier clean the input first, so
  // cleaning falls inside the count.
  const std::string input = "  " + ID + "/ ";
  // Read right around the call so that only the classifier's allocations are counted; the
  // assertions come afterwards, keeping googletest's own allocations out.
  const std::size_t before = velqor::test::allocation_count();
  const auto result = lr::classify_input(input);
  const std::size_t after = velqor::test::allocation_count();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->text, ID);
  EXPECT_EQ(after - before, 1u);  // the 24-byte text of the result
}

// Classification keeps no state: concurrent callers see the same outcomes as a single one.
TEST(ClassifyConcurrency, ConcurrentCallsAgree) {
  // Covers a bare ID, a handle, a channel URL and a watch URL, several refusals, and a UC ID made
  // of 22 non-ASCII three-byte sequences.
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
  // Expected outcomes come from single-threaded calls first, so the threads compare against the
  // classifier itself rather than against fixed text.
  for (const auto& input : inputs) {
    const auto r = lr::classify_input(input);
    // A success is reduced to its kind name plus text and a failure to its display text, so both
    // compare as one string.
    expected.push_back(r.ok() ? std::string(lr::kind_name(r->kind)) + r->text
                              : r.error().display_text());
  }
  // Atomic because the four threads may increment it at once; it is checked once on the main
  // thread after the join.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Captures inputs, expected and mismatches by reference; they outlive the threads because each
    // thread is joined before the function returns.
    threads.emplace_back([&] {
      // 4 threads × 500 rounds × 9 inputs gives 18000 classifications running side by side.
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
  // Joining before the check makes every increment visible to the load below.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
