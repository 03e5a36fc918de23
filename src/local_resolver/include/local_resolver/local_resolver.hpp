// The resolution engine: classifies what a user copied from YouTube and, where the text does
// not carry the channel ID, fetches one public page and reads the ID from it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "http/http.hpp"
#include "velqor/common/result.hpp"

namespace velqor::local_resolver {

// The video site's hosts, and the origin every page URL the engine builds starts with.
inline constexpr std::string_view MAIN_HOST = "youtube.com";
inline constexpr std::string_view WWW_HOST = "www.youtube.com";
inline constexpr std::string_view MOBILE_HOST = "m.youtube.com";
inline constexpr std::string_view SHORT_HOST = "youtu.be";
// Where the site sends visitors who have not answered its cookie-consent question.
inline constexpr std::string_view CONSENT_HOST = "consent.youtube.com";
inline constexpr std::string_view PAGE_ORIGIN = "https://www.youtube.com";

// NotFound: the site answered that the page does not exist (404 or 410), so no other source
// can do better; Network covers every other failure to get the page. Cancelled: the caller gave
// up on the lookup (a bulk run stopped by the user); its display text is "cancelled" alone.
enum class ErrorKind { Network, NotFound, Parse, BadInput, Cancelled };

// Set from any thread to give up on a lookup: a page fetch in flight is abandoned and the lookup
// fails with kind Cancelled.
using CancelFlag = std::atomic<bool>;

struct ResolveError {
  ErrorKind kind;
  std::string text;

  // The kind's prefix followed by the text: the one place where the display text is made.
  [[nodiscard]] std::string display_text() const;
  bool operator==(const ResolveError&) const = default;
};

// Whose channel an answer is: the ID, and the channel's name and handle where the page gave them.
struct Channel {
  std::string id;
  std::optional<std::string> name;    // the display title, as the site shows it
  std::optional<std::string> handle;  // "@" and the handle
  bool operator==(const Channel&) const = default;
};

// Vanity: a name written straight after the site's root (youtube.com/NAME), an old user name
// or custom name; the site redirects its page to the channel.
enum class TargetKind { DirectId, Handle, User, Custom, Vanity, Video, Playlist };

// "DirectId", "Handle", ...
[[nodiscard]] std::string_view kind_name(TargetKind kind);

// What classification found, computed once from the one parse of the input.
struct LookupTarget {
  TargetKind kind;
  // The channel ID, the name (decoded to UTF-8), or for Video and Playlist the link as the user
  // gave it (without decoration), or the link a wrapper (consent page, oEmbed, attribution link)
  // names: error texts quote it.
  std::string text;
  // The page to fetch, serialized from the parsed record: names on the page origin
  // (percent-encoded as UTF-8), a video's watch page for embed and legacy links, and otherwise
  // the link's own URL over https without user name, password and fragment. Empty for DirectId.
  std::string page_url;
  bool operator==(const LookupTarget&) const = default;
};

// The ID patterns. Channel and video IDs are ASCII: an ID character is [A-Za-z0-9_-].
// ^UC[A-Za-z0-9_-]{22}$
[[nodiscard]] bool is_channel_id(std::string_view text);
// ^[A-Za-z0-9_-]{11}$
[[nodiscard]] bool is_video_id(std::string_view text);
// ^[A-Za-z0-9_-]+$: one or more ID characters (a playlist ID, for instance).
[[nodiscard]] bool is_id_text(std::string_view text);
// ^UU[A-Za-z0-9_-]{22}$: a channel's uploads playlist, whose channel is "UC" + the same 22.
[[nodiscard]] bool is_uploads_playlist_id(std::string_view text);
// /channel/(UC[A-Za-z0-9_-]{22}), leftmost match; returns capture group 1.
[[nodiscard]] std::optional<std::string_view> find_channel_path(std::string_view text);
// "channelId":"(UC[A-Za-z0-9_-]{22})", leftmost match; returns capture group 1.
[[nodiscard]] std::optional<std::string_view> find_channel_json(std::string_view text);
// "browseId":"(UC[A-Za-z0-9_-]{22})", leftmost match; returns capture group 1.
[[nodiscard]] std::optional<std::string_view> find_channel_browse_id(std::string_view text);
// The first browseId channel ID inside the page header object of the embedded JSON
// ("pageHeaderRenderer", else the owner part of "playlistHeaderRenderer").
[[nodiscard]] std::optional<std::string_view> find_header_owner(std::string_view text);

// 1 to 64 characters, each an ASCII letter, digit, '-', '.' or '_'.
[[nodiscard]] bool is_valid_name(std::string_view name);

// A handle's name, in any script: valid UTF-8 of 1 to 64 code points, each a letter (L*), a
// combining mark (M*), a decimal digit (Nd), '_', '-', '.' or U+00B7 MIDDLE DOT.
[[nodiscard]] bool is_valid_handle(std::string_view name);

// Unicode White_Space trimmed from both ends, then every trailing '/' removed.
[[nodiscard]] std::string_view clean_input(std::string_view input);

// What classification yields: the target, or why the input names none.
using Classification = Result<LookupTarget, ResolveError>;

// Purely textual: no network, no files. The only error kind is BadInput. Callers keep the
// classification and hand the target on (resolve_target) rather than classify again.
[[nodiscard]] Classification classify_input(std::string_view input);

// Bytes to text, each maximal invalid UTF-8 subsequence replaced by U+FFFD.
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// Page fetches of one batch (velqor-cli's run) share TLS sessions and DNS answers, and each thread
// reuses its own earlier fetch's connection; without one, as in the window, every fetch starts
// with a fresh connection.
class PageBatch {
 public:
  [[nodiscard]] const http::ConnectionShare& share() const { return m_share; }

 private:
  http::ConnectionShare m_share;
};

// What a caller may attach to a lookup: a batch whose fetches share connections, and a flag
// that gives the lookup up.
struct LookupOptions {
  const PageBatch* batch = nullptr;
  const CancelFlag* cancel = nullptr;
};

// GET the page with the page client settings; the result is the body as received, bytes that
// extract_owner reads. Errors are of kind Network, NotFound (404, 410), Parse when the site
// answered with its cookie-consent page, or Cancelled when the options' flag was set while the
// fetch ran. Error texts name the page as `shown` (the input as the user gave it); empty means
// the URL itself.
[[nodiscard]] Result<std::string, ResolveError> fetch_page_text(const std::string& url,
                                                                std::string_view shown = {},
                                                                const LookupOptions& options = {});

// Why a page gave no channel ID.
enum class NoOwner {
  NotNamed,   // no owner source names one
  TooDeep,    // markup nested too deeply to build its tree in bounded time, and no answer proven
  Cancelled,  // the cancel flag was set while the page was read
};

// The owner sources in order, each used only when the ones before give nothing: the first
// canonical link's /channel/ ID, the first "channelId" key of the raw text, the first
// meta[itemprop="channelId"] with a channel ID as content, the page header's browseId. The page
// is the body as received: bytes, read as UTF-8 (ill-formed sequences match nothing) unless they
// begin with a UTF-16 byte-order mark. A set `cancel` flag ends the work early.
[[nodiscard]] Result<std::string, NoOwner> extract_owner(std::string_view page_bytes,
                                                         const CancelFlag* cancel = nullptr);
// extract_owner's ID, or nothing.
[[nodiscard]] std::optional<std::string> extract_channel_id(std::string_view page_bytes);

// The name and handle a page gives for the channel `id` (the owner extract_owner found), never
// those of another channel the page names. Either may be missing: they never fail a lookup.
struct ChannelNames {
  std::optional<std::string> name;
  std::optional<std::string> handle;
};
[[nodiscard]] ChannelNames read_channel_names(std::string_view page_text, std::string_view id);

// fetch_page_text, extract_owner, then read_channel_names; no owner is a Parse error naming the
// URL as shown.
[[nodiscard]] Result<Channel, ResolveError> channel_from_page(const std::string& url,
                                                              std::string_view shown = {},
                                                              const LookupOptions& options = {});
// channel_from_page's ID alone.
[[nodiscard]] Result<std::string, ResolveError> channel_id_from_page(
    const std::string& url, std::string_view shown = {}, const LookupOptions& options = {});

// The carried ID for DirectId (no name: nothing was fetched), else channel_from_page on the
// target's page URL.
[[nodiscard]] Result<Channel, ResolveError> resolve_target(const LookupTarget& target,
                                                           const LookupOptions& options = {});
// classify_input, then resolve_target.
[[nodiscard]] Result<Channel, ResolveError> resolve_channel(std::string_view input,
                                                            const LookupOptions& options = {});
// resolve_channel's ID alone.
[[nodiscard]] Result<std::string, ResolveError> resolve_channel_id(
    std::string_view input, const LookupOptions& options = {});

}  // namespace velqor::local_resolver
