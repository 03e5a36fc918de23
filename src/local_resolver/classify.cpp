// Input classification: cleans what the user copied and turns it into a LookupTarget (a channel
// ID at once, or the one page from which the ID is read), purely textually.
#include <unicode/uchar.h>

#include <cstdint>
#include <optional>
#include <string>

#include "local_resolver/local_resolver.hpp"
#include "url/url.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/unreachable.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::size_t MAX_NAME_LENGTH = 64;

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Everything after the first run of leading characters equal to ch.
std::string_view drop_leading(std::string_view text, char ch) {
  const std::size_t first = text.find_first_not_of(ch);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view drop_trailing(std::string_view text, char ch) {
  const std::size_t last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// The rest of text after prefix when it is a valid name.
std::optional<std::string_view> name_after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = text.substr(prefix.size());
  if (!is_valid_name(rest)) return std::nullopt;
  return rest;
}

Result<LookupTarget, ResolveError> bad_input(std::string text) {
  return Err(ResolveError{ErrorKind::BadInput, std::move(text)});
}

Result<LookupTarget, ResolveError> target(TargetKind kind, std::string_view text) {
  return LookupTarget{kind, std::string(text)};
}

template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

// The handle of a "/@" path: browsers copy such URLs percent-encoded, so the segment is decoded
// as UTF-8 before the check (invalid UTF-8 is refused by the check).
std::optional<std::string> handle_in_path(std::string_view p) {
  if (!p.starts_with("/@")) return std::nullopt;
  std::string name = url::percent_decode(p.substr(2));
  if (!is_valid_handle(name)) return std::nullopt;
  return name;
}

// The main site's path rules, in order; S is the cleaned input, P the path without trailing '/'.
Result<LookupTarget, ResolveError> classify_main_site_path(std::string_view s, std::string_view p,
                                                           const url::Url& parsed) {
  if (const auto id = find_channel_path(p)) return target(TargetKind::DirectId, *id);
  if (auto name = handle_in_path(p)) return LookupTarget{TargetKind::Handle, std::move(*name)};
  if (const auto name = name_after(p, "/user/")) return target(TargetKind::User, *name);
  if (const auto name = name_after(p, "/c/")) return target(TargetKind::Custom, *name);

  if (p == "/watch") {
    // Only the first "v" pair counts; a later valid one does not rescue an invalid first one.
    for (const auto& [key, value] : url::parse_urlencoded(parsed.query.value_or(""))) {
      if (key != "v") continue;
      if (is_video_id(value)) return target(TargetKind::Video, s);
      break;
    }
  }

  for (const std::string_view prefix : {"/shorts/", "/live/", "/embed/"}) {
    if (p.starts_with(prefix) && is_video_id(p.substr(prefix.size()))) {
      return target(TargetKind::Video, s);
    }
  }

  if (p == "/playlist") {
    for (const auto& pair : url::parse_urlencoded(parsed.query.value_or(""))) {
      if (pair.first == "list") return target(TargetKind::Playlist, s);
    }
  }

  return bad_input(concat("unrecognized YouTube URL: ", s));
}

// A page on the page origin. The path goes through the URL parser, so that what the parser
// percent-encodes (a handle's non-ASCII letters) is encoded exactly as the WHATWG path
// percent-encode set gives, with upper-case hex.
std::string origin_page(std::string_view path) {
  const std::optional<url::Url> parsed = url::parse(concat(PAGE_ORIGIN, path));
  return parsed ? parsed->href() : std::string{};
}

// The page of a video or playlist input: serialized from the parsed URL record, never the raw
// text, so the host fetched is the host that was classified (libcurl reads a NUL in the user
// info, a space in the query or a backslash differently); no credentials, no fragment. Embed
// pages no longer name the owner, so an embed link asks for its video's watch page.
std::string own_page(std::string_view cleaned) {
  std::optional<url::Url> parsed = url::parse(cleaned);
  if (!parsed) return std::string{};
  const std::string host = ascii::to_lower(parsed->host_text());
  const std::string pathname = parsed->pathname();
  const std::string_view p = drop_trailing(pathname, '/');
  if (host != SHORT_HOST && p.starts_with("/embed/")) {
    return origin_page(concat("/watch?v=", p.substr(std::string_view("/embed/").size())));
  }
  parsed->username.clear();
  parsed->password.clear();
  parsed->fragment.reset();
  return parsed->href();
}

}  // namespace

bool is_valid_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME_LENGTH) return false;
  for (const char ch : name) {
    const bool ok = ascii::is_alphanumeric(static_cast<unsigned char>(ch)) || ch == '-' ||
                    ch == '.' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

bool is_valid_handle(std::string_view name) {
  constexpr std::uint32_t allowed = U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK;
  std::size_t count = 0;
  for (std::size_t i = 0; i < name.size(); ++count) {
    if (count == MAX_NAME_LENGTH) return false;
    const utf8::Decoded d = utf8::decode(name, i);
    if (!d.valid) return false;
    const char32_t c = d.code_point;
    const bool ok = c == '_' || c == '-' || c == '.' || c == U'\u00B7' ||
                    (U_GET_GC_MASK(static_cast<UChar32>(c)) & allowed) != 0;
    if (!ok) return false;
    i += d.length;
  }
  return count > 0;
}

std::string_view clean_input(std::string_view input) {
  return drop_trailing(utf8::trim(input, is_white_space), '/');
}

Result<LookupTarget, ResolveError> classify_input(std::string_view input) {
  const std::string_view s = clean_input(input);

  if (is_channel_id(s)) return target(TargetKind::DirectId, s);
  if (s.starts_with('@') && is_valid_handle(s.substr(1))) {
    return target(TargetKind::Handle, s.substr(1));
  }

  const std::optional<url::Url> parsed = url::parse(s);
  if (!parsed) return bad_input(concat("not a valid URL or known YouTube id: ", s));

  // The scheme, port and credentials are not examined; only the host decides.
  const std::string host = ascii::to_lower(parsed->host_text());
  const bool short_host = host == SHORT_HOST;
  if (!short_host && host != MAIN_HOST && host != WWW_HOST && host != MOBILE_HOST) {
    return bad_input(concat("host ", host, " is not a YouTube domain"));
  }

  const std::string pathname = parsed->pathname();
  const std::string_view p = drop_trailing(pathname, '/');

  if (short_host) {
    if (is_video_id(drop_leading(p, '/'))) return target(TargetKind::Video, s);
    return bad_input(concat(SHORT_HOST, " URL has no valid video id: ", s));
  }
  return classify_main_site_path(s, p, *parsed);
}

std::string page_url(const LookupTarget& target) {
  switch (target.kind) {
    case TargetKind::Handle:
      return origin_page(concat("/@", target.text));
    case TargetKind::User:
      return origin_page(concat("/user/", target.text));
    case TargetKind::Custom:
      return origin_page(concat("/c/", target.text));
    case TargetKind::Video:
    case TargetKind::Playlist:
      return own_page(target.text);
    case TargetKind::DirectId:
      // Never fetched (the ID is the answer); the channel's own page is the natural URL.
      return origin_page(concat("/channel/", target.text));
  }
  unreachable();
}

std::string_view kind_name(TargetKind kind) {
  switch (kind) {
    case TargetKind::DirectId:
      return "DirectId";
    case TargetKind::Handle:
      return "Handle";
    case TargetKind::User:
      return "User";
    case TargetKind::Custom:
      return "Custom";
    case TargetKind::Video:
      return "Video";
    case TargetKind::Playlist:
      return "Playlist";
  }
  unreachable();
}

}  // namespace velqor::local_resolver
