// The HTML sources of a channel's name (og:title, og:url, the itemprop="author" block), read by
// targeted searches of the text, against gumbo's document tree of the whole page: the real
// captured pages, our own fixtures and a table of markup variants must give the same values.
#include <gumbo.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "local_resolver/name_sources.hpp"
#include "test_support/certs.hpp"
#include "test_support/shared_data.hpp"

namespace {

namespace fs = std::filesystem;
namespace name_sources = velqor::local_resolver::name_sources;
using name_sources::AuthorBlock;

// Directory of the captured pages; RealPages requires its owners.tsv before it reads any page
// here.
const fs::path PAGES = fs::path(VELQOR_SHARED_DIR) / "pages";

// Frees the parse output with the same default options it was parsed with, so a unique_ptr can own
// it.
struct OutputDeleter {
  void operator()(GumboOutput* output) const {
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
};

// Gives the attribute's value, or nullopt when the element lacks it. Gumbo stores values with
// character references already decoded, so the text searches must decode them the same way to
// match.
std::optional<std::string> attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return std::string(found->value);
}

// What the tree says, walked in document order (template contents are no part of it).
struct Reference {
  // nullopt either when no og:title meta exists or when the first one has no content attribute.
  std::optional<std::string> og_title;
  std::optional<std::string> og_url;
  std::optional<AuthorBlock> author;
};

// Parses the whole text once on construction and owns the tree until destroyed; reference() only
// reads it.
class TreeWalk {
 public:
  explicit TreeWalk(std::string_view text)
      : m_output(gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size())) {}

  // The first meta per property decides, even without content. For `<meta
  // property="og:title"><meta property="og:title" content="x">` the flag is set by the first tag,
  // so og_title stays nullopt and the second is ignored.
  Reference reference() const {
    Reference ref;
    bool og_title_seen = false;
    bool og_url_seen = false;
    visit(m_output->document, [&](const GumboElement& element) {
      if (element.tag == GUMBO_TAG_META) {
        const auto property = attribute(element, "property");
        if (property == "og:title" && !og_title_seen) {
          og_title_seen = true;
          ref.og_title = attribute(element, "content");
        }
        if (property == "og:url" && !og_url_seen) {
          og_url_seen = true;
          ref.og_url = attribute(element, "content");
        }
      }
      // The first element of any tag with itemprop "author" is the block. Later ones are ignored
      // once the optional holds a value, even an empty block.
      if (!ref.author && attribute(element, "itemprop") == "author") {
        ref.author = author_of(element);
      }
    });
    return ref;
  }

 private:
  // Preorder depth-first walk with an explicit stack, so deeply nested markup cannot exhaust the
  // call stack. Text, comment and template nodes are skipped along with everything under them.
  template <class Visit>
  static void visit(const GumboNode* node, Visit&& each) {
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
      const GumboNode* current = stack.back();
      stack.pop_back();
      const GumboVector* children = nullptr;
      if (current->type == GUMBO_NODE_DOCUMENT) {
        children = &current->v.document.children;
      } else if (current->type == GUMBO_NODE_ELEMENT) {
        each(current->v.element);
        children = &current->v.element.children;
      } else {
        continue;
      }
      // Children are pushed last to first so the first child is popped next. For children a, b, c
      // the pushes are c, b, a and the visits are a, b, c, which is document order.
      for (unsigned i = children->length; i > 0; --i) {
        stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
      }
    }
  }

  // The first link or meta descendants with itemprop "url" (href) and "name" (content).
  static AuthorBlock author_of(const GumboElement& author) {
    // Only descendants are searched, not the author element itself. The url and name slots fill
    // independently, each from the first link or meta carrying that itemprop, so a first name with
    // no content leaves name nullopt.
    AuthorBlock block;
    bool url_seen = false;
    bool name_seen = false;
    for (unsigned i = 0; i < author.children.length; ++i) {
      visit(static_cast<const GumboNode*>(author.children.data[i]),
            [&](const GumboElement& element) {
              if (element.tag != GUMBO_TAG_LINK && element.tag != GUMBO_TAG_META) return;
              const auto itemprop = attribute(element, "itemprop");
              if (itemprop == "url" && !url_seen) {
                url_seen = true;
                block.url = attribute(element, "href");
              }
              if (itemprop == "name" && !name_seen) {
                name_seen = true;
                block.name = attribute(element, "content");
              }
            });
    }
    return block;
  }

  std::unique_ptr<GumboOutput, OutputDeleter> m_output;
};

// The text searches must agree with the tree on all three sources. SCOPED_TRACE names the page in
// any failure.
void expect_same(std::string_view text, const std::string& label) {
  SCOPED_TRACE(label);
  const Reference ref = TreeWalk(text).reference();
  EXPECT_EQ(name_sources::meta_property(text, "og:title"), ref.og_title);
  EXPECT_EQ(name_sources::meta_property(text, "og:url"), ref.og_url);
  EXPECT_EQ(name_sources::author_block(text), ref.author);
}

TEST(NamesDifferential, RealPages) {
  VELQOR_REQUIRE_SHARED_DATA(fs::exists(PAGES / "owners.tsv"),
                             "captured pages at " << PAGES << " (third-party, not in the repo)");
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(PAGES)) {
    if (entry.path().extension() != ".html") continue;
    // The pages are decoded lossily first, so both readers see the same text, with ill-formed
    // bytes already replaced.
    const std::string text =
        velqor::local_resolver::decode_utf8_lossy(velqor::test::read_file(entry.path().string()));
    expect_same(text, entry.path().filename().string());
    ++pages;
  }
  // Fails when the directory holds no .html pages, so the test cannot pass without comparing
  // anything.
  EXPECT_GT(pages, 0);
}

TEST(NamesDifferential, OwnFixtures) {
  for (const char* file : {"names_playlist_other_channels.html", "names_watch_recommendations.html",
                           "playlist_other_channels.html"}) {
    const std::string text =
        velqor::test::read_file(std::string(VELQOR_TEST_DATA_DIR) + "/" + file);
    // An empty read means the fixture is missing, not an empty page to compare.
    ASSERT_FALSE(text.empty()) << file;
    expect_same(text, file);
  }
}

TEST(NamesDifferential, MarkupVariants) {
  // Variants for case, quoting, unquoted values, malformed and out-of-range character references,
  // a '>' or '<' inside values, a near-miss property name, and name items inside or outside an
  // author block.
  const std::vector<std::string> cases = {
      R"(<meta property="og:title" content="Plain">)",
      R"(<META PROPERTY='og:title' CONTENT='Upper &amp; single'>)",
      R"(<meta content=unquoted&amp;x property=og:title>)",
      R"(<meta property="og:title" content="a > b" ><meta property="og:title" content="second">)",
      R"(<meta property="og:title"><meta property="og:title" content="after one without">)",
      R"(<meta property="og:title" content="&#x1F3B5; &#128512; &#x80; &#0; &#xD800; &quot;q&quot; &apos;">)",
      R"(<meta property="og:title" content="&amp &ampx &amp= &lt;&gt &nbsp;">)",
      R"(<meta data-x="<" property="og:title" content="after a < in a value">)",
      R"(<meta property="og:url" content="https://www.youtube.com/channel/UCaaaaaaaaaaaaaaaaaaaaaa">)",
      R"(<meta property="og:titles" content="not it"><meta property="og:title" content="it">)",
      R"(<span itemprop="author" itemscope><link itemprop="url" href="http://www.youtube.com/@a">)"
      R"(<link itemprop="name" content="A &amp; B"></span>)",
      R"(<div itemprop="author"><meta itemprop="name" content='N'><link itemprop=url href=/@n></div>)",
      R"(<span itemprop="author"></span><link itemprop="name" content="outside">)",
      R"(<span itemprop="author"><link itemprop="name"><link itemprop="name" content="x"></span>)",
      "<p>no sources at all</p>",
  };
  // Each page is short enough to serve as its own trace label.
  for (const std::string& page : cases) expect_same(page, page);
}

}  // namespace
