// The ID patterns as small matchers: a literal prefix found by a substring search, then a fixed
// count of ID characters, exactly as the regular expressions ^UC[A-Za-z0-9_-]{22}$,
// ^[A-Za-z0-9_-]{11}$, /channel/(UC[A-Za-z0-9_-]{22}) and "channelId":"(UC[A-Za-z0-9_-]{22})"
// (and "browseId":"(UC[A-Za-z0-9_-]{22})" for the page header). IDs are ASCII: a look-alike
// letter of another script or an invisible joiner in an ID is never part of a match, so an ID
// that reaches the user is one the site can have issued.
#include <array>
#include <cstddef>
#include <cstring>

#include "local_resolver/local_resolver.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::size_t CHANNEL_ID_TAIL = 22;  // characters after "UC"
constexpr std::size_t VIDEO_ID_LENGTH = 11;
constexpr std::string_view CHANNEL_PATH_PREFIX = "/channel/UC";
constexpr std::string_view CHANNEL_JSON_PREFIX = "\"channelId\":\"UC";
constexpr std::string_view CHANNEL_JSON_SUFFIX = "\"";
constexpr std::string_view BROWSE_ID_PREFIX = "\"browseId\":\"UC";

constexpr std::array<bool, 256> make_id_char_table() {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['_'] = true;
  table['-'] = true;
  return table;
}
constexpr std::array<bool, 256> ID_CHAR = make_id_char_table();

// Matches [A-Za-z0-9_-]{count} at text[pos]; returns the end offset, or npos when it does not.
std::size_t match_id_run(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos > text.size() || text.size() - pos < count) return std::string_view::npos;
  for (std::size_t end = pos + count; pos < end; ++pos) {
    if (!ID_CHAR[static_cast<unsigned char>(text[pos])]) return std::string_view::npos;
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

// Leftmost match of prefix + [A-Za-z0-9_-]{22} + suffix; the capture is "UC" and the 22 characters.
// The prefix ends in "UC" and the capture starts two bytes before the prefix's end.
std::optional<std::string_view> find_channel_after(std::string_view text, std::string_view prefix,
                                                   std::string_view suffix) {
  std::size_t from = 0;
  while (true) {
    const std::size_t hit = find_literal(text, prefix, from);
    if (hit == std::string_view::npos) return std::nullopt;
    const std::size_t id_end = match_id_run(text, hit + prefix.size(), CHANNEL_ID_TAIL);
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
  return match_id_run(text, 2, CHANNEL_ID_TAIL) == text.size();
}

bool is_id_text(std::string_view text) {
  return !text.empty() && match_id_run(text, 0, text.size()) == text.size();
}

bool is_uploads_playlist_id(std::string_view text) {
  if (!text.starts_with("UU")) return false;
  return match_id_run(text, 2, CHANNEL_ID_TAIL) == text.size();
}

bool is_video_id(std::string_view text) {
  return match_id_run(text, 0, VIDEO_ID_LENGTH) == text.size();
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
