// Turning the text a page holds for a channel's name or handle into what the program shows: JSON
// strings and HTML attribute values decoded, control characters dropped, names capped in length,
// handles read from the URLs that link to a channel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::local_resolver::names {

// The most code points of a name the program keeps.
inline constexpr std::size_t MAX_NAME_CODE_POINTS = 100;

// The contents of a JSON string token (`quoted` starts and ends with '"'), RFC 8259 escapes
// decoded, a \u surrogate pair joined and a lone surrogate replaced by U+FFFD; nothing when the
// token is no string or holds an unknown escape.
[[nodiscard]] std::optional<std::string> decode_json_string(std::string_view quoted);

// An attribute value with its character references decoded as the HTML tokenizer decodes them
// in an attribute (https://html.spec.whatwg.org/#character-reference-state): numeric references
// and the named ones a page uses for markup characters (&amp; &lt; &gt; &quot; &apos; &nbsp;).
[[nodiscard]] std::string decode_html_attribute(std::string_view value);

// A name as shown: control characters (Cc) dropped, ill-formed UTF-8 replaced by U+FFFD, cut
// after MAX_NAME_CODE_POINTS code points; nothing when no character is left.
[[nodiscard]] std::optional<std::string> clean_name(std::string_view decoded);

// The path of a URL on the video site: "/..." as given, or the path of an http(s) URL of one of
// its hosts; nothing for any other URL.
[[nodiscard]] std::optional<std::string_view> site_path(std::string_view url);

// "@" and the handle of a URL that leads to a channel's handle page: "/@name" or an http(s) URL
// of the site with that path, percent-decoded and valid as a handle. Any other URL (/channel/,
// /user/, /c/, a video) gives nothing.
[[nodiscard]] std::optional<std::string> handle_from_url(std::string_view url);

// The first occurrence of `needle` at or after `from` (a byte search), or npos.
[[nodiscard]] std::size_t find_text(std::string_view text, std::string_view needle,
                                    std::size_t from = 0);

}  // namespace velqor::local_resolver::names
