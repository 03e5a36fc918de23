// Finds the channel ID in a page from its owner sources (local_resolver.hpp). The tree-based
// sources (canonical link, channel meta) are what a browser's tree construction gives, with
// scripting on; a scan of the page proves them without the tree on ordinary pages, and where it
// cannot, gumbo parses the text without its raw-text bodies (script text is nearly all of a real
// page's bytes). The scan and the JSON searches read the received bytes as they are (ill-formed
// UTF-8 never matches what they look for); only gumbo is given a repaired copy.
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "html_scan.hpp"
#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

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

// The page as text. Bytes that begin with a byte-order mark are decoded as the mark says, as
// browsers do whatever the header declares (https://encoding.spec.whatwg.org/#decode); all other
// pages are read as UTF-8 in place.
class PageText {
 public:
  explicit PageText(std::string_view bytes) : m_text(bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      m_text.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
      m_decoded = utf16_to_utf8(
          bytes.substr(2), bytes[0] == '\xFE' ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
      m_text = m_decoded;
    }
  }
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  [[nodiscard]] std::string_view text() const { return m_text; }

 private:
  // UTF-16 to UTF-8, each unpaired surrogate and a lone last byte written as U+FFFD.
  enum class ByteOrder { LittleEndian, BigEndian };

  static std::string utf16_to_utf8(std::string_view bytes, ByteOrder order) {
    const auto unit = [&](std::size_t i) -> char32_t {
      const auto first = static_cast<unsigned char>(bytes[i]);
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      return order == ByteOrder::BigEndian ? (first << 8) | second : (second << 8) | first;
    };
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
      char32_t c = unit(i);
      if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
          unit(i + 2) <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
        i += 2;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = utf8::REPLACEMENT_CHARACTER;
      }
      utf8::append(out, c);
    }
    if (i < bytes.size()) utf8::append(out, utf8::REPLACEMENT_CHARACTER);
    return out;
  }

  std::string m_decoded;
  std::string_view m_text;
};

// What gumbo is given: ill-formed UTF-8 replaced, and every NUL written as U+FFFD. The HTML
// Standard's tokenizer turns a NUL into U+FFFD in every state that keeps it (tag and attribute
// names and values, comments, doctypes, raw text) and tree construction drops the NUL characters
// of the data state, so the replacement changes no element or attribute. gumbo 0.10.1 differs on
// a raw NUL: after a quoted attribute value it does not start a new attribute with it.
std::string gumbo_input(std::string_view text) {
  std::string repaired = decode_utf8_lossy(text);
  if (repaired.find('\0') == std::string::npos) return repaired;
  std::string out;
  out.reserve(repaired.size() + 16);
  for (char c : repaired) {
    if (c == '\0') {
      out.append("\xEF\xBF\xBD");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One gumbo document and everything it owns.
class GumboTree {
 public:
  explicit GumboTree(std::string input)
      : m_input(std::move(input)), m_memory(std::make_unique<ParseMemory>()) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseMemory::allocate;
    options.deallocator = &ParseMemory::release;
    options.userdata = m_memory.get();
    options.max_errors = 0;  // parse errors change nothing here; recording them only costs time
    m_output = gumbo_parse_with_options(&options, m_input.data(), m_input.size());
  }

  [[nodiscard]] const GumboNode* root() const {
    return m_output == nullptr ? nullptr : m_output->document;
  }
  [[nodiscard]] std::string_view input() const { return m_input; }

 private:
  std::string m_input;
  std::unique_ptr<ParseMemory> m_memory;  // releases the document
  const GumboOutput* m_output = nullptr;
};

// Calls `visit` on every element of the tree, template contents included, in document order,
// with an explicit stack so that any depth of nesting is safe; `visit` returns false to stop.
template <typename Visit>
void for_each_element(const GumboNode* root, Visit&& visit) {
  std::vector<const GumboNode*> stack{root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      if (!visit(node->v.element)) return;
      children = &node->v.element.children;
    } else {
      continue;
    }
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
}

// A span of a text.
struct Range {
  std::size_t begin;
  std::size_t end;
};

// Where a tree's element was in its input: the offset of its start tag, and just after it.
Range start_tag_of(const GumboElement& element, std::string_view input) {
  const auto begin = static_cast<std::size_t>(element.original_tag.data - input.data());
  return {begin, begin + element.original_tag.length};
}

// The contents of the HTML noscript elements that gumbo built from `input` (the text of `tree`),
// in order, as ranges of the input: from just after each start tag to where a browser with
// scripting on ends its raw text. A <frameset> that took the body's place removed the body's
// elements from the tree; they are those of the text before it.
std::vector<Range> noscript_contents(const GumboTree& tree, std::string_view input) {
  std::vector<Range> contents;
  const GumboElement* frameset = nullptr;
  for_each_element(tree.root(), [&](const GumboElement& element) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML || element.original_tag.data == nullptr) {
      return true;
    }
    if (element.tag == GUMBO_TAG_NOSCRIPT) {
      const std::size_t begin = start_tag_of(element, tree.input()).end;
      contents.push_back({begin, scan::raw_text_end(input, begin, "noscript")});
    } else if (element.tag == GUMBO_TAG_FRAMESET && frameset == nullptr) {
      frameset = &element;
    }
    return true;
  });
  if (frameset != nullptr) {
    const GumboTree before(std::string(input.substr(0, start_tag_of(*frameset, input).begin)));
    std::vector<Range> earlier = noscript_contents(before, input);
    contents.insert(contents.end(), earlier.begin(), earlier.end());
  }
  std::sort(contents.begin(), contents.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  contents.erase(std::unique(contents.begin(), contents.end(),
                             [](const Range& a, const Range& b) { return a.begin == b.begin; }),
                 contents.end());
  return contents;
}

std::string without(std::string_view text, const std::vector<Range>& hidden) {
  std::string out;
  std::size_t from = 0;
  for (const Range& range : hidden) {
    out.append(text.substr(from, range.begin - from));
    from = range.end;
  }
  out.append(text.substr(from));
  return out;
}

// Where a position of the text without `hidden` lies in the whole text.
std::size_t in_whole(std::size_t position, const std::vector<Range>& hidden) {
  for (const Range& range : hidden) {
    if (range.begin >= position) break;
    position += range.end - range.begin;
  }
  return position;
}

// The tree a browser with scripting on builds, or nothing when `cancel` was set. gumbo parses as
// with scripting off, where <noscript> holds markup; with scripting on its content is raw text.
// So the contents of noscript elements are hidden from gumbo and the text parsed again, until
// every noscript element gumbo builds is empty and every hidden content follows one: up to the
// first noscript start tag both readings agree, and an empty noscript element changes neither
// the elements nor the state of the parse, so then they agree everywhere. Hidden contents that a
// parse does not confirm are taken back from the first one on, and found again from there.
std::optional<GumboTree> browser_tree(std::string_view text, const CancelFlag* cancel) {
  const std::string whole = gumbo_input(text);
  std::vector<Range> hidden;
  while (true) {
    if (cancel != nullptr && cancel->load()) return std::nullopt;
    GumboTree tree(hidden.empty() ? whole : without(whole, hidden));
    std::vector<Range> found = noscript_contents(tree, tree.input());
    for (Range& range : found) {
      range = {in_whole(range.begin, hidden), in_whole(range.end, hidden)};
    }
    const auto confirmed = [&](const Range& h) {
      return std::any_of(found.begin(), found.end(),
                         [&](const Range& f) { return f.begin == h.begin; });
    };
    const auto unconfirmed = std::find_if_not(hidden.begin(), hidden.end(), confirmed);
    const auto content =
        std::find_if(found.begin(), found.end(), [](const Range& f) { return f.end > f.begin; });
    if (unconfirmed == hidden.end() && content == found.end()) return tree;
    const std::size_t first_wrong = unconfirmed == hidden.end() ? whole.size() : unconfirmed->begin;
    const std::size_t first_content = content == found.end() ? whole.size() : content->begin;
    std::erase_if(
        hidden, [&](const Range& h) { return h.begin >= first_wrong || h.begin >= first_content; });
    if (first_content < first_wrong) {
      for (auto f = content; f != found.end(); ++f) {
        if (f->end > f->begin && (hidden.empty() || f->begin >= hidden.back().end)) {
          hidden.push_back({f->begin, scan::raw_text_end(whole, f->begin, "noscript")});
        }
      }
    }
  }
}

// The tree-based owner sources: the first canonical link's href (when it has one) and the first
// channel meta's ID.
struct TreeSources {
  std::optional<std::string> canonical_href;
  std::optional<std::string> meta_id;
};

// Both first matches in document order. Template contents are not part of the document tree.
TreeSources tree_sources(const GumboTree& tree) {
  TreeSources sources;
  const GumboElement* canonical = nullptr;
  const GumboElement* meta = nullptr;
  std::vector<const GumboNode*> stack;
  if (tree.root() != nullptr) stack.push_back(tree.root());
  while (!stack.empty() && (canonical == nullptr || meta == nullptr)) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT) {
      const GumboElement& element = node->v.element;
      if (canonical == nullptr && is_canonical_link(element)) canonical = &element;
      if (meta == nullptr && is_channel_meta(element)) meta = &element;
      children = &element.children;
    } else {
      continue;
    }
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
  }
  if (canonical != nullptr) {
    if (const GumboAttribute* href = find_attribute(*canonical, "href")) {
      sources.canonical_href = href->value;
    }
  }
  if (meta != nullptr) sources.meta_id = find_attribute(*meta, "content")->value;
  return sources;
}

// The sources in order; the tree-based ones as given, the JSON ones from the raw text.
std::optional<std::string> owner_from(std::string_view text, const TreeSources& sources) {
  // Only the first canonical link counts, whether or not it leads anywhere.
  if (sources.canonical_href) {
    if (auto id = find_channel_path(*sources.canonical_href)) return std::string(*id);
  }
  if (auto id = find_channel_json(text)) return std::string(*id);
  if (sources.meta_id) return std::string(*sources.meta_id);
  if (auto id = find_header_owner(text)) return std::string(*id);
  return std::nullopt;
}

// The tree-based sources of the browser's tree of `markup`, or nothing when `cancel` was set.
std::optional<TreeSources> sources_from_tree(std::string_view markup, const CancelFlag* cancel) {
  const std::optional<GumboTree> tree = browser_tree(markup, cancel);
  if (!tree) return std::nullopt;
  return tree_sources(*tree);
}

// As sources_from_tree, on a thread of its own when the lookup can be cancelled: gumbo cannot be
// interrupted, and a large page takes it seconds, so the lookup waits for the thread only while
// the flag stays clear. An abandoned parse stops at its next chance and frees what it holds.
std::optional<TreeSources> sources_from_tree_cancellable(std::string markup,
                                                         const CancelFlag* cancel) {
  if (cancel == nullptr) return sources_from_tree(markup, nullptr);
  struct Work {
    std::string markup;
    CancelFlag abandoned{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<TreeSources> sources;
  };
  auto work = std::make_shared<Work>();
  work->markup = std::move(markup);
  std::thread worker;
  try {
    worker = std::thread([work] {
      std::optional<TreeSources> sources = sources_from_tree(work->markup, &work->abandoned);
      const std::lock_guard lock(work->mutex);
      work->sources = std::move(sources);
      work->done = true;
      work->finished.notify_one();
    });
  } catch (const std::system_error&) {
    return sources_from_tree(work->markup, cancel);  // no thread to be had: parse here
  }
  constexpr auto POLL = std::chrono::milliseconds(10);
  std::unique_lock lock(work->mutex);
  while (!work->finished.wait_for(lock, POLL, [&] { return work->done; })) {
    if (cancel->load()) {
      work->abandoned.store(true);
      lock.unlock();
      worker.detach();
      return std::nullopt;
    }
  }
  lock.unlock();
  worker.join();
  return std::move(work->sources);
}

// The browser's tree of `markup` (the page or the page without raw-text bodies) for the
// tree-based sources, the raw text for the others.
Result<std::string, NoOwner> owner_from_tree(std::string_view text, std::string markup,
                                             const CancelFlag* cancel) {
  const std::optional<TreeSources> sources =
      sources_from_tree_cancellable(std::move(markup), cancel);
  if (!sources) return Err{NoOwner::Cancelled};
  if (auto id = owner_from(text, *sources)) return std::move(*id);
  return Err{NoOwner::NotNamed};
}

std::optional<std::string> answer_of(Result<std::string, NoOwner> owner) {
  if (!owner) return std::nullopt;
  return std::move(*owner);
}

// What the scan proves; NeedsTree when a source it needs is unknown to it.
extraction::ScanAnswer owner_from_scan(std::string_view text, const scan::Scan& scan) {
  using Status = extraction::ScanAnswer::Status;
  if (scan.canonical.proof == scan::Proof::Unknown) return {};
  TreeSources sources;
  if (scan.canonical.href) sources.canonical_href = *scan.canonical.href;
  if (sources.canonical_href) {
    if (auto id = find_channel_path(*sources.canonical_href)) {
      return {Status::Proven, std::string(*id)};
    }
  }
  if (auto id = find_channel_json(text)) return {Status::Proven, std::string(*id)};
  if (scan.meta.proof == scan::Proof::Unknown) return {};
  if (scan.meta.proof == scan::Proof::Found) sources.meta_id = scan.meta.channel_id;
  return {Status::Proven, owner_from(text, sources)};
}

// Beyond these gumbo's tree construction, whose start and end tags search the open elements and
// their own attributes, would keep a lookup busy for longer than a Cancel may take: nesting, and
// search steps (about 0.1 s of them).
constexpr std::size_t MAX_TREE_NESTING = 2000;
constexpr std::size_t MAX_TREE_WORK = 20'000'000;

}  // namespace

namespace extraction {

std::optional<std::string> by_full_parse(std::string_view page_bytes) {
  const PageText page(page_bytes);
  return answer_of(owner_from_tree(page.text(), std::string(page.text()), nullptr));
}

std::optional<std::string> by_stripped_parse(std::string_view page_bytes) {
  const PageText page(page_bytes);
  const std::string_view text = page.text();
  return answer_of(
      owner_from_tree(text, scan::without_raw_text(text, scan::scan_document(text)), nullptr));
}

bool reference_may_abort(std::string_view page_bytes) {
  const PageText page(page_bytes);
  const std::string_view text = page.text();
  if (text.find("<![CDATA[") == std::string_view::npos) return false;
  for (std::size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
    for (std::string_view name :
         {"title", "desc", "foreignobject", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}) {
      if (ascii::istarts_with(text.substr(lt + 1), name)) return true;
    }
  }
  return false;
}

ScanAnswer by_scan_alone(std::string_view page_bytes) {
  const PageText page(page_bytes);
  return owner_from_scan(page.text(), scan::scan_document(page.text()));
}

}  // namespace extraction

Result<std::string, NoOwner> extract_owner(std::string_view page_bytes, const CancelFlag* cancel) {
  const PageText page(page_bytes);
  const std::string_view text = page.text();
  const scan::Scan scan = scan::scan_document(text, cancel);
  if (scan.cancelled || (cancel != nullptr && cancel->load())) return Err{NoOwner::Cancelled};
  extraction::ScanAnswer proven = owner_from_scan(text, scan);
  if (proven.status == extraction::ScanAnswer::Status::Proven) {
    if (proven.id) return std::move(*proven.id);
    return Err{NoOwner::NotNamed};
  }
  if (scan.nesting > MAX_TREE_NESTING || scan.work > MAX_TREE_WORK) return Err{NoOwner::TooDeep};
  if (cancel != nullptr && cancel->load()) return Err{NoOwner::Cancelled};
  return owner_from_tree(text, scan::without_raw_text(text, scan), cancel);
}

std::optional<std::string> extract_channel_id(std::string_view page_bytes) {
  return answer_of(extract_owner(page_bytes));
}

}  // namespace velqor::local_resolver
