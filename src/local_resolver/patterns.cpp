// The four ID patterns as small matchers: a literal prefix found by a substring search, then a
// fixed count of code points of the UTS #18 word class (or '-'), exactly as the regular
// expressions ^UC[\w-]{22}$, ^[\w-]{11}$, /channel/(UC[\w-]{22}) and "channelId":"(UC[\w-]{22})"
// (and "browseId":"(UC[\w-]{22})" for the page header).
#include <unicode/uchar.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::size_t CHANNEL_ID_TAIL = 22;  // characters after "UC"
constexpr std::size_t VIDEO_ID_LENGTH = 11;
constexpr std::string_view CHANNEL_PATH_PREFIX = "/channel/UC";
constexpr std::string_view CHANNEL_JSON_PREFIX = "\"channelId\":\"UC";
constexpr std::string_view CHANNEL_JSON_SUFFIX = "\"";
constexpr std::string_view BROWSE_ID_PREFIX = "\"browseId\":\"UC";

constexpr std::array<bool, 128> make_ascii_word_table() {
  std::array<bool, 128> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['_'] = true;
  table['-'] = true;  // not \w, but every pattern takes [\w-]
  return table;
}
constexpr std::array<bool, 128> ASCII_WORD_OR_DASH = make_ascii_word_table();

// UTS #18 Annex C \w for a non-ASCII code point: Alphabetic, Mark (Mn, Mc, Me), Decimal_Number,
// Connector_Punctuation, Join_Control. This is the class ICU's regex engine uses for \w.
bool is_non_ascii_word(char32_t c) {
  if (c == 0x200C || c == 0x200D) return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

// Matches [\w-]{count} at text[pos]; returns the end offset, or npos when it does not match.
std::size_t match_word_run(std::string_view text, std::size_t pos, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    if (pos >= text.size()) return std::string_view::npos;
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      if (!ASCII_WORD_OR_DASH[b]) return std::string_view::npos;
      ++pos;
      continue;
    }
    // An ill-formed sequence never matches [\w-].
    const utf8::Decoded d = utf8::decode(text, pos);
    if (!d.valid || !is_non_ascii_word(d.code_point)) return std::string_view::npos;
    pos += d.length;
  }
  return pos;
}

// Next occurrence of an ASCII literal at or after from. ASCII bytes never occur inside a
// multi-byte UTF-8 sequence, so a byte search finds exactly the code-point matches.
std::size_t find_literal(std::string_view text, std::string_view literal, std::size_t from) {
  // Also keeps a null data pointer (an empty view) away from memmem.
  if (from >= text.size() || text.size() - from < literal.size()) return std::string_view::npos;
#if defined(__GLIBC__)
  const void* hit = memmem(text.data() + from, text.size() - from, literal.data(), literal.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
#else
  return text.find(literal, from);
#endif
}

// Leftmost match of prefix + [\w-]{22} + suffix; the capture is "UC" and the 22 characters.
// The prefix ends in "UC" and the capture starts two bytes before the prefix's end.
std::optional<std::string_view> find_channel_after(std::string_view text, std::string_view prefix,
                                                   std::string_view suffix) {
  std::size_t from = 0;
  while (true) {
    const std::size_t hit = find_literal(text, prefix, from);
    if (hit == std::string_view::npos) return std::nullopt;
    const std::size_t id_end = match_word_run(text, hit + prefix.size(), CHANNEL_ID_TAIL);
    if (id_end != std::string_view::npos && text.substr(id_end).starts_with(suffix)) {
      const std::size_t id_start = hit + prefix.size() - 2;
      return text.substr(id_start, id_end - id_start);
    }
    from = hit + 1;
  }
}

}  // namespace

bool is_channel_id(std::string_view text) {
  if (!text.starts_with("UC")) return false;
  return match_word_run(text, 2, CHANNEL_ID_TAIL) == text.size();
}

bool is_video_id(std::string_view text) {
  return match_word_run(text, 0, VIDEO_ID_LENGTH) == text.size();
}

std::optional<std::string_view> find_channel_path(std::string_view text) {
  return find_channel_after(text, CHANNEL_PATH_PREFIX, {});
}

std::optional<std::string_view> find_channel_json(std::string_view text) {
  return find_channel_after(text, CHANNEL_JSON_PREFIX, CHANNEL_JSON_SUFFIX);
}

std::optional<std::string_view> find_channel_browse_id(std::string_view text) {
  return find_channel_after(text, BROWSE_ID_PREFIX, CHANNEL_JSON_SUFFIX);
}

}  // namespace velqor::local_resolver
