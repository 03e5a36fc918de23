// The embedded asset table: every file round-trips to the bytes in ui/, look-up by request path,
// damaged data, the injected script's hash and the compiled-in window icon.
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/bridge.hpp"
#include "velqor/app/config.hpp"

namespace velqor::shell {
namespace {

std::string read_source(const std::string& relative) {
  std::ifstream in(std::string(VELQOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct AssetCase {
  const char* path;
  const char* file;
  const char* content_type;
};

class AssetRoundTrip : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetRoundTrip, DecompressesToTheFileInUi) {
  const Config config = app::make_config();
  const Asset* asset = find_asset(config.assets, GetParam().path);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->path, GetParam().path);
  EXPECT_EQ(asset->content_type, GetParam().content_type);
  const std::string original = read_source(GetParam().file);
  ASSERT_FALSE(original.empty());
  EXPECT_LT(asset->brotli.size(), original.size());  // stored compressed
  const auto bytes = decompress_brotli(asset->brotli);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, original);
}

INSTANTIATE_TEST_SUITE_P(Ui, AssetRoundTrip,
                         ::testing::Values(AssetCase{"/index.html", "ui/index.html", "text/html"},
                                           AssetCase{"/icon.svg", "ui/icon.svg", "image/svg+xml"},
                                           AssetCase{"/assets/index-ByzZ8Unl.js",
                                                     "ui/assets/index-ByzZ8Unl.js",
                                                     "text/javascript"},
                                           AssetCase{"/assets/index-BfSJaBv7.css",
                                                     "ui/assets/index-BfSJaBv7.css", "text/css"}));

TEST(AssetTable, HoldsExactlyTheFourFiles) {
  const Config config = app::make_config();
  ASSERT_EQ(config.assets.assets.size(), 4u);
}

TEST(AssetTable, LooksUpByRequestPath) {
  const Config config = app::make_config();
  const struct {
    const char* request;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html?x=1#top", "/index.html"},
      {"/assets/index-ByzZ8Unl.js", "/assets/index-ByzZ8Unl.js"},
      {"/icon.svg#frag", "/icon.svg"},
      {"/INDEX.HTML", nullptr},
      {"/index.htm", nullptr},
      {"/assets/", nullptr},
      {"/../index.html", nullptr},
      {"/favicon.ico", nullptr},
  };
  for (const auto& c : cases) {
    const Asset* asset = find_asset(config.assets, c.request);
    if (c.expected == nullptr) {
      EXPECT_EQ(asset, nullptr) << c.request;
    } else {
      ASSERT_NE(asset, nullptr) << c.request;
      EXPECT_EQ(asset->path, c.expected) << c.request;
    }
  }
}

TEST(AssetTable, DamagedDataIsAnErrorNotAPartialFile) {
  const Config config = app::make_config();
  const Asset* asset = find_asset(config.assets, "/index.html");
  ASSERT_NE(asset, nullptr);
  std::vector<unsigned char> bytes(asset->brotli.begin(), asset->brotli.end());
  const std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
  EXPECT_FALSE(decompress_brotli(truncated).ok());
  std::vector<unsigned char> trailing = bytes;
  trailing.push_back(0);
  EXPECT_FALSE(decompress_brotli(trailing).ok());
  const std::vector<unsigned char> garbage = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(decompress_brotli(garbage).ok());
  EXPECT_FALSE(decompress_brotli({}).ok());
}

TEST(AssetTable, GlobalHashIsTheInjectedScriptAndNoPageHasItsOwn) {
  const Config config = app::make_config();
  ASSERT_EQ(config.assets.global_script_hashes.size(), 1u);
  const std::string& hash = config.assets.global_script_hashes.front();
  EXPECT_EQ(hash, script_hash_source(wrapper_script()));
  ASSERT_EQ(hash.size(), std::string("'sha256-").size() + 44 + 1);
  EXPECT_TRUE(hash.starts_with("'sha256-"));
  EXPECT_TRUE(hash.ends_with("='"));  // 32 bytes of Base64 end in one pad character
  for (const auto& page : config.assets.page_script_hashes) {
    EXPECT_TRUE(page.hashes.empty()) << page.path;
  }
}

TEST(ScriptHash, MatchesAKnownSha256) {
  // SHA-256("") = e3b0c442...b855, whose Base64 is 47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=.
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(WindowIcon, IsTheSixteenPixelRenderingOfTheIcon) {
  const Config config = app::make_config();
  const WindowConfig& window = config.windows.at(0);
  ASSERT_EQ(window.icon_width, 16);
  ASSERT_EQ(window.icon_height, 16);
  ASSERT_EQ(window.icon_rgba.size(), 1024u);
  const auto pixel = [&](int x, int y) { return &window.icon_rgba[(y * 16 + x) * 4]; };
  // Top-left corner lies outside the rounded rectangle: transparent.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  // Inside the red body, left of the triangle and the letters: opaque red.
  const unsigned char* red = pixel(2, 9);
  EXPECT_EQ(red[3], 255);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_LT(red[2], 60);
  // The white letters: some pixels of the middle rows are far lighter than the red body.
  int lightest = 0;
  for (int y = 6; y < 10; ++y) {
    for (int x = 6; x < 13; ++x) lightest = std::max<int>(lightest, pixel(x, y)[1]);
  }
  EXPECT_GT(lightest, 150);
}

}  // namespace
}  // namespace velqor::shell
