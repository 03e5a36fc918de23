// Input classification: cleans what the user copied and turns it into a LookupTarget (a channel
// ID at once, or the one page from which the ID is read), purely textually.
#include <unicode/uchar.h>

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

// The main site's path rules, in order; S is the cleaned input, P the path without trailing '/'.
Result<LookupTarget, ResolveError> classify_main_site_path(std::string_view s, std::string_view p,
                                                           const url::Url& parsed) {
  if (const auto id = find_channel_path(p)) return target(TargetKind::DirectId, *id);
  if (const auto name = name_after(p, "/@")) return target(TargetKind::Handle, *name);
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

std::string_view clean_input(std::string_view input) {
  return drop_trailing(utf8::trim(input, is_white_space), '/');
}

Result<LookupTarget, ResolveError> classify_input(std::string_view input) {
  const std::string_view s = clean_input(input);

  if (is_channel_id(s)) return target(TargetKind::DirectId, s);
  if (const auto name = name_after(s, "@")) return target(TargetKind::Handle, *name);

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
      return concat(PAGE_ORIGIN, "/@", target.text);
    case TargetKind::User:
      return concat(PAGE_ORIGIN, "/user/", target.text);
    case TargetKind::Custom:
      return concat(PAGE_ORIGIN, "/c/", target.text);
    case TargetKind::Video:
    case TargetKind::Playlist:
      return target.text;
    case TargetKind::DirectId:
      // Never fetched (the ID is the answer); the channel's own page is the natural URL.
      return concat(PAGE_ORIGIN, "/channel/", target.text);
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
