// The owner named by the page header in the page's embedded JSON: the first channel ID in a
// "browseId" inside "pageHeaderRenderer", or on older playlist layouts inside the owner part of
// "playlistHeaderRenderer". Never the page's first browseId: in a playlist of other channels'
// videos that belongs to the first video's channel.
#include <cstddef>
#include <optional>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "velqor/common/ascii.hpp"

namespace velqor::local_resolver {
namespace {

// The JSON object that is the value of the first occurrence of `"key":`, braces matched outside
// strings; nothing when the key is absent, its value is no object, or the object never closes.
std::optional<std::string_view> object_after_key(std::string_view text,
                                                 std::string_view quoted_key) {
  std::size_t pos = text.find(quoted_key);
  if (pos == std::string_view::npos) return std::nullopt;
  // JSON white space may stand on either side of the colon.
  std::string_view rest = ascii::trim_space(text.substr(pos + quoted_key.size()));
  if (!rest.starts_with(':')) return std::nullopt;
  rest = ascii::trim_space(rest.substr(1));
  if (!rest.starts_with('{')) return std::nullopt;
  pos = static_cast<std::size_t>(rest.data() - text.data());
  const std::size_t start = pos;
  std::size_t depth = 0;
  bool in_string = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (in_string) {
      if (c == '\\') {
        ++pos;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return text.substr(start, pos + 1 - start);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> find_header_owner(std::string_view text) {
  if (auto header = object_after_key(text, "\"pageHeaderRenderer\"")) {
    if (auto id = find_channel_browse_id(*header)) return id;
  }
  if (auto header = object_after_key(text, "\"playlistHeaderRenderer\"")) {
    for (std::string_view owner_key : {"\"ownerText\"", "\"ownerEndpoint\""}) {
      if (auto owner = object_after_key(*header, owner_key)) {
        if (auto id = find_channel_browse_id(*owner)) return id;
      }
    }
  }
  return std::nullopt;
}

}  // namespace velqor::local_resolver
