// Finds the channel ID in a page: the first canonical link's /channel/ path, else the first
// "channelId" JSON key of the raw text. The document is parsed by gumbo (HTML5 tree construction).
#include <gumbo.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The first canonical link in document order, walked with an explicit stack so that any depth of
// nesting is safe. Template contents are not part of the document tree. Neither is the content
// of <noscript>: gumbo parses as if scripting were off, but a browser with scripting on (where
// querySelector runs) reads that content as text, so a link there is not an element.
const GumboElement* first_canonical_link(const GumboNode* root) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) continue;
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else {
      const GumboElement& element = node->v.element;
      if (is_canonical_link(element)) return &element;
      if (element.tag == GUMBO_TAG_NOSCRIPT && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        continue;
      }
      children = &element.children;
    }
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> extract_channel_id(std::string_view page_text) {
  ParseMemory memory;  // outlives the document, and releases it
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseMemory::allocate;
  options.deallocator = &ParseMemory::release;
  options.userdata = &memory;
  options.max_errors = 0;  // parse errors change nothing here; recording them only costs time
  const GumboOutput* document =
      gumbo_parse_with_options(&options, page_text.data(), page_text.size());
  if (document != nullptr) {
    if (const GumboElement* link = first_canonical_link(document->document)) {
      // Only the first canonical link counts, whether or not it leads anywhere.
      if (const GumboAttribute* href = find_attribute(*link, "href")) {
        if (auto id = find_channel_path(href->value)) return std::string(*id);
      }
    }
  }
  if (auto id = find_channel_json(page_text)) return std::string(*id);
  return std::nullopt;
}

}  // namespace velqor::local_resolver
