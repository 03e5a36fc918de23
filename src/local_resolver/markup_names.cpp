// The HTML sources of a channel's name: a start tag found by a search for one of its attribute
// values, then read by the HTML tokenizer's rules for start tags
// (https://html.spec.whatwg.org/#before-attribute-name-state), within a small bound.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_resolver/name_sources.hpp"
#include "name_text.hpp"
#include "velqor/common/ascii.hpp"

namespace velqor::local_resolver::name_sources {
namespace {

// A start tag is never longer than this on the pages read here; a longer one is not read.
constexpr std::size_t MAX_TAG_BYTES = 4096;
// How far back from an attribute value the tag's '<' may stand.
constexpr std::size_t MAX_TAG_LOOKBACK = 1024;
// How many hits of a searched value are tried before giving up.
constexpr int MAX_HITS = 8;
// How far after the author element its children are read.
constexpr std::size_t MAX_AUTHOR_BYTES = 4096;

constexpr bool is_tag_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

struct StartTag {
  std::string name;                                                  // ASCII lower case
  std::vector<std::pair<std::string, std::string_view>> attributes;  // raw values, first wins
  std::size_t end = 0;                                               // offset after the '>'

  [[nodiscard]] std::optional<std::string_view> attribute(std::string_view key) const {
    for (const auto& [attribute_name, value] : attributes) {
      if (attribute_name == key) return value;
    }
    return std::nullopt;
  }
};

// The start tag at text[pos] == '<', or nothing when it is none or does not end within the bound.
std::optional<StartTag> read_start_tag(std::string_view text, std::size_t pos) {
  const std::size_t limit = std::min(text.size(), pos + MAX_TAG_BYTES);
  std::size_t i = pos + 1;
  if (i >= limit || !ascii::is_alpha(static_cast<unsigned char>(text[i]))) return std::nullopt;
  StartTag tag;
  while (i < limit && !is_tag_space(text[i]) && text[i] != '/' && text[i] != '>') {
    tag.name += ascii::to_lower(text[i++]);
  }
  while (i < limit) {
    while (i < limit && (is_tag_space(text[i]) || text[i] == '/')) ++i;
    if (i >= limit) return std::nullopt;
    if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    // An attribute name may start with '='; after that '=' ends it.
    std::string name(1, ascii::to_lower(text[i++]));
    while (i < limit && !is_tag_space(text[i]) && text[i] != '/' && text[i] != '>' &&
           text[i] != '=') {
      name += ascii::to_lower(text[i++]);
    }
    while (i < limit && is_tag_space(text[i])) ++i;
    std::string_view value;
    if (i < limit && text[i] == '=') {
      ++i;
      while (i < limit && is_tag_space(text[i])) ++i;
      if (i >= limit) return std::nullopt;
      if (text[i] == '"' || text[i] == '\'') {
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos || close >= limit) return std::nullopt;
        value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const std::size_t start = i;
        while (i < limit && !is_tag_space(text[i]) && text[i] != '>') ++i;
        value = text.substr(start, i - start);
      }
    }
    if (!tag.attribute(name)) tag.attributes.emplace_back(std::move(name), value);
  }
  return std::nullopt;
}

// The start tag named `tag_name` (any name when empty) around text[hit] whose attribute `key` is
// exactly `value`: the
// '<' is looked for backwards, past any that turns out to start no such tag.
std::optional<StartTag> tag_around(std::string_view text, std::size_t hit,
                                   std::string_view tag_name, std::string_view key,
                                   std::string_view value) {
  const std::size_t floor = hit > MAX_TAG_LOOKBACK ? hit - MAX_TAG_LOOKBACK : 0;
  std::size_t pos = hit;
  while (pos > floor) {
    pos = text.rfind('<', pos - 1);
    if (pos == std::string_view::npos || pos < floor) return std::nullopt;
    auto tag = read_start_tag(text, pos);
    if (tag && tag->end > hit && (tag_name.empty() || tag->name == tag_name) &&
        tag->attribute(key) == value)
      return tag;
  }
  return std::nullopt;
}

// The first start tag named `tag_name` (any when empty) whose attribute `key` is `value`, found
// from the occurrences of `needle` (the attribute as a page writes it, or the bare value).
std::optional<StartTag> find_tag(std::string_view text, std::string_view needle,
                                 std::string_view tag_name, std::string_view key,
                                 std::string_view value) {
  std::size_t from = 0;
  for (int tries = 0; tries < MAX_HITS; ++tries) {
    const std::size_t hit = names::find_text(text, needle, from);
    if (hit == std::string_view::npos) return std::nullopt;
    if (auto tag = tag_around(text, hit, tag_name, key, value)) return tag;
    from = hit + 1;
  }
  return std::nullopt;
}

std::optional<std::string> decoded(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  return names::decode_html_attribute(*raw);
}

}  // namespace

std::optional<std::string> meta_property(std::string_view page_text, std::string_view property) {
  auto tag = find_tag(page_text, property, "meta", "property", property);
  if (!tag) return std::nullopt;
  return decoded(tag->attribute("content"));
}

std::optional<AuthorBlock> author_block(std::string_view page_text) {
  auto author = find_tag(page_text, "itemprop=\"author\"", {}, "itemprop", "author");
  if (!author) return std::nullopt;
  // The first link or meta of each itemprop counts, with or without its attribute.
  AuthorBlock block;
  bool url_seen = false;
  bool name_seen = false;
  const std::string close = "</" + author->name;
  const std::size_t limit = std::min(page_text.size(), author->end + MAX_AUTHOR_BYTES);
  std::size_t pos = author->end;
  while (pos < limit && (!url_seen || !name_seen)) {
    pos = page_text.find('<', pos);
    if (pos == std::string_view::npos || pos >= limit) break;
    if (ascii::istarts_with(page_text.substr(pos), close)) break;
    auto tag = read_start_tag(page_text, pos);
    if (!tag) {
      ++pos;
      continue;
    }
    pos = tag->end;
    if (tag->name != "link" && tag->name != "meta") continue;
    const auto itemprop = tag->attribute("itemprop");
    if (itemprop == "url" && !std::exchange(url_seen, true)) {
      block.url = decoded(tag->attribute("href"));
    }
    if (itemprop == "name" && !std::exchange(name_seen, true)) {
      block.name = decoded(tag->attribute("content"));
    }
  }
  return block;
}

}  // namespace velqor::local_resolver::name_sources
