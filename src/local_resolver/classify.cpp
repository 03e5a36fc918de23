// Input classification: cleans what the user copied and turns it into a LookupTarget (a channel
// ID at once, or the one page from which the ID is read), purely textually. The input is parsed
// as a URL once; the page URL is serialized from that record here and carried in the target.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "url/url.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/unreachable.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::size_t MAX_NAME_LENGTH = 64;

// Hosts that links name but that the page client never fetches from: their links become pages
// on the www host.
constexpr std::string_view MUSIC_HOST = "music.youtube.com";
constexpr std::string_view STUDIO_HOST = "studio.youtube.com";
constexpr std::string_view GAMING_HOST = "gaming.youtube.com";  // retired; old links remain
constexpr std::string_view KIDS_HOST = "youtubekids.com";
constexpr std::string_view KIDS_WWW_HOST = "www.youtubekids.com";
constexpr std::string_view NOCOOKIE_HOST = "youtube-nocookie.com";  // privacy-enhanced embeds
constexpr std::string_view NOCOOKIE_WWW_HOST = "www.youtube-nocookie.com";

// The hosts a link may begin with when it is pasted without its scheme.
constexpr std::array<std::string_view, 11> SCHEMELESS_HOSTS = {
    MAIN_HOST,  WWW_HOST,  MOBILE_HOST,   MUSIC_HOST,    STUDIO_HOST,      GAMING_HOST,
    SHORT_HOST, KIDS_HOST, KIDS_WWW_HOST, NOCOOKIE_HOST, NOCOOKIE_WWW_HOST};

// The site's own top-level paths. youtube.com/NAME is a channel's vanity address only when NAME
// is none of these (compared ignoring case): the site's features, settings, help and files, its
// legacy redirects, and its destination pages (music, gaming, news, ...), which are no channel a
// user copied. This list is the one place that knows them.
constexpr std::array<std::string_view, 108> SITE_PATHS = {
    "about",
    "account",
    "account_advanced",
    "account_billing",
    "account_notifications",
    "account_playback",
    "account_privacy",
    "account_sharing",
    "activate",
    "ads",
    "api",
    "attribution_link",
    "c",
    "channel",
    "channel_switcher",
    "channels",
    "clip",
    "comment",
    "comments",
    "copyright",
    "create_channel",
    "creators",
    "dashboard",
    "dev",
    "devices",
    "e",
    "edit",
    "embed",
    "error",
    "explore",
    "fashion",
    "feed",
    "feeds",
    "gaming",
    "get_video_info",
    "hashtag",
    "help",
    "howyoutubeworks",
    "iframe_api",
    "img",
    "index",
    "jobs",
    "js",
    "kids",
    "learning",
    "live",
    "live_chat",
    "live_chat_replay",
    "login",
    "logout",
    "movies",
    "music",
    "my_subscriptions",
    "my_videos",
    "new",
    "news",
    "oembed",
    "opensearch",
    "paid_memberships",
    "pair",
    "playlist",
    "playlists",
    "podcasts",
    "post",
    "premium",
    "press",
    "privacy",
    "purchases",
    "redirect",
    "reporthistory",
    "results",
    "s",
    "search",
    "select_site",
    "shared",
    "shopping",
    "shorts",
    "signin",
    "signup",
    "source",
    "sports",
    "storefront",
    "studio",
    "subscription_center",
    "subscription_manager",
    "supported_browsers",
    "t",
    "terms",
    "testtube",
    "timedtext",
    "trending",
    "tv",
    "upload",
    "user",
    "v",
    "verify",
    "verify_age",
    "view_play_list",
    "watch",
    "watch_popup",
    "watch_videos",
    "yt",
    "youtubei",
    "ytscreeningroom",
};

// Eleven-character words of the site's paths that sit where a video ID would.
constexpr std::array<std::string_view, 2> RESERVED_VIDEO_WORDS = {"videoseries", "live_stream"};

// Pastes copied from prose, chat or HTML come wrapped whole in one of these pairs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> WRAPPERS = {{
    {"<", ">"},
    {"(", ")"},
    {"\"", "\""},
    {"'", "'"},
    {"\xC2\xAB", "\xC2\xBB"},          // « »
    {"\xE2\x80\xB9", "\xE2\x80\xBA"},  // ‹ ›
}};
// A paste with more layers than this is read as it is.
constexpr int MAX_DECORATIONS = 8;

constexpr std::string_view NOT_A_URL = "not a valid URL or known YouTube id: ";
constexpr std::string_view UNRECOGNIZED = "unrecognized YouTube URL: ";
constexpr std::string_view NO_PUBLIC_OWNER =
    "playlist has no public owner (Watch later, Liked videos, a mix or an empty list): ";

// A wrapper's inner link is classified once more, and no further.
enum class Depth { Outer, Inner };

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view drop_leading(std::string_view text, char ch) {
  const std::size_t first = text.find_first_not_of(ch);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view drop_trailing(std::string_view text, char ch) {
  const std::size_t last = text.find_last_not_of(ch);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

template <class... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

Classification bad_input(std::string text) {
  return Err(ResolveError{ErrorKind::BadInput, std::move(text)});
}

Classification direct(std::string id) {
  return LookupTarget{TargetKind::DirectId, std::move(id), {}};
}

// A name's page on the page origin, the name percent-encoded as the URL parser writes a path.
Classification named(TargetKind kind, std::string name, std::string_view prefix) {
  std::string page = concat(PAGE_ORIGIN, prefix, url::percent_encode_path(name));
  return LookupTarget{kind, std::move(name), std::move(page)};
}

// IDs are ID characters only, so they go into a page URL as they are.
std::string watch_page(std::string_view video_id) {
  return concat(PAGE_ORIGIN, "/watch?v=", video_id);
}
std::string playlist_page(std::string_view list) {
  return concat(PAGE_ORIGIN, "/playlist?list=", list);
}

// "." and ".." are dot segments: a page URL would lose them (and fetch the site's root). The
// parser removes them from a path; a name from a query may be one.
bool is_page_name(std::string_view name) { return name != "." && name != ".."; }

bool is_site_path(std::string_view segment) {
  return std::ranges::any_of(SITE_PATHS,
                             [&](std::string_view path) { return ascii::iequals(path, segment); });
}

bool is_path_video_id(std::string_view segment) {
  return is_video_id(segment) &&
         std::ranges::find(RESERVED_VIDEO_WORDS, segment) == RESERVED_VIDEO_WORDS.end();
}

// ---------------------------------------------------------------------------------------------
// Decoration

constexpr std::string_view TAG_SPACE = " \t\n\r\f";

// The value of an <iframe> start tag's src attribute, with "&amp;" decoded (embed codes write
// the '&' of a query so). Attributes are read as the HTML tokenizer reads them: a name, then an
// optional '=' and a value in double quotes, in single quotes or unquoted.
std::optional<std::string> iframe_src(std::string_view tag) {
  std::size_t i = std::string_view("<iframe").size();
  const auto run = [&](auto in_run) {
    const std::size_t start = i;
    while (i < tag.size() && in_run(tag[i])) ++i;
    return tag.substr(start, i - start);
  };
  const auto is_in = [](std::string_view set) {
    return [set](char c) { return set.find(c) != std::string_view::npos; };
  };
  const auto is_not_in = [](std::string_view set) {
    return [set](char c) { return set.find(c) == std::string_view::npos; };
  };
  while (true) {
    run(is_in(" \t\n\r\f/"));
    if (i >= tag.size() || tag[i] == '>') return std::nullopt;
    const std::string_view name = run(is_not_in(" \t\n\r\f/=>"));
    run(is_in(TAG_SPACE));
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      run(is_in(TAG_SPACE));
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        value = run([quote](char c) { return c != quote; });
        if (i < tag.size()) ++i;
      } else {
        value = run(is_not_in(" \t\n\r\f>"));
      }
    }
    if (!ascii::iequals(name, "src")) continue;
    std::string src;
    for (std::size_t k = 0; k < value.size(); ++k) {
      src += value[k];
      if (value.substr(k).starts_with("&amp;")) k += 4;
    }
    return src;
  }
}

bool is_iframe(std::string_view text) {
  constexpr std::string_view OPEN = "<iframe";
  return ascii::istarts_with(text, OPEN) && text.size() > OPEN.size() &&
         std::string_view(" \t\n\r\f/>").find(text[OPEN.size()]) != std::string_view::npos;
}

// The text without one layer of decoration: a wrapping pair, or a trailing ',' or ';', or a
// trailing ')' or ']' that closes nothing. A trailing '.' stays: a handle may end in one.
std::optional<std::string_view> unwrapped(std::string_view text) {
  for (const auto& [open, close] : WRAPPERS) {
    if (text.size() >= open.size() + close.size() && text.starts_with(open) &&
        text.ends_with(close)) {
      return text.substr(open.size(), text.size() - open.size() - close.size());
    }
  }
  if (text.empty()) return std::nullopt;
  const auto unbalanced = [&](char open, char close) {
    return text.back() == close && std::ranges::count(text, open) < std::ranges::count(text, close);
  };
  if (text.back() == ',' || text.back() == ';' || unbalanced('(', ')') || unbalanced('[', ']')) {
    return text.substr(0, text.size() - 1);
  }
  return std::nullopt;
}

// The link a decorated paste stands for, cleaned again after each layer; `storage` holds it when
// it had to be rewritten (an iframe's src).
std::string_view undecorated(std::string_view text, std::string& storage) {
  for (int layer = 0; layer < MAX_DECORATIONS; ++layer) {
    if (is_iframe(text)) {
      std::optional<std::string> src = iframe_src(text);
      if (!src) break;
      storage = std::move(*src);
      text = clean_input(storage);
      continue;
    }
    const std::optional<std::string_view> inner = unwrapped(text);
    if (!inner) break;
    text = clean_input(*inner);
  }
  return text;
}

// A link pasted without its scheme, read as https: it begins with one of the site's hosts (any
// letter case) followed by '/', '?' or the end, or with "//" and such a host.
std::optional<std::string> with_https(std::string_view text) {
  const bool scheme_relative = text.starts_with("//");
  const std::string_view rest = scheme_relative ? text.substr(2) : text;
  for (const std::string_view host : SCHEMELESS_HOSTS) {
    if (!ascii::istarts_with(rest, host)) continue;
    const std::string_view after = rest.substr(host.size());
    if (after.empty() || after.front() == '/' || after.front() == '?') {
      return concat(scheme_relative ? "https:" : "https://", text);
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Links

// One parsed link and what the rules read from it.
struct Link {
  std::string_view cleaned;  // S: error texts quote it
  std::string_view text;     // the link without decoration: Video and Playlist carry it
  Depth depth;
  url::Url url;
  std::string host;       // lower-cased
  std::string pathname;   // serialized path
  std::string_view path;  // P: the path without trailing '/'
  std::vector<std::string_view> segments;
  std::vector<std::pair<std::string, std::string>> query;  // decoded pairs

  [[nodiscard]] std::optional<std::string_view> first(std::string_view key) const {
    for (const auto& [k, v] : query) {
      if (k == key) return std::string_view(v);
    }
    return std::nullopt;
  }
  [[nodiscard]] std::string_view segment(std::size_t i) const {
    return i < segments.size() ? segments[i] : std::string_view{};
  }
};

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  if (path.empty()) return segments;
  path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

Classification classify_text(std::string_view cleaned, Depth depth);

Classification unrecognized(const Link& link) {
  return bad_input(concat(UNRECOGNIZED, link.cleaned));
}

// A link's own page, serialized from its parsed record, so that the host fetched is the host
// classified (libcurl reads a NUL in the user info, a space in the query or a backslash
// differently); no credentials, no fragment. http becomes https: the site is on the browsers'
// HSTS preload list, so a browser never fetches it over http either. A link on a host the page
// client does not fetch from is asked for on the www host.
std::string own_page(const Link& link) {
  url::Url record = link.url;
  record.username.clear();
  record.password.clear();
  record.fragment.reset();
  if (record.scheme == "http") {
    record.scheme = "https";
    if (record.port == 443) record.port.reset();
  }
  const bool fetched_host = link.host == MAIN_HOST || link.host == WWW_HOST ||
                            link.host == MOBILE_HOST || link.host == SHORT_HOST;
  if (!fetched_host) {
    record.scheme = "https";
    record.host = std::string(WWW_HOST);
    record.port.reset();
  }
  return record.href();
}

Classification video(const Link& link, std::string page) {
  return LookupTarget{TargetKind::Video, std::string(link.text), std::move(page)};
}

// A playlist: a channel's uploads playlist is that channel; lists that exist only for the
// signed-in viewer or are made on the fly (Watch later, Liked videos, mixes) have no owner.
Classification playlist(const Link& link, std::string_view list, std::string page) {
  if (is_uploads_playlist_id(list)) return direct(concat("UC", list.substr(2)));
  if (list.size() <= 2 || list.starts_with("RD")) {
    return bad_input(concat(NO_PUBLIC_OWNER, link.cleaned));
  }
  return LookupTarget{TargetKind::Playlist, std::string(link.text), std::move(page)};
}

// A playlist named by a parameter: its playlist page.
std::optional<Classification> listed_playlist(const Link& link, std::string_view key) {
  const auto list = link.first(key);
  if (!list || !(list->size() <= 2 || is_id_text(*list))) return std::nullopt;
  return playlist(link, *list, playlist_page(*list));
}

// /channel/UC…[/…]: the ID is the whole segment.
std::optional<Classification> channel_segment(const Link& link, std::string_view first) {
  if (link.segment(0) != first || !is_channel_id(link.segment(1))) return std::nullopt;
  return direct(std::string(link.segment(1)));
}

// /watch?v=ID: only the first "v" pair counts; a later valid one does not rescue it.
std::optional<Classification> watch_query(const Link& link) {
  const auto v = link.first("v");
  if (!v || !is_video_id(*v)) return std::nullopt;
  return video(link, own_page(link));
}

// The embed paths: a video, a playlist (videoseries) or a channel's live stream.
std::optional<Classification> embed(const Link& link) {
  if (link.segment(0) != "embed" || link.segments.size() != 2) return std::nullopt;
  const std::string_view what = link.segment(1);
  if (what == "videoseries") return listed_playlist(link, "list");
  if (what == "live_stream") {
    const auto channel = link.first("channel");
    if (!channel || !is_channel_id(*channel)) return std::nullopt;
    return direct(std::string(*channel));
  }
  // Embed pages no longer name the owner: the video's watch page does.
  if (is_path_video_id(what)) return video(link, watch_page(what));
  return std::nullopt;
}

// Handles, user names and custom names: the first segments decide, whatever tab follows.
std::optional<Classification> name_paths(const Link& link) {
  const std::string_view first = link.segment(0);
  if (first.starts_with('@')) {
    // Browsers copy such URLs percent-encoded: the name is decoded as UTF-8 before the check.
    std::string handle = url::percent_decode(first.substr(1));
    if (!is_valid_handle(handle)) return std::nullopt;
    return named(TargetKind::Handle, std::move(handle), "/@");
  }
  if (link.segments.size() < 2) return std::nullopt;
  const std::string_view second = link.segment(1);
  if (first == "user" && is_valid_name(second)) {
    return named(TargetKind::User, std::string(second), "/user/");
  }
  if (first == "c") {
    // Custom names were given in every language: the handle rules, percent-decoded first.
    std::string name = url::percent_decode(second);
    if (!is_valid_handle(name)) return std::nullopt;
    return named(TargetKind::Custom, std::move(name), "/c/");
  }
  return std::nullopt;
}

// Watch, short, live, embed and legacy video paths.
std::optional<Classification> video_paths(const Link& link) {
  const std::string_view first = link.segment(0);
  const std::size_t count = link.segments.size();
  if (first == "watch" && count == 1) return watch_query(link);
  if (first == "watch_popup" && count == 1) {
    const auto v = link.first("v");
    if (v && is_video_id(*v)) return video(link, watch_page(*v));
    return std::nullopt;
  }
  if (count != 2) return std::nullopt;
  const std::string_view second = link.segment(1);
  if ((first == "shorts" || first == "live") && is_path_video_id(second)) {
    return video(link, own_page(link));
  }
  if (first == "watch" && is_path_video_id(second)) return video(link, watch_page(second));
  if (first == "v" || first == "e") {
    // Old Flash embed codes put the player's options in the path: /v/ID&hl=en_US&fs=1.
    const std::string_view id = second.substr(0, second.find('&'));
    if (is_path_video_id(id)) return video(link, watch_page(id));
    return std::nullopt;
  }
  return embed(link);
}

// A user name from a query parameter.
std::optional<Classification> user_in_query(const Link& link, std::string_view key) {
  const auto user = link.first(key);
  if (!user || !is_valid_name(*user) || !is_page_name(*user)) return std::nullopt;
  return named(TargetKind::User, std::string(*user), "/user/");
}

// Playlists, feeds, and links that carry another link (one level only).
std::optional<Classification> other_paths(const Link& link) {
  const std::string_view first = link.segment(0);
  const std::size_t count = link.segments.size();
  if (first == "playlist" && count == 1) {
    const auto list = link.first("list");
    if (!list) return std::nullopt;
    return playlist(link, *list, own_page(link));
  }
  if (first == "feeds" && count == 2 && link.segment(1) == "videos.xml") {
    if (const auto id = link.first("channel_id"); id && is_channel_id(*id)) {
      return direct(std::string(*id));
    }
    if (auto user = user_in_query(link, "user")) return user;
    return listed_playlist(link, "playlist_id");
  }
  if (first == "subscription_center" && count == 1) return user_in_query(link, "add_user");
  if (link.depth == Depth::Inner || count != 1) return std::nullopt;
  if (first == "oembed") {
    const auto inner = link.first("url");
    if (!inner) return std::nullopt;
    return classify_text(clean_input(*inner), Depth::Inner);
  }
  if (first == "attribution_link") {
    const auto path = link.first("u");
    if (!path || !path->starts_with('/')) return std::nullopt;
    Classification inner = classify_text(concat(PAGE_ORIGIN, *path), Depth::Inner);
    if (!inner || inner->kind != TargetKind::Video) return std::nullopt;
    return inner;
  }
  return std::nullopt;
}

// youtube.com/NAME[/tab]: an old user name or custom name written without /user/ or /c/.
std::optional<Classification> vanity(const Link& link) {
  const std::string_view first = link.segment(0);
  if (is_site_path(first)) return std::nullopt;
  std::string name = url::percent_decode(first);
  // The site's own files (robots.txt, favicon.ico) have a '.'; channels' vanity names have none.
  if (!is_valid_handle(name) || name.find('.') != std::string::npos) return std::nullopt;
  return named(TargetKind::Vanity, std::move(name), "/");
}

// The main site's rules, in order; also for gaming.youtube.com, a retired copy of it.
Classification main_site(const Link& link) {
  // A channel ID anywhere in the path: a channel page's sub-pages resolve without a fetch too.
  if (const auto id = find_channel_path(link.path)) return direct(std::string(*id));
  if (link.segments.empty()) return unrecognized(link);
  for (const auto rule : {name_paths, video_paths, other_paths, vanity}) {
    if (std::optional<Classification> found = rule(link)) return std::move(*found);
  }
  return unrecognized(link);
}

Classification short_link(const Link& link) {
  if (is_path_video_id(drop_leading(link.path, '/'))) return video(link, own_page(link));
  return bad_input(concat(SHORT_HOST, " URL has no valid video id: ", link.cleaned));
}

Classification music(const Link& link) {
  for (const std::string_view first : {"channel", "browse"}) {
    if (auto found = channel_segment(link, first)) return std::move(*found);
  }
  const std::size_t count = link.segments.size();
  std::optional<Classification> found;
  if (link.segment(0) == "watch" && count == 1) found = watch_query(link);
  if (link.segment(0) == "playlist" && count == 1) {
    if (const auto list = link.first("list")) found = playlist(link, *list, own_page(link));
  }
  return found ? std::move(*found) : unrecognized(link);
}

Classification kids(const Link& link) {
  if (auto found = channel_segment(link, "channel")) return std::move(*found);
  if (link.segment(0) == "watch" && link.segments.size() == 1) {
    if (auto found = watch_query(link)) return std::move(*found);
  }
  return unrecognized(link);
}

// The consent page's continue parameter is where the visitor was going.
Classification consent(const Link& link) {
  const auto next = link.first("continue");
  if (link.depth == Depth::Inner || !next) return unrecognized(link);
  return classify_text(clean_input(*next), Depth::Inner);
}

Classification by_host(const Link& link) {
  const std::string_view h = link.host;
  if (h == SHORT_HOST) return short_link(link);
  if (h == MAIN_HOST || h == WWW_HOST || h == MOBILE_HOST || h == GAMING_HOST) {
    return main_site(link);
  }
  if (h == MUSIC_HOST) return music(link);
  if (h == STUDIO_HOST) {
    if (auto found = channel_segment(link, "channel")) return std::move(*found);
    return unrecognized(link);
  }
  if (h == KIDS_HOST || h == KIDS_WWW_HOST) return kids(link);
  if (h == NOCOOKIE_HOST || h == NOCOOKIE_WWW_HOST) {
    if (auto found = embed(link)) return std::move(*found);
    return unrecognized(link);
  }
  if (h == CONSENT_HOST) return consent(link);
  return bad_input(concat("host ", h, " is not a YouTube domain"));
}

// S is the cleaned input: IDs and handles first, then the paste without its decoration, read as
// a URL (with https added when it was pasted without a scheme).
Classification classify_text(std::string_view cleaned, Depth depth) {
  if (is_channel_id(cleaned)) return direct(std::string(cleaned));
  std::string storage;
  const std::string_view text = undecorated(cleaned, storage);
  if (is_channel_id(text)) return direct(std::string(text));
  if (is_uploads_playlist_id(text)) return direct(concat("UC", text.substr(2)));
  if (text.starts_with('@') && is_valid_handle(text.substr(1))) {
    return named(TargetKind::Handle, std::string(text.substr(1)), "/@");
  }

  const std::optional<std::string> https = with_https(text);
  std::optional<url::Url> parsed = url::parse(https ? std::string_view(*https) : text);
  if (!parsed) return bad_input(concat(NOT_A_URL, cleaned));

  // The scheme, port and credentials are not examined; only the host decides.
  Link link{cleaned, text, depth, std::move(*parsed), {}, {}, {}, {}, {}};
  link.host = ascii::to_lower(link.url.host_text());
  link.pathname = link.url.pathname();
  link.path = drop_trailing(link.pathname, '/');
  link.segments = split_path(link.path);
  if (link.url.query) link.query = url::parse_urlencoded(*link.url.query);
  return by_host(link);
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

Classification classify_input(std::string_view input) {
  return classify_text(clean_input(input), Depth::Outer);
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
    case TargetKind::Vanity:
      return "Vanity";
    case TargetKind::Video:
      return "Video";
    case TargetKind::Playlist:
      return "Playlist";
  }
  unreachable();
}

}  // namespace velqor::local_resolver
