// Finds the channel ID in a page from its owner sources (local_resolver.hpp). The tree-based
// sources (canonical link, channel meta) are what gumbo's HTML5 tree construction gives; a scan of
// the text proves them without the tree on ordinary pages, and where it cannot, gumbo parses the
// text without its raw-text bodies (script text is nearly all of a real page's bytes).
#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html_scan.hpp"
#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"
#include "velqor/common/ascii.hpp"

namespace velqor::local_resolver {
namespace {

// Every block gumbo allocates for one parse, linked so that all of them can be released with a
// loop. gumbo_destroy_output frees the tree recursively, one stack frame per level of nesting,
// which overflows a 2 MiB stack at about 100,000 levels; this never recurses.
class ParseMemory {
 public:
  ParseMemory() = default;
  ~ParseMemory() {
    Block* block = m_head.next;
    while (block != &m_head) {
      Block* next = block->next;
      std::free(block);
      block = next;
    }
  }
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;

  static void* allocate(void* self, size_t size) {
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (block == nullptr) return nullptr;
    auto* memory = static_cast<ParseMemory*>(self);
    block->prev = &memory->m_head;
    block->next = memory->m_head.next;
    memory->m_head.next->prev = block;
    memory->m_head.next = block;
    return block + 1;
  }
  static void release(void* /*self*/, void* pointer) {
    if (pointer == nullptr) return;
    Block* block = static_cast<Block*>(pointer) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    std::free(block);
  }

 private:
  // Two pointers keep the memory after the header aligned for any type (16 bytes).
  struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
  };
  Block m_head{&m_head, &m_head};
};

const GumboAttribute* find_attribute(const GumboElement& element, std::string_view name) {
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && attribute->name == name) {
      return attribute;
    }
  }
  return nullptr;
}

// link[rel="canonical"] as a selector matches it in an HTML document: the type selector matches
// the local name "link" in any namespace; "rel" is one of the attributes whose value HTML compares
// ASCII case-insensitively, but only on HTML elements (SVG and MathML compare exactly).
bool is_canonical_link(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_LINK) return false;
  const GumboAttribute* rel = find_attribute(element, "rel");
  if (rel == nullptr) return false;
  if (element.tag_namespace == GUMBO_NAMESPACE_HTML) return ascii::iequals(rel->value, "canonical");
  return std::string_view(rel->value) == "canonical";
}

// meta[itemprop="channelId"] whose content is a channel ID; itemprop compares exactly.
bool is_channel_meta(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_META) return false;
  const GumboAttribute* itemprop = find_attribute(element, "itemprop");
  if (itemprop == nullptr || std::string_view(itemprop->value) != "channelId") return false;
  const GumboAttribute* content = find_attribute(element, "content");
  return content != nullptr && is_channel_id(content->value);
}

// What the document tree says for the tree-based owner sources.
struct TreeFacts {
  const GumboElement* canonical = nullptr;  // the first canonical link
  const GumboElement* meta = nullptr;       // the first channel meta
};

// Both first matches in document order, walked with an explicit stack so that any depth of
// nesting is safe. Template contents are not part of the document tree. Neither is the content
// of <noscript>: gumbo parses as if scripting were off, but a browser with scripting on (where
// querySelector runs) reads that content as text, so a link there is not an element.
TreeFacts tree_facts(const GumboNode* root) {
  TreeFacts facts;
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty() && (facts.canonical == nullptr || facts.meta == nullptr)) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else {
      const GumboElement& element = node->v.element;
      if (facts.canonical == nullptr && is_canonical_link(element)) facts.canonical = &element;
      if (facts.meta == nullptr && is_channel_meta(element)) facts.meta = &element;
      if (element.tag == GUMBO_TAG_NOSCRIPT && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        continue;
      }
      children = &element.children;
    }
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return facts;
}

// The sources in order; the tree-based ones come from `canonical_href` (the first canonical
// link's href, when it has one) and `meta_id`, the JSON ones from the raw text.
std::optional<std::string> owner_from(std::string_view text,
                                      const std::optional<std::string_view>& canonical_href,
                                      const std::optional<std::string_view>& meta_id) {
  // Only the first canonical link counts, whether or not it leads anywhere.
  if (canonical_href) {
    if (auto id = find_channel_path(*canonical_href)) return std::string(*id);
  }
  if (auto id = find_channel_json(text)) return std::string(*id);
  if (meta_id) return std::string(*meta_id);
  if (auto id = find_header_owner(text)) return std::string(*id);
  return std::nullopt;
}

// gumbo's tree of `markup` (the page or the page without raw-text bodies) for the tree-based
// sources, the raw text for the others.
std::optional<std::string> owner_from_tree(std::string_view text, std::string_view markup) {
  ParseMemory memory;  // outlives the document, and releases it
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseMemory::allocate;
  options.deallocator = &ParseMemory::release;
  options.userdata = &memory;
  options.max_errors = 0;  // parse errors change nothing here; recording them only costs time
  const GumboOutput* document = gumbo_parse_with_options(&options, markup.data(), markup.size());
  std::optional<std::string_view> canonical_href;
  std::optional<std::string_view> meta_id;
  if (document != nullptr) {
    const TreeFacts facts = tree_facts(document->document);
    if (facts.canonical != nullptr) {
      if (const GumboAttribute* href = find_attribute(*facts.canonical, "href")) {
        canonical_href = href->value;
      }
    }
    if (facts.meta != nullptr) meta_id = find_attribute(*facts.meta, "content")->value;
  }
  return owner_from(text, canonical_href, meta_id);
}

// What the scan proves; nullopt when a source it needs is unknown to it.
std::optional<std::optional<std::string>> owner_from_scan(std::string_view text,
                                                          const scan::Scan& scan) {
  if (scan.canonical.proof == scan::Proof::Unknown) return std::nullopt;
  std::optional<std::string_view> canonical_href;
  if (scan.canonical.href) canonical_href = *scan.canonical.href;
  if (canonical_href) {
    if (auto id = find_channel_path(*canonical_href)) return std::string(*id);
  }
  if (auto id = find_channel_json(text)) return std::string(*id);
  if (scan.meta.proof == scan::Proof::Unknown) return std::nullopt;
  std::optional<std::string_view> meta_id;
  if (scan.meta.proof == scan::Proof::Found) meta_id = scan.meta.channel_id;
  return owner_from(text, canonical_href, meta_id);
}

// Beyond this nesting gumbo's tree construction, which is quadratic in the depth of block and
// formatting elements, would take longer than the fetch's own time limit allows.
constexpr std::size_t MAX_TREE_NESTING = 2000;

}  // namespace

namespace extraction {

std::optional<std::string> by_full_parse(std::string_view page_text) {
  return owner_from_tree(page_text, page_text);
}

std::optional<std::string> by_stripped_parse(std::string_view page_text) {
  return owner_from_tree(page_text,
                         scan::without_raw_text(page_text, scan::scan_document(page_text)));
}

std::optional<std::optional<std::string>> by_scan_alone(std::string_view page_text) {
  return owner_from_scan(page_text, scan::scan_document(page_text));
}

}  // namespace extraction

Result<std::string, NoOwner> extract_owner(std::string_view page_text) {
  const scan::Scan scan = scan::scan_document(page_text);
  std::optional<std::string> id;
  if (auto proven = owner_from_scan(page_text, scan)) {
    id = std::move(*proven);
  } else if (scan.nesting > MAX_TREE_NESTING) {
    return Err{NoOwner::TooDeep};
  } else {
    id = owner_from_tree(page_text, scan::without_raw_text(page_text, scan));
  }
  if (id) return std::move(*id);
  return Err{NoOwner::NotNamed};
}

std::optional<std::string> extract_channel_id(std::string_view page_text) {
  auto owner = extract_owner(page_text);
  if (!owner) return std::nullopt;
  return std::move(*owner);
}

}  // namespace velqor::local_resolver
