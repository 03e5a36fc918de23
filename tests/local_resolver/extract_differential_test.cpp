// The fast extraction path against the reference (gumbo's tree of the whole page): every real
// page, cuts of them with mutations, and documents generated from fragments around the elements
// that decide the answer. Zero disagreements are allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "test_support/shared_data.hpp"
#include "velqor/common/utf8.hpp"

namespace {

namespace fs = std::filesystem;
namespace extraction = velqor::local_resolver::extraction;
using velqor::local_resolver::extract_owner;
using velqor::local_resolver::NoOwner;

const fs::path PAGES = fs::path(VELQOR_SHARED_DIR) / "pages";

const std::string A = "UCaaaaaaaaaaaaaaaaaaaaaa";
const std::string B = "UCbbbbbbbbbbbbbbbbbbbbbb";
const std::string C = "UCcccccccccccccccccccccc";

std::string printable(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 2000)) {
    if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// Every path that can give the answer agrees with the reference. extract_owner may instead
// refuse markup whose tree it cannot bound (its guard); `refusals` counts those.
::testing::AssertionResult agrees(const std::string& document, std::size_t& refusals) {
  if (extraction::reference_may_abort(document)) {
    // No reference to hold it against; extract_owner must still end, by proof or refusal.
    auto owner = extract_owner(document);
    if (!owner.ok() && owner.error() == NoOwner::Cancelled) {
      return ::testing::AssertionFailure() << "cancelled without a flag";
    }
    return ::testing::AssertionSuccess();
  }
  const std::optional<std::string> reference = extraction::by_full_parse(document);
  const auto report = [&](const char* path, const std::optional<std::string>& got) {
    return ::testing::AssertionFailure()
           << path << " gave " << got.value_or("nothing") << ", the reference "
           << reference.value_or("nothing") << " for: " << printable(document);
  };
  if (auto fast = extract_owner(document); !fast && fast.error() == NoOwner::TooDeep) {
    ++refusals;
  } else if (auto id = fast ? std::optional<std::string>(*fast) : std::nullopt; id != reference) {
    return report("extract", id);
  }
  if (auto stripped = extraction::by_stripped_parse(document); stripped != reference) {
    return report("stripped parse", stripped);
  }
  if (auto proven = extraction::by_scan_alone(document);
      proven.status == extraction::ScanAnswer::Status::Proven && proven.id != reference) {
    return report("scan", proven.id);
  }
  return ::testing::AssertionSuccess();
}

std::vector<fs::path> real_pages() {
  std::vector<fs::path> files;
  if (!fs::exists(PAGES)) return files;
  for (const auto& entry : fs::directory_iterator(PAGES)) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

#define REQUIRE_PAGES(files) \
  VELQOR_REQUIRE_SHARED_DATA(!(files).empty(), "captured pages at " << PAGES << " (third-party)")

TEST(ExtractDifferential, RealPages) {
  const auto files = real_pages();
  REQUIRE_PAGES(files);
  std::size_t proven = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    // The bytes as the fetch delivers them.
    const std::string text = velqor::test::read_file(file.string());
    std::size_t refusals = 0;
    EXPECT_TRUE(agrees(text, refusals));
    EXPECT_EQ(refusals, 0U);
    if (extraction::by_scan_alone(text).status == extraction::ScanAnswer::Status::Proven) ++proven;
  }
  // The scan is the path real pages take; the tree is the exception.
  EXPECT_GE(proven, files.size() - 1);
}

// Markup fragments around what decides the answer, and around everything that makes tokens mean
// something else: raw text, comments, foreign content, templates, tables, unclosed constructs.
const std::vector<std::string> FRAGMENTS = {
    "<link rel=canonical href=\"/channel/" + A + "\">",
    "<LINK REL=CANONICAL HREF=/channel/" + B + ">",
    "<link rel='Canonical' href='https://www.youtube.com/channel/" + C + "'/>",
    "<link rel=canonical>", "<link rel=canonical href=\"/watch?v=x\">",
    "<link rel=canonical href=\"&#47;channel&#47;" + B + "\">",
    "<link rel=\"canonical alternate\" href=/channel/" + C + ">",
    "<link href=/channel/" + C + " rel=canonical rel=alternate>",
    "<link rel=alternate rel=canonical href=/channel/" + A + ">",
    "<link rel=canonical href=/channel/" + B + "\r\n>",
    "<link rel=canoni&#99;al href=/channel/" + C + ">",
    "<link\nrel=canonical\thref=/channel/" + A + "/>",
    "<link rel=canonical href=/channel/UC\xc3\xa9" + std::string(21, 'd') + ">",
    "<meta itemprop=\"channelId\" content=\"" + A + "\">",
    "<meta itemprop=channelid content=" + B + ">", "<meta itemprop=\"channelId\" content=\"xyz\">",
    "<meta content=\"" + C + "\" itemprop=\"channelId\">",
    "<meta itemprop=channelId content=&#85;" + B.substr(1) + ">", "\"channelId\":\"" + B + "\"",
    "\"pageHeaderRenderer\":{\"x\":{\"browseId\":\"" + C + "\"}}", "\"browseId\":\"" + A + "\"",
    "\"playlistHeaderRenderer\":{\"ownerText\":{\"runs\":[{\"browseId\":\"" + B + "\"}]}}",
    "<!DOCTYPE html>", "<!doctype html public \"a>b\">", "<html>", "<head>", "</head>", "<body>",
    "</body>", "</html>", "<div>", "</div>", "<p>", "</p>", "<b>", "</b>", "<i>", "<a href=x>",
    "</a>", "<table>", "<tr>", "<td>", "</table>", "<select>", "</select>", "<option>",
    "<template>", "</template>", "<noscript>", "</noscript>", "<svg>", "</svg>", "<g>", "</g>",
    "<path/>", "<svg/>", "<foreignObject>", "</foreignObject>", "<desc>", "<math>", "</math>",
    "<mi>", "<annotation-xml encoding=\"text/html\">",
    "<![CDATA[ <link rel=canonical href=/channel/" + C + "> ]]>", "<!-- x -->",
    "<!-- <link rel=canonical href=/channel/" + C + "> -->", "<!-->", "<!--->", "<!-- --!>",
    "<!-- unclosed", "<?pi <link rel=canonical href=/channel/" + C + ">>", "</ bogus>", "</>",
    "<script>", "</script>",
    "<script>var x = \"<link rel=canonical href=/channel/" + C + ">\";</script>",
    "<script><!-- <script> </script> --></script>", "<script>a<!--b</script>", "</script >",
    "</SCRIPT/>", "<script type=x>\"channelId\":\"" + A + "\"</script>", "<style>", "</style>",
    "<textarea>", "</textarea>", "<title>", "</title>", "<xmp>", "<iframe>", "<noembed>",
    "<noframes>", "</noframes>", "<plaintext>", "<frameset>", "<frame>", "<base href=/>",
    "<font color=red>", "<br>", "</br>", "<pre>", "<image>", "<isindex>",
    "<div title=\"a>b <link rel=canonical href=/channel/" + C + ">\">",
    "<div title='x' <link rel=canonical href=/channel/" + C + ">>", "x", " ", std::string(1, '\0'),
    "&amp;", "<", "<link", "\"", "'", "=", ">", "<div title=\"", "\xff", "\r",
    // A browser runs scripts, so <noscript> holds raw text.
    "<noscript><!--", "<noscript><link rel=canonical href=/channel/" + C + "></noscript>", "-->",
    // Script data escapes.
    "<script><!--<script>", "<script><!--", "--></script>",
    // NUL after a quoted value starts an attribute.
    std::string("<link rel=\"canonical\"\0href=\"/channel/", 37) + A + "\">",
    std::string("<link rel=canonical \0href=/channel/", 35) + B + ">",
    // Elements that nest outside their usual parents, self-closing HTML elements.
    "<rb>", "<rt>", "<ruby>", "<div/>", "<span/>", "<li>", "<dd>", "<option/>", "<svg><style>",
    "<svg><title>", "<math><mi>", "</svg></math>", "<font face=x>", "<input>", "<keygen>"};

std::string generated_document(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> count(1, 30);
  std::uniform_int_distribution<std::size_t> pick(0, FRAGMENTS.size() - 1);
  std::string document;
  for (std::size_t n = count(random); n > 0; --n) document += FRAGMENTS[pick(random)];
  return document;
}

TEST(ExtractDifferential, GeneratedDocuments) {
  std::mt19937 random(20261217);
  constexpr std::size_t DOCUMENTS = 20000;
  std::size_t refusals = 0;
  for (std::size_t i = 0; i < DOCUMENTS; ++i) {
    const std::string document = generated_document(random);
    ASSERT_TRUE(agrees(document, refusals)) << "document " << i;
  }
  // Refusals come from raw text after foreign content that the scan no longer follows; these
  // documents are dense with both. 8% at the time of writing.
  EXPECT_LT(refusals, DOCUMENTS / 10);
}

// A byte-order mark decides the encoding: the document behind a UTF-8 mark, or encoded as UTF-16
// behind its mark, gives the answer of the plain document.
TEST(ExtractDifferential, ByteOrderMarks) {
  std::mt19937 random(1812);
  std::size_t refusals = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string document = generated_document(random);
    if (!velqor::utf8::is_valid(document)) continue;
    const std::optional<std::string> plain = extraction::by_full_parse(document);
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    for (std::size_t at = 0; at < document.size();) {
      const velqor::utf8::Decoded decoded = velqor::utf8::decode(document, at);
      at += decoded.length;
      const char32_t c = decoded.code_point;
      const auto add = [&](char16_t unit) {
        little += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        big += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
      };
      if (c >= 0x10000) {
        add(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        add(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        add(static_cast<char16_t>(c));
      }
    }
    for (const std::string& encoded : {"\xEF\xBB\xBF" + document, little, big}) {
      ASSERT_TRUE(agrees(encoded, refusals)) << "document " << i;
      ASSERT_EQ(extraction::by_full_parse(encoded), plain) << "document " << i;
    }
  }
  EXPECT_LT(refusals, 3 * 2000 / 10);
}

// Cuts of the real pages (the start, and the region around the first canonical link, where the
// scan decides) with fragments inserted, spans deleted and the end cut off.
TEST(ExtractDifferential, MutatedRealPages) {
  const auto files = real_pages();
  REQUIRE_PAGES(files);
  std::mt19937 random(1217);
  constexpr std::size_t CUT = 24 * 1024;
  std::size_t refusals = 0;
  std::size_t documents = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string text = velqor::test::read_file(file.string());
    const std::size_t link = std::min(text.find("rel=\"canonical\""), text.size());
    const std::vector<std::string> cuts = {
        text.substr(0, CUT), text.substr(link > CUT ? link - CUT : 0, 2 * CUT),
        text.substr(0, 1024) + text.substr(link > CUT ? link - CUT : 0, 2 * CUT)};
    for (const std::string& cut : cuts) {
      for (int i = 0; i < 40; ++i) {
        std::string document = cut;
        std::uniform_int_distribution<std::size_t> at(0, document.size());
        std::uniform_int_distribution<std::size_t> pick(0, FRAGMENTS.size() - 1);
        switch (i % 4) {
          case 0:
            document.insert(at(random), FRAGMENTS[pick(random)]);
            break;
          case 1: {
            const std::size_t from = at(random);
            document.erase(from, std::uniform_int_distribution<std::size_t>(1, 512)(random));
            break;
          }
          case 2:
            document.resize(at(random));
            break;
          default:
            document.insert(at(random), generated_document(random));
            break;
        }
        ++documents;
        ASSERT_TRUE(agrees(document, refusals)) << "mutation " << i;
      }
    }
  }
  EXPECT_LT(refusals, documents / 20);
}

}  // namespace
