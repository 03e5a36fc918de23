// The scan of html_scan.hpp. It tokenizes as the HTML Standard's tokenizer does in the states
// that real pages use (https://html.spec.whatwg.org/multipage/parsing.html#tokenization: data,
// tags and attributes, comments, doctype, CDATA, script data with its escapes, RAWTEXT, RCDATA,
// PLAINTEXT) and follows tree construction only as far as it is plain: HTML content, and foreign
// content (svg, math) without integration points or break-outs. Scripting is on, as in the
// browser where the page's own querySelector would run, so <noscript> is raw text. Anything else
// ends the exact part of the scan; from there on it only estimates the cost of building the tree.
//
// Why a link proven here is the first in document order: before it, no table (foster parenting
// moves later elements in front of a table's contents), template (its contents are not elements
// of the tree the query sees), select or frameset (which drop start tags) was opened; then every
// element so far was inserted at the current node or into the head, and so comes before the link,
// and every later element comes after it. Only a later <frameset> can still take the body, with
// the link, out of the tree.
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
// What ends a tag name in the tag name states: white space, '/' or '>'.
constexpr bool ends_tag_name(char c) { return is_space(c) || c == '/' || c == '>'; }

bool istarts_with(std::string_view text, std::size_t pos, std::string_view lower_literal) {
  return pos <= text.size() && ascii::istarts_with(text.substr(pos), lower_literal);
}

bool contains_ci(std::string_view text, std::string_view lower_literal) {
  for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
    if (istarts_with(text, i, lower_literal)) return true;
  }
  return false;
}

// "</" + `name` + a character that ends a tag name, at `lt`: an end tag that the raw-text, RCDATA
// and script data end tag name states take as appropriate
// (https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-name-state).
bool is_end_tag_of(std::string_view text, std::size_t lt, std::string_view name) {
  const std::size_t after = lt + 2 + name.size();
  return after < text.size() && text[lt + 1] == '/' && istarts_with(text, lt + 2, name) &&
         ends_tag_name(text[after]);
}

template <std::size_t N>
bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never have contents.
constexpr std::array<std::string_view, 20> VOID_ELEMENTS = {
    "area", "base",  "basefont", "bgsound", "br",   "col",   "embed",  "frame", "hr",  "image",
    "img",  "input", "keygen",   "link",    "meta", "param", "source", "track", "wbr", "menuitem"};
// Elements not counted as nesting: the document has one html, head and body, and table parts
// bound the scopes that the searches of other start and end tags walk, so however deep tables
// nest, each search stops at the nearest one.
constexpr std::array<std::string_view, 12> UNCOUNTED = {"html",    "head",     "body",  "table",
                                                        "caption", "colgroup", "tbody", "thead",
                                                        "tfoot",   "tr",       "td",    "th"};
// Elements that an end tag of an enclosing element closes on the way ("generate implied end
// tags").
constexpr std::array<std::string_view, 10> IMPLIED_END = {"p",        "li", "dt", "dd", "option",
                                                          "optgroup", "rb", "rp", "rt", "rtc"};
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

// The tokenizer state that an HTML start tag switches to (the "generic raw text" and "generic
// RCDATA" element parsing algorithms, scripting on).
enum class TextState { Data, RawText, RcData, ScriptData, PlainText };

TextState text_state_after(std::string_view name) {
  constexpr std::array<std::string_view, 6> RAWTEXT = {"style",   "xmp",      "iframe",
                                                       "noembed", "noframes", "noscript"};
  if (name == "script") return TextState::ScriptData;
  if (is_one_of(name, RAWTEXT)) return TextState::RawText;
  if (name == "title" || name == "textarea") return TextState::RcData;
  if (name == "plaintext") return TextState::PlainText;
  return TextState::Data;
}

// The attributes the scan reads, the first of each name as the tokenizer keeps it; values are
// not decoded.
struct Attributes {
  std::optional<std::string_view> rel, href, itemprop, content;
  std::size_t count = 0;  // all attributes of the tag, duplicates included

  void add(std::string_view name, std::string_view value) {
    ++count;
    for (auto [wanted, slot] : {std::pair{"rel", &rel}, std::pair{"href", &href},
                                std::pair{"itemprop", &itemprop}, std::pair{"content", &content}}) {
      if (!*slot && ascii::iequals(name, wanted)) *slot = value;
    }
  }
};

struct Tag {
  bool complete = false;  // false: the text ended inside the tag, which drops it
  bool self_closing = false;
  std::string name;  // ASCII lower-cased, as the tokenizer emits it
  Attributes attributes;
  std::size_t begin = 0;  // at the '<'
  std::size_t end = 0;    // just after the '>'
};

// The value of an attribute, from the before attribute value state
// (https://html.spec.whatwg.org/multipage/parsing.html#before-attribute-value-state) through the
// quoted or unquoted value states; `pos` is left after it. Nothing when the text ends inside a
// quoted value.
std::optional<std::string_view> read_attribute_value(std::string_view text, std::size_t& pos) {
  const std::size_t n = text.size();
  while (pos < n && is_space(text[pos])) ++pos;
  if (pos >= n) return std::nullopt;
  if (text[pos] == '"' || text[pos] == '\'') {
    const std::size_t close = text.find(text[pos], pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(pos + 1, close - pos - 1);
    pos = close + 1;  // after attribute value (quoted) state: anything goes on as a new attribute
    return value;
  }
  const std::size_t start = pos;  // attribute value (unquoted) state; '>' at once: missing value
  while (pos < n && !is_space(text[pos]) && text[pos] != '>') ++pos;
  return text.substr(start, pos - start);
}

// A tag from just after "<" or "</": the tag name state
// (https://html.spec.whatwg.org/multipage/parsing.html#tag-name-state), then the before attribute
// name, attribute name, after attribute name and self-closing start tag states. Only link and meta
// elements' attributes are kept; the others are counted.
Tag read_tag(std::string_view text, std::size_t lt, std::size_t pos) {
  Tag tag;
  tag.begin = lt;
  const std::size_t n = text.size();
  while (pos < n && !ends_tag_name(text[pos])) tag.name.push_back(ascii::to_lower(text[pos++]));
  const bool reads_attributes = tag.name == "link" || tag.name == "meta";
  while (true) {
    while (pos < n && is_space(text[pos])) ++pos;  // before attribute name state
    if (pos >= n) return tag;
    if (text[pos] == '>' || (text[pos] == '/' && pos + 1 < n && text[pos + 1] == '>')) {
      tag.self_closing = text[pos] == '/';
      tag.end = pos + (tag.self_closing ? 2 : 1);
      tag.complete = true;
      return tag;
    }
    if (text[pos] == '/') {  // self-closing start tag state, anything else: a new attribute
      ++pos;
      continue;
    }
    const std::size_t name_start = pos++;  // attribute name state; the first character may be '='
    while (pos < n && !ends_tag_name(text[pos]) && text[pos] != '=') ++pos;
    const std::string_view name = text.substr(name_start, pos - name_start);
    while (pos < n && is_space(text[pos])) ++pos;  // after attribute name state
    std::string_view value;
    if (pos < n && text[pos] == '=') {
      auto read = read_attribute_value(text, ++pos);
      if (!read) return tag;
      value = *read;
    }
    if (reads_attributes) {
      tag.attributes.add(name, value);
    } else {
      ++tag.attributes.count;
    }
  }
}

// A value the tokenizer passes on unchanged: no character reference, NUL or CR to rewrite, and
// no ill-formed UTF-8 that the parser would replace.
bool is_literal(std::string_view value) {
  return value.find_first_of(std::string_view("&\0\r", 3)) == std::string_view::npos &&
         utf8::is_valid(value);
}

// The lower-cased run of ASCII letters at `pos`, as the script data double escape start and end
// states collect it in their temporary buffer.
bool is_script_word(std::string_view text, std::size_t pos) {
  return istarts_with(text, pos, "script") && pos + 6 < text.size() && ends_tag_name(text[pos + 6]);
}

// The end of a script element's text, at the '<' of "</script", or the end of the text: the script
// data state (https://html.spec.whatwg.org/multipage/parsing.html#script-data-state) and the states
// it reaches. "<!--" enters the script data escaped state, where "<script" enters the double
// escaped state, in which "</script" does not end the element but returns to escaped; "-->" returns
// to script data from either.
std::size_t script_data_end(std::string_view text, std::size_t pos) {
  enum class State { ScriptData, Escaped, DoubleEscaped };
  State state = State::ScriptData;
  int dashes = 0;  // consecutive '-' in the escaped states, as the dash and dash dash states count
  const std::size_t n = text.size();
  while (pos < n) {
    if (state == State::ScriptData) {
      pos = text.find('<', pos);  // nothing else changes the state
      if (pos == std::string_view::npos) return n;
      if (is_end_tag_of(text, pos, "script")) return pos;
      if (text.substr(pos + 1).starts_with("!--")) {
        state = State::Escaped;  // script data escaped dash dash state
        dashes = 2;
        pos += 4;
        continue;
      }
      ++pos;
      continue;
    }
    const std::size_t next = text.find_first_of("-<>", pos);
    if (next == std::string_view::npos) return n;
    if (next > pos) dashes = 0;  // other characters in between
    pos = next;
    const char c = text[pos];
    if (c == '-') {
      dashes = std::min(dashes + 1, 2);
      ++pos;
      continue;
    }
    if (c == '>' && dashes == 2) {
      state = State::ScriptData;
      ++pos;
      continue;
    }
    dashes = 0;
    ++pos;
    if (c != '<') continue;
    if (state == State::Escaped) {  // script data escaped less-than sign state
      if (is_end_tag_of(text, pos - 1, "script")) return pos - 1;
      if (is_script_word(text, pos)) {  // script data double escape start state
        state = State::DoubleEscaped;
        pos += 7;
      }
    } else if (pos < n && text[pos] == '/' && is_script_word(text, pos + 1)) {
      state = State::Escaped;  // script data double escape end state
      pos += 8;
    }
  }
  return n;
}

// How much of the document tree the scan knows at its position.
enum class Knowledge {
  // Every element so far is known and comes before every element still to come.
  InOrder,
  // Every element so far is known, but a table or template was opened: a later element may be
  // placed in front of earlier ones (foster parenting) or outside the tree (template contents).
  Unordered,
  // The tree is no longer followed, from `m_estimating_from` on, but the tokens are still HTML
  // content outside a select: raw-text elements are raw text. Only costs are estimated.
  Estimating,
  // As Estimating, inside a select ("in select" insertion mode), which ignores every start tag
  // but a few: only a script's text is raw text.
  EstimatingInSelect,
  // As Estimating, but a foreign element may be open, or a select that may have been closed,
  // where the scan cannot tell whether an element's text is raw text.
  EstimatingUnsure,
  // The scan met raw text that it could not place; it has stopped and bounds nothing.
  Unbounded,
};

class Scanner {
 public:
  Scanner(std::string_view text, const CancelFlag* cancel) : m_text(text), m_cancel(cancel) {}

  Scan run() {
    tokenize();
    finish();
    return std::move(m_scan);
  }

 private:
  enum class Search { Searching, Found, GaveUp };
  enum class Namespace { Html, Foreign };

  [[nodiscard]] bool exact() const {
    return m_knowledge == Knowledge::InOrder || m_knowledge == Knowledge::Unordered;
  }

  // The data state (https://html.spec.whatwg.org/multipage/parsing.html#data-state), the tag open
  // state (https://html.spec.whatwg.org/multipage/parsing.html#tag-open-state), the end tag open
  // state (https://html.spec.whatwg.org/multipage/parsing.html#end-tag-open-state) and the markup
  // declaration open state
  // (https://html.spec.whatwg.org/multipage/parsing.html#markup-declaration-open-state).
  void tokenize() {
    const std::string_view text = m_text;
    const std::size_t n = text.size();
    std::size_t tokens = 0;
    while (m_pos < n && m_knowledge != Knowledge::Unbounded) {
      if (m_cancel != nullptr && ++tokens % 4096 == 0 && m_cancel->load()) {
        m_scan.cancelled = true;
        return;
      }
      const void* hit = std::memchr(text.data() + m_pos, '<', n - m_pos);
      if (hit == nullptr) return;
      const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      const std::size_t p = lt + 1;
      if (p >= n) return;
      const char c = text[p];
      if (is_alpha(c)) {
        Tag tag = read_tag(text, lt, p);
        if (!tag.complete) return;
        m_pos = tag.end;
        on_start_tag(tag);
      } else if (c == '/' && p + 1 < n && is_alpha(text[p + 1])) {
        Tag tag = read_tag(text, lt, p + 1);
        if (!tag.complete) return;
        m_pos = tag.end;
        on_end_tag(tag);
      } else if (c == '/' && p + 1 < n && text[p + 1] == '>') {
        m_pos = p + 2;  // missing-end-tag-name: nothing
      } else if (c == '/') {
        skip_to_gt(p + 1);  // bogus comment state, or the end of the text
      } else if (c == '!') {
        markup_declaration(lt, p + 1);
      } else if (c == '?') {
        skip_to_gt(p);
      } else {
        m_pos = p;  // a '<' that is text
      }
    }
  }

  // After "<!": a comment, a doctype, a CDATA section or a bogus comment.
  void markup_declaration(std::size_t lt, std::size_t from) {
    const std::string_view rest = m_text.substr(from);
    if (rest.starts_with("--")) {
      skip_comment(from + 2);
    } else if (istarts_with(m_text, from, "doctype")) {
      skip_to_gt(from + 7);  // every '>' ends a doctype, also inside its quotes
    } else if (rest.starts_with("[CDATA[") && !m_foreign.empty()) {
      // CDATA section state
      // (https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-state): only where the
      // current node is foreign.
      const std::size_t close = m_text.find("]]>", from + 7);
      m_pos = close == std::string_view::npos ? m_text.size() : close + 3;
    } else if (rest.starts_with("[CDATA[") && m_knowledge == Knowledge::EstimatingUnsure) {
      give_up(lt);  // a CDATA section or a bogus comment: the scan cannot tell which
    } else {
      skip_to_gt(from);
    }
  }

  // The bogus comment state
  // (https://html.spec.whatwg.org/multipage/parsing.html#bogus-comment-state): to the next '>'.
  void skip_to_gt(std::size_t from) {
    const std::size_t gt = m_text.find('>', from);
    m_pos = gt == std::string_view::npos ? m_text.size() : gt + 1;
  }

  // After "<!--", the comment start state
  // (https://html.spec.whatwg.org/multipage/parsing.html#comment-start-state) and the states after
  // it: the comment ends at the first "-->" or "--!>", or at once for "<!-->" and "<!--->" (abrupt
  // closing of an empty comment).
  void skip_comment(std::size_t from) {
    const std::string_view rest = m_text.substr(std::min(from, m_text.size()));
    if (rest.starts_with(">") || rest.starts_with("->")) {
      m_pos = from + (rest.starts_with(">") ? 1 : 2);
      return;
    }
    for (std::size_t dashes = rest.find("--"); dashes != std::string_view::npos;
         dashes = rest.find("--", dashes + 1)) {
      const std::string_view after = rest.substr(dashes + 2);
      if (after.starts_with(">") || after.starts_with("!>")) {
        m_pos = from + dashes + (after.starts_with(">") ? 3 : 4);
        return;
      }
    }
    m_pos = m_text.size();
  }

  // The one dispatch on the tokenizer state that an HTML start tag switches to. The RAWTEXT and
  // RCDATA states (https://html.spec.whatwg.org/multipage/parsing.html#rawtext-state,
  // #rcdata-state) end at the element's end tag, the script data state as script_data_end says, the
  // PLAINTEXT state never.
  void read_text_of(const Tag& tag) {
    const TextState state = text_state_after(tag.name);
    if (state == TextState::Data) return;
    if (m_knowledge == Knowledge::EstimatingUnsure) {
      give_up(tag.begin);
      return;
    }
    if (m_knowledge == Knowledge::EstimatingInSelect && state != TextState::ScriptData) return;
    std::size_t end = m_text.size();
    if (state == TextState::ScriptData) {
      end = script_data_end(m_text, m_pos);
    } else if (state != TextState::PlainText) {
      end = raw_text_end(m_text, m_pos, tag.name);
    }
    if (end > m_pos) m_scan.raw_text_bodies.emplace_back(m_pos, end);
    m_pos = end;
  }

  void on_start_tag(const Tag& tag) {
    add_work(tag);
    switch (m_knowledge) {
      case Knowledge::InOrder:
      case Knowledge::Unordered:
        if (m_foreign.empty()) {
          html_start_tag(tag);
        } else {
          foreign_start_tag(tag);
        }
        return;
      case Knowledge::Estimating:
      case Knowledge::EstimatingInSelect:
      case Knowledge::EstimatingUnsure:
        estimate_start_tag(tag);
        return;
      case Knowledge::Unbounded:
        return;
    }
    unreachable();
  }

  // A start tag in HTML content, while the tree is followed: the "in head" and "in body"
  // insertion modes (https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inbody) and
  // those that defer to them.
  void html_start_tag(const Tag& tag) {
    const std::string_view name = tag.name;
    if (name == "select" || name == "frameset") {
      estimate_from(tag.begin);
      estimate_start_tag(tag);
      return;
    }
    if (name == "table" || name == "template") m_knowledge = Knowledge::Unordered;
    if (name == "link") {
      consider_link(tag, Namespace::Html);
    } else if (name == "meta") {
      consider_meta(tag);
    } else if (name == "svg" || name == "math") {
      if (!tag.self_closing) open_foreign(name);
    } else {
      open(name);
      read_text_of(tag);
    }
  }

  // A start tag in foreign content
  // (https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inforeign). The open
  // foreign elements the scan follows hold no integration point (those end the exact part), so
  // a break-out pops all of them and goes on in HTML content. <font> breaks out only with some
  // attributes, which the scan does not read.
  void foreign_start_tag(const Tag& tag) {
    const std::string_view name = tag.name;
    if (is_one_of(name, BREAKOUT) && name != "font") {
      pop_foreign(m_foreign.size());
      html_start_tag(tag);
      return;
    }
    if (is_one_of(name, BREAKOUT) || is_one_of(name, INTEGRATION_POINTS)) {
      // Still a foreign element, or an HTML one that opens no raw text.
      estimate_from(tag.begin);
      open(name);
      return;
    }
    if (name == "link") consider_link(tag, Namespace::Foreign);
    if (!tag.self_closing) open_foreign(name);
  }

  // A start tag once the tree is no longer followed: counted whatever it is, except where it
  // surely opens nothing, and its text read as raw text where that is sure.
  void estimate_start_tag(const Tag& tag) {
    const std::string_view name = tag.name;
    if (m_knowledge == Knowledge::Estimating) {
      if (name == "select") m_knowledge = Knowledge::EstimatingInSelect;
      if (name == "svg" || name == "math") m_knowledge = Knowledge::EstimatingUnsure;
    } else if (m_knowledge == Knowledge::EstimatingInSelect) {
      // These close the select ("in select" insertion mode); a table part may close it too, or
      // be ignored, and a template opens contents that a later </select> does not end.
      constexpr std::array<std::string_view, 4> CLOSE_SELECT = {"select", "input", "keygen",
                                                                "textarea"};
      constexpr std::array<std::string_view, 9> MAY_CLOSE_SELECT = {
          "caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th", "template"};
      if (is_one_of(name, CLOSE_SELECT)) m_knowledge = Knowledge::Estimating;
      if (is_one_of(name, MAY_CLOSE_SELECT)) m_knowledge = Knowledge::EstimatingUnsure;
    }
    // A void element's name may be a foreign element's, which has contents.
    const bool surely_void =
        is_one_of(name, VOID_ELEMENTS) && m_knowledge != Knowledge::EstimatingUnsure;
    if (!surely_void) open(name);
    read_text_of(tag);
  }

  void on_end_tag(const Tag& tag) {
    add_work(tag);
    if (exact() && !m_foreign.empty()) {
      // An end tag in foreign content pops the open foreign elements up to the nearest of its
      // name; without one it goes to HTML content with them still open, which the scan does
      // not follow.
      const auto named = std::find(m_foreign.rbegin(), m_foreign.rend(), tag.name);
      if (named == m_foreign.rend()) {
        estimate_from(tag.begin);
      } else {
        pop_foreign(static_cast<std::size_t>(named - m_foreign.rbegin()) + 1);
      }
      return;
    }
    if (m_knowledge == Knowledge::EstimatingInSelect && tag.name == "select") {
      m_knowledge = Knowledge::Estimating;  // the select is in select scope, and closes
    }
    close(tag.name);
  }

  // Each start or end tag makes searches through the open elements (scopes, the active formatting
  // elements), and gumbo compares each attribute's name with those before it, a step that costs
  // about eight of the others.
  void add_work(const Tag& tag) {
    if (m_scan.work == UNBOUNDED) return;
    const std::size_t attributes = tag.attributes.count;
    m_scan.work += m_open.size() + 1 + 8 * (attributes * attributes / 2);
  }

  void open_foreign(std::string_view name) {
    m_foreign.emplace_back(name);
    push(name);
  }
  // The innermost `count` open foreign elements, which are also the top of the estimate.
  void pop_foreign(std::size_t count) {
    m_foreign.resize(m_foreign.size() - count);
    m_open.resize(m_open.size() - count);
  }

  // The estimate of the stack of open elements. It never falls below the real one: a start tag
  // opens at most one element, and an element is taken off only where the real parser surely
  // takes one off too (an end tag of the current node, or a start tag that closes its own kind).
  void open(std::string_view name) {
    if (is_one_of(name, VOID_ELEMENTS) && exact()) return;
    if (is_one_of(name, UNCOUNTED)) return;
    if (!m_open.empty() && closes_own_kind(m_open.back(), name)) m_open.pop_back();
    push(name);
  }
  static bool closes_own_kind(std::string_view open, std::string_view name) {
    const auto is_description = [](std::string_view n) { return n == "dt" || n == "dd"; };
    if (name == "p" || name == "li" || name == "option") return open == name;
    return is_description(name) && is_description(open);
  }
  void push(std::string_view name) {
    m_open.emplace_back(name);
    m_scan.nesting = std::max(m_scan.nesting, m_open.size());
  }
  // An end tag takes off the current node of its name, with the elements that "generate implied
  // end tags" closes above it.
  void close(std::string_view name) {
    std::size_t top = m_open.size();
    while (top > 0 && m_open[top - 1] != name && is_one_of(m_open[top - 1], IMPLIED_END)) --top;
    if (top > 0 && m_open[top - 1] == name) m_open.resize(top - 1);
  }

  // link[rel="canonical"]: rel is compared ASCII case-insensitively on HTML elements only.
  void consider_link(const Tag& tag, Namespace space) {
    if (m_link != Search::Searching) return;
    const Attributes& attributes = tag.attributes;
    if (!attributes.rel) return;
    if (!is_literal(*attributes.rel)) {
      m_link = Search::GaveUp;
      return;
    }
    const bool canonical = space == Namespace::Html ? ascii::iequals(*attributes.rel, "canonical")
                                                    : *attributes.rel == "canonical";
    if (!canonical) return;
    if (m_knowledge != Knowledge::InOrder || (attributes.href && !is_literal(*attributes.href))) {
      m_link = Search::GaveUp;
      return;
    }
    m_link = Search::Found;
    if (attributes.href) m_scan.canonical.href = std::string(*attributes.href);
  }

  void consider_meta(const Tag& tag) {
    if (m_meta != Search::Searching) return;
    const Attributes& attributes = tag.attributes;
    if (!attributes.itemprop) return;
    if (!is_literal(*attributes.itemprop)) {
      m_meta = Search::GaveUp;
      return;
    }
    if (*attributes.itemprop != "channelId" || !attributes.content) return;
    if (!is_literal(*attributes.content)) {
      m_meta = Search::GaveUp;
      return;
    }
    if (!is_channel_id(*attributes.content)) return;
    if (m_knowledge != Knowledge::InOrder) {
      m_meta = Search::GaveUp;
      return;
    }
    m_meta = Search::Found;
    m_scan.meta.channel_id = std::string(*attributes.content);
  }

  // From `at` on the scan no longer knows the tree; where a select or foreign element is open it
  // no longer knows which tokens are raw text either.
  void estimate_from(std::size_t at) {
    if (!exact()) return;
    m_knowledge = m_foreign.empty() ? Knowledge::Estimating : Knowledge::EstimatingUnsure;
    m_estimating_from = at;
    m_foreign.clear();
  }

  void give_up(std::size_t at) {
    estimate_from(at);
    m_knowledge = Knowledge::Unbounded;
    m_scan.nesting = UNBOUNDED;
    m_scan.work = UNBOUNDED;
  }

  [[nodiscard]] Proof conclude(Search search) const {
    switch (search) {
      case Search::GaveUp:
        return Proof::Unknown;
      case Search::Searching:
        return exact() ? Proof::None : Proof::Unknown;
      case Search::Found:
        // A <frameset> after the element can still remove the body that holds it.
        if (exact()) return Proof::Found;
        return contains_ci(m_text.substr(m_estimating_from), "<frameset") ? Proof::Unknown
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
  const CancelFlag* m_cancel;
  std::size_t m_pos = 0;
  Knowledge m_knowledge = Knowledge::InOrder;
  std::size_t m_estimating_from = 0;
  std::vector<std::string> m_foreign;  // open foreign elements, innermost last (exact only)
  std::vector<std::string> m_open;     // the estimate of the stack of open elements
  Search m_link = Search::Searching;
  Search m_meta = Search::Searching;
  Scan m_scan;
};

}  // namespace

Scan scan_document(std::string_view text, const CancelFlag* cancel) {
  return Scanner(text, cancel).run();
}

std::size_t raw_text_end(std::string_view text, std::size_t body, std::string_view name) {
  for (std::size_t lt = text.find('<', body); lt != std::string_view::npos;
       lt = text.find('<', lt + 1)) {
    if (is_end_tag_of(text, lt, name)) return lt;
  }
  return text.size();
}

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
