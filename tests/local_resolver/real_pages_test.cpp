// Real captured pages served by the loopback server for an input of the page's kind: the whole
// resolve (classify, fetch, decode, extract) must give the page's true owner with its name and
// handle (owners.tsv), or the Parse error when the page names none. The pages are third-party data
// and stay in ../shared/pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/seam.hpp"
#include "test_support/shared_data.hpp"

namespace {

using velqor::local_resolver::ErrorKind;
using velqor::local_resolver::resolve_channel;
using velqor::local_resolver::ResolveError;
using velqor::test::HttpsServer;
using velqor::test::Reply;
using velqor::test::SeamGuard;

const std::filesystem::path PAGES = std::filesystem::path(VELQOR_SHARED_DIR) / "pages";

struct PageCase {
  std::string file;
  std::string expected;  // empty: the page names no owner
  std::string name;      // empty: the page gives none
  std::string handle;    // "@..."; empty: the page gives none
};

std::optional<std::string> optional_field(const std::string& field) {
  if (field.empty()) return std::nullopt;
  return field;
}

std::vector<PageCase> read_owners() {
  std::vector<PageCase> cases;
  std::ifstream in(PAGES / "owners.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    PageCase c;
    std::getline(fields, c.file, '\t');
    std::getline(fields, c.expected, '\t');
    std::string found_in;
    std::getline(fields, found_in, '\t');
    std::getline(fields, c.name, '\t');
    std::getline(fields, c.handle, '\t');
    cases.push_back(c);
  }
  return cases;
}

// The input a user would paste for the page, and the path the engine then asks for.
struct Route {
  std::string input;
  std::string path;
  std::string page_url;
};

Route route_for(const std::string& file) {
  const std::string kind = file.substr(0, file.find('-'));
  if (kind == "handle" || kind == "channel") {
    return {"@PageOwner", "/@PageOwner", "https://www.youtube.com/@PageOwner"};
  }
  if (kind == "user") {
    return {"https://www.youtube.com/user/PageOwner", "/user/PageOwner",
            "https://www.youtube.com/user/PageOwner"};
  }
  if (kind == "playlist") {
    const std::string url =
        "https://www.youtube.com/playlist?list=PL-osiE80TeTt2d9bfVyTiXJA-UTHn6WwU";
    return {url, "/playlist", url};
  }
  const std::string url = "https://www.youtube.com/watch?v=GJLlxj_dtq8";  // watch, consent
  return {url, "/watch", url};
}

TEST(RealPages, ResolveGivesTheRecordedOutcome) {
  VELQOR_REQUIRE_SHARED_DATA(std::filesystem::exists(PAGES / "owners.tsv"),
                             "captured pages at " << PAGES << " (third-party, not in the repo)");
  const auto cases = read_owners();
  ASSERT_FALSE(cases.empty());
  HttpsServer server;
  SeamGuard seam(server.port());
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string body = velqor::test::read_file((PAGES / c.file).string());
    ASSERT_FALSE(body.empty());
    const Route route = route_for(c.file);
    server.on(route.path, Reply::text(200, body));
    auto channel = resolve_channel(route.input);
    if (c.expected.empty()) {
      ASSERT_FALSE(channel.ok()) << channel->id;
      EXPECT_EQ(channel.error(),
                (ResolveError{ErrorKind::Parse,
                              "no canonical channel link or channelId JSON in " + route.page_url}));
    } else {
      ASSERT_TRUE(channel.ok()) << channel.error().display_text();
      EXPECT_EQ(channel->id, c.expected);
      EXPECT_EQ(channel->name, optional_field(c.name));
      EXPECT_EQ(channel->handle, optional_field(c.handle));
    }
    // The page went through the wire whole.
    EXPECT_EQ(server.requests().back().target,
              route.page_url.substr(std::string("https://www.youtube.com").size()));
  }
  EXPECT_EQ(server.requests().size(), cases.size());
}

}  // namespace
