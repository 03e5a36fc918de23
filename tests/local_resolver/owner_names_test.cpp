// read_channel_names: the name and handle of the page's owner, never those of another channel the
// page names; texts decoded from JSON strings and HTML attributes, cleaned and capped.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "velqor/common/utf8.hpp"

namespace {

using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::read_channel_names;

constexpr const char* OWNER = "UCnamesowner00000000000A";
constexpr const char* OTHER = "UCnamesother00000000000A";

struct NamesCase {
  std::string label;
  std::string page;
  std::optional<std::string> name;
  std::optional<std::string> handle;
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.label; }

// A channel page's metadata object for `id`.
std::string metadata(const std::string& title_json, const std::string& id,
                     const std::string& vanity_json) {
  return R"({"metadata":{"channelMetadataRenderer":{"title":)" + title_json +
         R"(,"description":"x","externalId":")" + id + R"(","vanityChannelUrl":)" + vanity_json +
         "}}}";
}

// A watch page's microformat for `id`.
std::string microformat(const std::string& name_json, const std::string& id,
                        const std::string& profile_json) {
  return R"({"microformat":{"playerMicroformatRenderer":{"ownerProfileUrl":)" + profile_json +
         R"(,"externalChannelId":")" + id + R"(","ownerChannelName":)" + name_json + "}}}";
}

std::string owner_page(const std::string& og_title) {
  return std::string(R"(<meta property="og:url" content="https://www.youtube.com/channel/)") +
         OWNER + R"("><meta property="og:title" content=")" + og_title + R"(">)";
}

std::string hundred_and_one_letters() {
  std::string text;
  for (int i = 0; i < 101; ++i) text += "\xC3\xA9";  // U+00E9, two bytes each
  return text;
}

std::vector<NamesCase> cases() {
  const std::string owner = OWNER;
  const std::string other = OTHER;
  const std::string capped = hundred_and_one_letters().substr(0, 200);
  return {
      // JSON strings.
      {"metadata title and vanity handle",
       metadata(R"("Hospital Records")", owner, R"("http://www.youtube.com/@hospitalrecords")"),
       "Hospital Records", "@hospitalrecords"},
      {"\\u0026, quotes, backslash, solidus",
       metadata(R"("Tom \u0026 \"Jerry\" \\ AC\/DC")", owner, R"("/@tomandjerry")"),
       "Tom & \"Jerry\" \\ AC/DC", "@tomandjerry"},
      {"non-Latin names escaped and raw",
       metadata(
           R"("\u6771\u4eac \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u0645\u0631\u062d\u0628\u0627")",
           owner, R"("http://www.youtube.com/@%E6%9D%B1%E4%BA%AC")"),
       "\xE6\x9D\xB1\xE4\xBA\xAC \xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1 "
       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
       "@\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"surrogate pair joined, lone surrogate replaced",
       metadata(R"("\ud83c\udfb5 Music \ud83c x")", owner, "null"),
       "\xF0\x9F\x8E\xB5 Music \xEF\xBF\xBD x", std::nullopt},
      {"control characters dropped", metadata(R"("Line\nBreak\t\u0007Bell\u0085")", owner, "null"),
       "LineBreakBell", std::nullopt},
      {"capped at 100 code points",
       metadata("\"" + hundred_and_one_letters() + "\"", owner, "null"), capped, std::nullopt},
      {"a name of control characters only is none",
       metadata(R"("\n\u0001")", owner, R"("/@onlyhandle")"), std::nullopt, "@onlyhandle"},
      {"unknown escape: no name from that string",
       metadata(R"("bad \x escape")", owner, R"("/@fine")"), std::nullopt, "@fine"},
      // Handles.
      {"handle ending in a dot",
       metadata(R"("ONE Media")", owner, R"("http://www.youtube.com/@OneMedia.")"), "ONE Media",
       "@OneMedia."},
      {"custom URL is no handle",
       metadata(R"("PietSmiet")", owner, R"("http://www.youtube.com/c/pietsmiet")"), "PietSmiet",
       std::nullopt},
      {"channel URL is no handle",
       metadata(R"("Plain")", owner, "\"https://www.youtube.com/channel/" + owner + "\""), "Plain",
       std::nullopt},
      {"another site's /@ path is no handle",
       metadata(R"("Plain")", owner, R"("https://example.com/@someone")"), "Plain", std::nullopt},
      {"a handle page's subpage is no handle",
       metadata(R"("Plain")", owner, R"("/@someone/videos")"), "Plain", std::nullopt},
      // Whose names they are.
      {"featured channel's metadata is not the owner's",
       metadata(R"("Featured")", other, R"("/@featured")") +
           metadata(R"("The Owner")", owner, R"("/@theowner")"),
       "The Owner", "@theowner"},
      {"only another channel's metadata: nothing",
       metadata(R"("Featured")", other, R"("/@featured")"), std::nullopt, std::nullopt},
      {"microformat of the owner",
       microformat(R"("Dave \u0026 Co")", owner, R"("http://www.youtube.com/@Dave2D")"),
       "Dave & Co", "@Dave2D"},
      {"microformat of another channel",
       microformat(R"("Someone Else")", other, R"("http://www.youtube.com/@else")"), std::nullopt,
       std::nullopt},
      {"handle from a link to the owner, not to the others",
       std::string(R"({"browseEndpoint":{"browseId":")") + other +
           R"(","canonicalBaseUrl":"/@other"}},{"browseEndpoint":{"browseId":")" + owner +
           R"(","params":"x","canonicalBaseUrl":"/@owner"}})",
       std::nullopt, "@owner"},
      // HTML attributes.
      {"og:title on the channel's own page, references decoded",
       owner_page("Rock &amp; Roll &quot;Live&quot; &#39;n&#x27; &#x4E2D;&#25991; &lt;3&gt; &amp"),
       "Rock & Roll \"Live\" 'n' \xE4\xB8\xAD\xE6\x96\x87 <3> &", std::nullopt},
      {"&ampx and unknown references stay as written", owner_page("A&ampx &copy B &#; &#x80;"),
       "A&ampx &copy B &#; \xE2\x82\xAC", std::nullopt},
      {"og:title of a video page is not a channel name",
       R"(<meta property="og:url" content="https://www.youtube.com/watch?v=aaaaaaaaaaa">)"
       R"(<meta property="og:title" content="A video title">)",
       std::nullopt, std::nullopt},
      {"author block linking to the channel page",
       std::string(
           R"(<span itemprop="author" itemscope><link itemprop="url" href="https://www.youtube.com/channel/)") +
           owner + R"("><link itemprop="name" content="Caf&eacute; &amp; Bar"></span>)",
       "Caf&eacute; & Bar", std::nullopt},
      {"author block linking to a handle the page ties to the channel",
       std::string(R"(<span itemprop="author"><link itemprop=name content='Quoted "Name"'>)"
                   R"(<link itemprop="url" href="http://www.youtube.com/@tied"></span>)"
                   R"(<script>{"browseEndpoint":{"browseId":")") +
           owner + R"(","canonicalBaseUrl":"/@tied"}}</script>)",
       "Quoted \"Name\"", "@tied"},
      {"author block of another channel",
       R"(<span itemprop="author"><link itemprop="url" href="http://www.youtube.com/@stranger">)"
       R"(<link itemprop="name" content="Stranger"></span>)",
       std::nullopt, std::nullopt},
      // Nothing, or nothing readable.
      {"no source", "<html><body>nothing here</body></html>", std::nullopt, std::nullopt},
      {"unterminated metadata object",
       R"({"channelMetadataRenderer":{"title":"Cut off","externalId":")" + owner + R"(",)",
       std::nullopt, std::nullopt},
      // A stray brace where an array element should stand is no value: the reader must not
      // step in place (this once looped for ever).
      {"runs array with a stray brace", R"({"videoOwnerRenderer":{"title":{"runs":[}]}}})",
       std::nullopt, std::nullopt},
      {"members with no value", R"({"channelMetadataRenderer":{"title":,"externalId":}]})",
       std::nullopt, std::nullopt},
  };
}

class ReadChannelNames : public testing::TestWithParam<NamesCase> {};

TEST_P(ReadChannelNames, GivesTheOwnersNameAndHandle) {
  const NamesCase& c = GetParam();
  const auto names = read_channel_names(c.page, OWNER);
  EXPECT_EQ(names.name, c.name);
  EXPECT_EQ(names.handle, c.handle);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadChannelNames, testing::ValuesIn(cases()));

// Our own pages where other channels are named before the owner: a playlist whose first videos
// (and a side block) belong to other channels, with a localised "by" before the owner's run; a
// watch page left without video details by a bot check, whose recommendations and an end-screen
// owner block come first.
struct FixtureCase {
  std::string file;
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> handle;
};

TEST(ReadChannelNamesFixtures, OwnerBlockNotTheFirstChannelNamed) {
  const std::vector<FixtureCase> fixtures = {
      {"names_playlist_other_channels.html", "UCnamesowner00000000000B",
       "Zo\xC3\xAB & \"die Eigent\xC3\xBCmer\"", "@zo\xC3\xAB-eigent\xC3\xBCmer"},
      {"names_watch_recommendations.html", "UCnameswatchowner000000C",
       "\xE6\x9D\xB1\xE4\xBA\xAC & Friends", "@watch.owner"},
      // The older fixture has only "by The Owner" as one linked text: no name is cut from it.
      {"playlist_other_channels.html", "UCowner0000000000000000A", std::nullopt, "@theowner"},
  };
  for (const FixtureCase& f : fixtures) {
    SCOPED_TRACE(f.file);
    const std::string page =
        velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/" + f.file);
    ASSERT_FALSE(page.empty());
    const auto id = extract_channel_id(page);
    ASSERT_EQ(id, f.id);
    const auto names = read_channel_names(page, *id);
    EXPECT_EQ(names.name, f.name);
    EXPECT_EQ(names.handle, f.handle);
  }
}

// Every cut of our fixtures (a page that ends anywhere, as a broken transfer leaves it): the
// reader never reads past the text, and what it gives is always a shown name and a valid handle.
TEST(ReadChannelNamesFixtures, EveryCutGivesValidNamesOrNone) {
  for (const char* file :
       {"names_playlist_other_channels.html", "names_watch_recommendations.html"}) {
    const std::string page =
        velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/" + file);
    const std::string id = extract_channel_id(page).value_or("");
    ASSERT_FALSE(id.empty()) << file;
    for (std::size_t size = 0; size <= page.size(); ++size) {
      // A copy of exactly `size` bytes, so that a read past the cut is a read past the block.
      const std::string cut = page.substr(0, size);
      const auto names = read_channel_names(cut, id);
      if (names.name) {
        EXPECT_TRUE(velqor::utf8::is_valid(*names.name)) << file << " cut at " << size;
        EXPECT_FALSE(names.name->empty());
        EXPECT_EQ(names.name->find_first_of("\n\t\r"), std::string::npos) << *names.name;
      }
      if (names.handle) {
        ASSERT_TRUE(names.handle->starts_with('@')) << *names.handle;
        EXPECT_TRUE(velqor::local_resolver::is_valid_handle(names.handle->substr(1)))
            << file << " cut at " << size << ": " << *names.handle;
      }
    }
  }
}

}  // namespace
