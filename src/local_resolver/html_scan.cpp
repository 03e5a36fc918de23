// The scan of html_scan.hpp. It tokenizes as the HTML Standard's tokenizer does in the states
// that real pages use (data, tags and attributes, comments, doctype, script data, RAWTEXT, RCDATA)
// and follows tree construction only as far as it is plain: HTML content, and foreign content
// (svg, math) without integration points or break-outs. Anything else ends the exact part of the
// scan; from there on it only estimates nesting.
//
// Why a link proven here is the first in document order: before it, no table (foster parenting
// moves later elements in front of a table's contents), template or noscript (their contents are
// not elements of the tree the query sees), select or frameset (which drop start tags) was opened;
// then every element so far was inserted at the current node or into the head, and so comes before
// the link, and every later element comes after it. Only a later <frameset> can still take the
// body, with the link, out of the tree.
#include "html_scan.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/unreachable.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver::scan {
namespace {

constexpr bool is_space(char c) {
  // CR counts: the input stream turns it into LF before tokenizing.
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
constexpr bool is_alpha(char c) { return ascii::is_alpha(static_cast<unsigned char>(c)); }

bool istarts_with(std::string_view text, std::size_t pos, std::string_view lower_literal) {
  return ascii::istarts_with(text.substr(pos), lower_literal);
}

bool contains_ci(std::string_view text, std::string_view lower_literal) {
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (istarts_with(text, i, lower_literal)) return true;
  }
  return false;
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never have contents.
constexpr std::array<std::string_view, 20> VOID_ELEMENTS = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",  "image",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr", "menuitem"};
// Elements whose nesting costs tree construction little: their start tag closes an open one of
// their kind, or they bound the scopes that other start tags search (tables). A page that omits
// their end tags is not deep for them.
constexpr std::array<std::string_view, 23> CHEAP_NESTING = {
    "p",       "li",       "dt",   "dd",   "option", "optgroup", "rb",    "rp",
    "rt",      "rtc",      "tr",   "td",   "th",     "tbody",    "thead", "tfoot",
    "caption", "colgroup", "html", "head", "body",   "a",        "table"};
// Start tags that leave foreign content (HTML Standard, "parsing tokens in foreign content").
constexpr std::array<std::string_view, 45> BREAKOUT = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var",  "font"};
// Foreign elements inside which tokens are parsed as HTML again.
constexpr std::array<std::string_view, 9> INTEGRATION_POINTS = {
    "foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"};
constexpr std::array<std::string_view, 5> RAWTEXT = {"style", "xmp", "iframe", "noembed",
                                                     "noframes"};

struct Attribute {
  std::string name;
  std::string_view value;
};

struct Tag {
  bool complete = false;  // false: the text ended inside the tag, which drops it
  bool self_closing = false;
  std::string name;                   // ASCII lower-cased, as the tokenizer emits it
  std::vector<Attribute> attributes;  // first of each name; collected only for link and meta
  std::size_t end = 0;                // just after the '>'

  [[nodiscard]] const Attribute* attribute(std::string_view wanted) const {
    for (const Attribute& a : attributes) {
      if (a.name == wanted) return &a;
    }
    return nullptr;
  }
};

// A value the tokenizer passes on unchanged: no character reference, NUL or CR to rewrite, and
// no ill-formed UTF-8 that the parser would replace.
bool is_literal(std::string_view value) {
  return value.find_first_of(std::string_view("&\0\r", 3)) == std::string_view::npos &&
         utf8::is_valid(value);
}

// Tag name, attribute names and values: the tag open, tag name, attribute and self-closing
// states, entered after "<" or "</". Values are not decoded.
Tag read_tag(std::string_view text, std::size_t pos, bool collect_for_end_tag = false) {
  Tag tag;
  const std::size_t n = text.size();
  while (pos < n && !is_space(text[pos]) && text[pos] != '/' && text[pos] != '>') {
    tag.name.push_back(ascii::to_lower(text[pos++]));
  }
  const bool collect = !collect_for_end_tag && (tag.name == "link" || tag.name == "meta");
  while (true) {
    while (pos < n && is_space(text[pos])) ++pos;  // before attribute name
    if (pos >= n) return tag;
    if (text[pos] == '>') {
      tag.end = pos + 1;
      tag.complete = true;
      return tag;
    }
    if (text[pos] == '/') {  // self-closing start tag
      ++pos;
      if (pos < n && text[pos] == '>') {
        tag.self_closing = true;
        tag.end = pos + 1;
        tag.complete = true;
        return tag;
      }
      continue;
    }
    const std::size_t name_start = pos++;  // the first character may be '='
    while (pos < n && !is_space(text[pos]) && text[pos] != '/' && text[pos] != '>' &&
           text[pos] != '=') {
      ++pos;
    }
    const std::size_t name_end = pos;
    while (pos < n && is_space(text[pos])) ++pos;  // after attribute name
    std::string_view value;
    if (pos < n && text[pos] == '=') {
      ++pos;
      while (pos < n && is_space(text[pos])) ++pos;  // before attribute value
      if (pos >= n) return tag;
      if (text[pos] == '"' || text[pos] == '\'') {
        const std::size_t close = text.find(text[pos], pos + 1);
        if (close == std::string_view::npos) return tag;
        value = text.substr(pos + 1, close - pos - 1);
        pos = close + 1;
      } else if (text[pos] != '>') {
        const std::size_t start = pos;
        while (pos < n && !is_space(text[pos]) && text[pos] != '>') ++pos;
        value = text.substr(start, pos - start);
      }
    }
    if (collect) {
      std::string name;
      for (std::size_t i = name_start; i < name_end; ++i) name.push_back(ascii::to_lower(text[i]));
      if (tag.attribute(name) == nullptr) tag.attributes.push_back({std::move(name), value});
    }
  }
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : m_text(text) {}

  Scan run() {
    tokenize();
    finish();
    return std::move(m_scan);
  }

 private:
  enum class Search { Searching, Found, GaveUp };

  void tokenize() {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    while (m_pos < n && !m_done) {
      const void* hit = std::memchr(text.data() + m_pos, '<', n - m_pos);
      if (hit == nullptr) return;
      const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      const std::size_t p = lt + 1;
      if (p >= n) return;
      const char c = text[p];
      if (is_alpha(c)) {
        Tag tag = read_tag(text, p);
        if (!tag.complete) return;
        m_pos = tag.end;
        on_start_tag(tag);
      } else if (c == '/') {
        if (p + 1 >= n) return;
        if (is_alpha(text[p + 1])) {
          Tag tag = read_tag(text, p + 1, true);
          if (!tag.complete) return;
          m_pos = tag.end;
          on_end_tag(tag);
        } else if (text[p + 1] == '>') {
          m_pos = p + 2;
        } else {
          skip_bogus_comment(p + 1);
        }
      } else if (c == '!') {
        if (text.substr(p + 1).starts_with("--")) {
          skip_comment(p + 3);
        } else if (istarts_with(text, p + 1, "doctype")) {
          skip_bogus_comment(p + 8);  // every '>' ends a doctype, also inside its quotes
        } else if (text.substr(p + 1).starts_with("[CDATA[") && !m_foreign.empty()) {
          stop_exact(lt);  // a CDATA section of foreign content
          skip_bogus_comment(p + 1);
        } else {
          skip_bogus_comment(p + 1);
        }
      } else if (c == '?') {
        skip_bogus_comment(p);
      } else {
        m_pos = p;  // a '<' that is text
      }
    }
  }

  void skip_bogus_comment(std::size_t from) {
    const std::size_t gt = m_text.find('>', from);
    m_pos = gt == std::string_view::npos ? m_text.size() : gt + 1;
  }

  // After "<!--": the comment ends at the first "-->" or "--!>", or at once for "<!-->" and
  // "<!--->" (abrupt closing of an empty comment).
  void skip_comment(std::size_t from) {
    const std::string_view rest = m_text.substr(std::min(from, m_text.size()));
    if (rest.starts_with(">")) {
      m_pos = from + 1;
      return;
    }
    if (rest.starts_with("->")) {
      m_pos = from + 2;
      return;
    }
    for (std::size_t dashes = rest.find("--"); dashes != std::string_view::npos;
         dashes = rest.find("--", dashes + 1)) {
      const std::string_view after = rest.substr(dashes + 2);
      if (after.starts_with(">")) {
        m_pos = from + dashes + 3;
        return;
      }
      if (after.starts_with("!>")) {
        m_pos = from + dashes + 4;
        return;
      }
    }
    m_pos = m_text.size();
  }

  // The body of a raw-text element ends at "</" + its name + a space, '/' or '>'. In script data
  // "<!--" starts the escaped states, where "<script" changes the end: that is left to the tree.
  void skip_raw_text(std::string_view name, bool script) {
    const std::string_view text = m_text;
    const std::size_t body = m_pos;
    std::size_t from = body;
    while (true) {
      const std::size_t lt = text.find('<', from);
      if (lt == std::string_view::npos) {  // the body runs to the end of the text
        if (m_exact) m_scan.raw_text_bodies.emplace_back(body, text.size());
        m_pos = text.size();
        return;
      }
      if (text.substr(lt + 1).starts_with("/") && istarts_with(text, lt + 2, name)) {
        const std::size_t after = lt + 2 + name.size();
        if (after < text.size() &&
            (is_space(text[after]) || text[after] == '/' || text[after] == '>')) {
          if (m_exact && lt > body) m_scan.raw_text_bodies.emplace_back(body, lt);
          m_pos = lt;
          return;
        }
      }
      if (script && m_exact && text.substr(lt + 1).starts_with("!--")) {
        stop_exact(body);
      }
      from = lt + 1;
    }
  }

  void on_start_tag(const Tag& tag) {
    const std::string_view name = tag.name;
    if (!m_exact) {
      count_open(name, tag.self_closing);
      if (name == "script") {
        skip_raw_text(name, true);
      } else if (is_one_of(name, RAWTEXT) || name == "title" || name == "textarea") {
        skip_raw_text(name, false);
      }
      return;
    }
    if (!m_foreign.empty()) {
      if (is_one_of(name, BREAKOUT) || is_one_of(name, INTEGRATION_POINTS)) {
        stop_exact(tag.end);
        count_open(name, tag.self_closing);
        return;
      }
      if (name == "link") consider_link(tag, true);
      if (!tag.self_closing) {
        m_foreign.push_back(tag.name);
        open();
      }
      return;
    }
    if (name == "select" || name == "frameset") {
      m_frameset |= name == "frameset";
      stop_exact(tag.end);
      count_open(name, tag.self_closing);
      return;
    }
    if (name == "table" || name == "template" || name == "noscript") m_unsafe = true;
    if (name == "link") {
      consider_link(tag, false);
    } else if (name == "meta") {
      consider_meta(tag);
    } else if (name == "svg" || name == "math") {
      if (!tag.self_closing) {
        m_foreign.push_back(tag.name);
        open();
      }
    } else if (name == "plaintext") {
      m_done = true;  // the rest of the text is text
    } else {
      count_open(name, false);
      if (name == "script") {
        skip_raw_text(name, true);
      } else if (is_one_of(name, RAWTEXT) || name == "title" || name == "textarea") {
        skip_raw_text(name, false);
      }
    }
  }

  void on_end_tag(const Tag& tag) {
    if (m_exact && !m_foreign.empty()) {
      if (tag.name == m_foreign.back()) {
        m_foreign.pop_back();
        close();
      } else {
        stop_exact(tag.end);  // closes an element further up, or breaks out (</br>, </p>)
      }
      return;
    }
    if (!is_one_of(tag.name, VOID_ELEMENTS) && !is_one_of(tag.name, CHEAP_NESTING)) close();
  }

  void count_open(std::string_view name, bool self_closing) {
    if (is_one_of(name, VOID_ELEMENTS) || is_one_of(name, CHEAP_NESTING)) return;
    if (self_closing && !m_exact) return;  // foreign content honours it; HTML does not
    open();
  }
  void open() { m_scan.nesting = std::max(m_scan.nesting, ++m_depth); }
  void close() {
    if (m_depth > 0) --m_depth;
  }

  // link[rel="canonical"]: rel is compared ASCII case-insensitively on HTML elements only.
  void consider_link(const Tag& tag, bool foreign) {
    if (m_link != Search::Searching) return;
    const Attribute* rel = tag.attribute("rel");
    if (rel == nullptr) return;
    if (!is_literal(rel->value)) {
      m_link = Search::GaveUp;
      return;
    }
    if (foreign ? rel->value != "canonical" : !ascii::iequals(rel->value, "canonical")) return;
    const Attribute* href = tag.attribute("href");
    if (m_unsafe || (href != nullptr && !is_literal(href->value))) {
      m_link = Search::GaveUp;
      return;
    }
    m_link = Search::Found;
    if (href != nullptr) m_scan.canonical.href = std::string(href->value);
  }

  void consider_meta(const Tag& tag) {
    if (m_meta != Search::Searching) return;
    const Attribute* itemprop = tag.attribute("itemprop");
    if (itemprop == nullptr) return;
    if (!is_literal(itemprop->value)) {
      m_meta = Search::GaveUp;
      return;
    }
    if (itemprop->value != "channelId") return;
    const Attribute* content = tag.attribute("content");
    if (content == nullptr) return;
    if (!is_literal(content->value)) {
      m_meta = Search::GaveUp;
      return;
    }
    if (!is_channel_id(content->value)) return;
    if (m_unsafe) {
      m_meta = Search::GaveUp;
      return;
    }
    m_meta = Search::Found;
    m_scan.meta.channel_id = std::string(content->value);
  }

  // From here on the scan no longer knows the tree: it keeps estimating nesting, nothing else.
  void stop_exact(std::size_t at) {
    if (!m_exact) return;
    m_exact = false;
    m_stopped_at = at;
    m_foreign.clear();
  }

  Proof conclude(Search search) const {
    switch (search) {
      case Search::GaveUp:
        return Proof::Unknown;
      case Search::Searching:
        return m_exact ? Proof::None : Proof::Unknown;
      case Search::Found:
        // A <frameset> after the element can still remove the body that holds it.
        if (m_frameset) return Proof::Unknown;
        if (m_exact) return Proof::Found;
        return contains_ci(m_text.substr(m_stopped_at), "<frameset") ? Proof::Unknown
                                                                     : Proof::Found;
    }
    unreachable();
  }

  void finish() {
    m_scan.canonical.proof = conclude(m_link);
    if (m_scan.canonical.proof != Proof::Found) m_scan.canonical.href.reset();
    m_scan.meta.proof = conclude(m_meta);
    if (m_scan.meta.proof != Proof::Found) m_scan.meta.channel_id.clear();
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_done = false;
  bool m_exact = true;
  std::size_t m_stopped_at = 0;
  bool m_unsafe = false;
  bool m_frameset = false;
  std::vector<std::string> m_foreign;  // open foreign elements, innermost last
  std::size_t m_depth = 0;
  Search m_link = Search::Searching;
  Search m_meta = Search::Searching;
  Scan m_scan;
};

}  // namespace

Scan scan_document(std::string_view text) { return Scanner(text).run(); }

std::string without_raw_text(std::string_view text, const Scan& scan) {
  std::string out;
  std::size_t removed = 0;
  for (const auto& [begin, end] : scan.raw_text_bodies) removed += end - begin;
  out.reserve(text.size() - removed);
  std::size_t from = 0;
  for (const auto& [begin, end] : scan.raw_text_bodies) {
    out.append(text.substr(from, begin - from));
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace velqor::local_resolver::scan
