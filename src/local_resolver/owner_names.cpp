// The channel's name and handle, read from the page whose owner extract_owner found. Every source
// is tied to that owner's ID (a channelId, externalId or browseId beside the name, or a link to
// the channel), so that the other channels a page names (a playlist's videos, a watch page's
// recommendations, a channel page's featured channels) never lend theirs. Each source is found
// by a search for its key and read within a bound; no source reads the whole page.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "local_resolver/name_sources.hpp"
#include "name_text.hpp"
#include "velqor/common/ascii.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::size_t NPOS = std::string_view::npos;
// The largest JSON object read as one source; the sources here are a few KiB.
constexpr std::size_t MAX_OBJECT_BYTES = 256 * 1024;
// How many occurrences of a source's key are tried (a key also appears in lists of names).
constexpr int MAX_KEY_HITS = 8;
// How many links to the owner are looked at for its handle, and how far into each.
constexpr int MAX_ENDPOINT_HITS = 64;
constexpr std::size_t MAX_ENDPOINT_BYTES = 1024;

// --- A bounded reader of JSON values in the page's embedded data -------------------------------

std::size_t skip_space(std::string_view text, std::size_t pos, std::size_t limit) {
  while (pos < limit && ascii::is_space(text[pos])) ++pos;
  return pos;
}

// The offset after the string token at text[pos] == '"', or NPOS when it does not close.
std::size_t skip_string(std::string_view text, std::size_t pos, std::size_t limit) {
  for (std::size_t i = pos + 1; i < limit; ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return NPOS;
}

// The offset after the value that starts at text[pos], or NPOS when it does not end before
// `limit`. Containers are matched by depth, strings by their escapes; nothing is validated.
std::size_t skip_value(std::string_view text, std::size_t pos, std::size_t limit) {
  limit = std::min(limit, text.size());
  if (pos >= limit) return NPOS;
  const char first = text[pos];
  if (first == '"') return skip_string(text, pos, limit);
  if (first != '{' && first != '[') {
    const std::size_t start = pos;
    while (pos < limit && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' &&
           !ascii::is_space(text[pos])) {
      ++pos;
    }
    // No value at all (a stray '}' in an array, say): callers must not step in place.
    return pos == start ? NPOS : pos;
  }
  std::size_t depth = 0;
  for (std::size_t i = pos; i < limit; ++i) {
    const char c = text[i];
    if (c == '"') {
      i = skip_string(text, i, limit);
      if (i == NPOS) return NPOS;
      --i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return NPOS;
}

// Visits the members of an object from text[pos] (just after its '{', or just after one of its
// values) up to its '}': visit(raw key, value text) returns true to stop.
template <class Visit>
void visit_members(std::string_view text, std::size_t pos, std::size_t limit, Visit&& visit) {
  limit = std::min(limit, text.size());
  while (true) {
    pos = skip_space(text, pos, limit);
    if (pos < limit && text[pos] == ',') pos = skip_space(text, pos + 1, limit);
    if (pos >= limit || text[pos] != '"') return;  // the object's end, or no object
    const std::size_t key_end = skip_string(text, pos, limit);
    if (key_end == NPOS) return;
    const std::string_view key = text.substr(pos + 1, key_end - pos - 2);
    pos = skip_space(text, key_end, limit);
    if (pos >= limit || text[pos] != ':') return;
    pos = skip_space(text, pos + 1, limit);
    const std::size_t value_end = skip_value(text, pos, limit);
    if (value_end == NPOS) return;
    if (visit(key, text.substr(pos, value_end - pos))) return;
    pos = value_end;
  }
}

// The value of the member `key` of an object value (nothing for any other value).
std::optional<std::string_view> member(std::optional<std::string_view> object,
                                       std::string_view key) {
  if (!object || !object->starts_with('{')) return std::nullopt;
  std::optional<std::string_view> found;
  visit_members(*object, 1, object->size(), [&](std::string_view k, std::string_view value) {
    if (k != key) return false;
    found = value;
    return true;
  });
  return found;
}

// The decoded text of a string member.
std::optional<std::string> string_member(std::optional<std::string_view> object,
                                         std::string_view key) {
  const auto value = member(object, key);
  if (!value) return std::nullopt;
  return names::decode_json_string(*value);
}

// Visits the elements of an array value; visit(element) returns true to stop.
template <class Visit>
void visit_elements(std::optional<std::string_view> array, Visit&& visit) {
  if (!array || !array->starts_with('[')) return;
  const std::string_view text = *array;
  std::size_t pos = 1;
  while (true) {
    pos = skip_space(text, pos, text.size());
    if (pos < text.size() && text[pos] == ',') pos = skip_space(text, pos + 1, text.size());
    if (pos >= text.size() || text[pos] == ']') return;
    const std::size_t end = skip_value(text, pos, text.size());
    if (end == NPOS) return;
    if (visit(text.substr(pos, end - pos))) return;
    pos = end;
  }
}

// Visits the objects that are the value of `"key":` in the text, the first MAX_KEY_HITS
// occurrences of the key; visit(object) returns true to stop.
template <class Visit>
void visit_objects(std::string_view text, std::string_view key, Visit&& visit) {
  const std::string needle = "\"" + std::string(key) + "\":";
  std::size_t from = 0;
  for (int hits = 0; hits < MAX_KEY_HITS; ++hits) {
    const std::size_t hit = names::find_text(text, needle, from);
    if (hit == NPOS) return;
    from = hit + 1;
    const std::size_t start = skip_space(text, hit + needle.size(), text.size());
    if (start >= text.size() || text[start] != '{') continue;
    const std::size_t end = skip_value(text, start, start + MAX_OBJECT_BYTES);
    if (end == NPOS) continue;
    if (visit(text.substr(start, end - start))) return;
  }
}

// --- The sources ---------------------------------------------------------------------------

// What has been read so far; each source fills only what is still missing.
struct Found {
  std::optional<std::string> name;
  std::optional<std::string> handle;

  void offer_name(const std::optional<std::string>& decoded) {
    if (!name && decoded) name = names::clean_name(*decoded);
  }
  void offer_handle_url(const std::optional<std::string>& url) {
    if (!handle && url) handle = names::handle_from_url(*url);
  }
  [[nodiscard]] bool complete() const { return name && handle; }
};

// A channel page's metadata: {"title", "externalId", "vanityChannelUrl", ...}. Whether the page
// is the channel's own page.
bool read_channel_metadata(std::string_view text, std::string_view id, Found& found) {
  bool own_page = false;
  visit_objects(text, "channelMetadataRenderer", [&](std::string_view metadata) {
    if (string_member(metadata, "externalId") != id) return false;
    found.offer_name(string_member(metadata, "title"));
    found.offer_handle_url(string_member(metadata, "vanityChannelUrl"));
    own_page = true;
    return true;
  });
  return own_page;
}

// A watch page's video details: the microformat's "ownerChannelName" and "ownerProfileUrl" with
// "externalChannelId", and the player's "author" with "channelId".
void read_video_details(std::string_view text, std::string_view id, Found& found) {
  visit_objects(text, "playerMicroformatRenderer", [&](std::string_view microformat) {
    if (string_member(microformat, "externalChannelId") != id) return false;
    found.offer_name(string_member(microformat, "ownerChannelName"));
    found.offer_handle_url(string_member(microformat, "ownerProfileUrl"));
    return true;
  });
  if (found.name) return;
  visit_objects(text, "videoDetails", [&](std::string_view details) {
    if (string_member(details, "channelId") != id) return false;
    found.offer_name(string_member(details, "author"));
    return true;
  });
}

// The browse endpoint of a run or renderer when it leads to the channel `id`.
std::optional<std::string_view> endpoint_to(std::optional<std::string_view> holder,
                                            std::string_view id) {
  auto endpoint = member(member(holder, "navigationEndpoint"), "browseEndpoint");
  if (string_member(endpoint, "browseId") != id) return std::nullopt;
  return endpoint;
}

// The run of a {"runs": [...]} text that links to the channel `id`: its text is the name as
// shown, without the localised words around it ("by ...") that other runs carry.
void read_owner_runs(std::optional<std::string_view> runs_holder, std::string_view id,
                     Found& found) {
  visit_elements(member(runs_holder, "runs"), [&](std::string_view run) {
    const auto endpoint = endpoint_to(run, id);
    if (!endpoint) return false;
    found.offer_name(string_member(run, "text"));
    found.offer_handle_url(string_member(endpoint, "canonicalBaseUrl"));
    return true;
  });
}

// The owner block under a video (and beside a playlist): "videoOwnerRenderer", whose title runs
// and own endpoint lead to the channel. A bot check that leaves out the video details keeps it.
void read_video_owner(std::string_view text, std::string_view id, Found& found) {
  visit_objects(text, "videoOwnerRenderer", [&](std::string_view owner) {
    read_owner_runs(member(owner, "title"), id, found);
    if (const auto endpoint = endpoint_to(owner, id)) {
      found.offer_handle_url(string_member(endpoint, "canonicalBaseUrl"));
    }
    return found.complete();
  });
}

// A playlist's header on the older layout: "playlistHeaderRenderer" with the owner's runs.
void read_playlist_header(std::string_view text, std::string_view id, Found& found) {
  visit_objects(text, "playlistHeaderRenderer", [&](std::string_view header) {
    read_owner_runs(member(header, "ownerText"), id, found);
    return true;
  });
}

// Every link to the channel carries its browseId and, beside it, the path of its page
// ("canonicalBaseUrl": "/@name", or "/c/...", "/user/..." for channels without a handle).
// Visits those paths; visit(decoded path) returns true to stop.
template <class Visit>
void visit_owner_paths(std::string_view text, std::string_view id, Visit&& visit) {
  const std::string needle = "\"browseId\":\"" + std::string(id) + "\"";
  std::size_t from = 0;
  for (int hits = 0; hits < MAX_ENDPOINT_HITS; ++hits) {
    const std::size_t hit = names::find_text(text, needle, from);
    if (hit == NPOS) return;
    from = hit + 1;
    bool stop = false;
    const std::size_t after = hit + needle.size();
    visit_members(text, after, after + MAX_ENDPOINT_BYTES,
                  [&](std::string_view key, std::string_view value) {
                    if (key != "canonicalBaseUrl") return false;
                    if (auto path = names::decode_json_string(value)) stop = visit(*path);
                    return true;
                  });
    if (stop) return;
  }
}

void read_owner_links(std::string_view text, std::string_view id, Found& found) {
  visit_owner_paths(text, id, [&](const std::string& path) {
    found.offer_handle_url(path);
    return found.handle.has_value();
  });
}

// Whether a URL leads to the channel `id`: its /channel/ page, or a path the page links to it by.
bool leads_to(std::string_view text, std::string_view id, std::string_view url) {
  const auto path = names::site_path(url);
  if (!path) return false;
  if (*path == "/channel/" + std::string(id)) return true;
  bool linked = false;
  visit_owner_paths(text, id, [&](const std::string& owner_path) {
    linked = owner_path == *path;
    return linked;
  });
  return linked;
}

// The microdata under a video or on a channel page: <span itemprop="author"> with the channel's
// link and name, taken when the link leads to the channel.
void read_author_block(std::string_view text, std::string_view id, Found& found) {
  const auto author = name_sources::author_block(text);
  if (!author || !author->url || !leads_to(text, id, *author->url)) return;
  found.offer_name(author->name);
  found.offer_handle_url(author->url);
}

// A channel page's og:title, taken when its og:url is the channel's own page.
void read_open_graph(std::string_view text, std::string_view id, Found& found) {
  const auto url = name_sources::meta_property(text, "og:url");
  if (!url || find_channel_path(*url) != id) return;
  found.offer_name(name_sources::meta_property(text, "og:title"));
}

}  // namespace

ChannelNames read_channel_names(std::string_view page_text, std::string_view id) {
  Found found;
  // The embedded data first: each of these names the channel's ID beside its name. A channel's
  // own page holds no video or playlist owner, so only its links and markup are left to read.
  const bool channel_page = read_channel_metadata(page_text, id, found);
  if (!channel_page) {
    for (auto* source : {&read_video_details, &read_video_owner, &read_playlist_header}) {
      if (found.complete()) break;
      source(page_text, id, found);
    }
  }
  for (auto* source : {&read_owner_links, &read_author_block, &read_open_graph}) {
    if (found.complete()) break;
    source(page_text, id, found);
  }
  return {std::move(found.name), std::move(found.handle)};
}

}  // namespace velqor::local_resolver
