// A WHATWG URL Standard parser (https://url.spec.whatwg.org/): the basic URL parser, host
// parsing, the serializer and the application/x-www-form-urlencoded parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velqor::url {

// A URL record (https://url.spec.whatwg.org/#concept-url). Strings are UTF-8.
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized host (domain, IPv4, [IPv6], opaque or empty)
  std::optional<std::uint16_t> port;
  bool has_opaque_path = false;
  std::string opaque_path;        // when has_opaque_path
  std::vector<std::string> path;  // path segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] bool is_special() const;
  // The URL serializer; exclude_fragment as in the standard.
  [[nodiscard]] std::string href(bool exclude_fragment = false) const;
  // The URL API's getters (https://url.spec.whatwg.org/#api).
  [[nodiscard]] std::string origin() const;
  [[nodiscard]] std::string protocol() const;       // scheme + ":"
  [[nodiscard]] std::string host_text() const;      // host serialized, empty when null ("hostname")
  [[nodiscard]] std::string host_and_port() const;  // "host"
  [[nodiscard]] std::string port_text() const;
  [[nodiscard]] std::string pathname() const;  // the URL path serializer
  [[nodiscard]] std::string search() const;    // "?" + query, or empty when null or empty
  [[nodiscard]] std::string hash() const;      // "#" + fragment, or empty when null or empty
};

// The basic URL parser with no state override. Returns nothing on failure.
[[nodiscard]] std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// https://url.spec.whatwg.org/#concept-urlencoded-parser: percent-decoding, '+' as space,
// invalid UTF-8 replaced by U+FFFD.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_urlencoded(
    std::string_view input);

// https://url.spec.whatwg.org/#string-utf8-percent-encode with the path percent-encode set: the
// text as the parser would write it into one path segment (upper-case hex).
[[nodiscard]] std::string percent_encode_path(std::string_view utf8);

// https://url.spec.whatwg.org/#percent-decode: bytes in, bytes out (no UTF-8 check).
[[nodiscard]] std::string percent_decode(std::string_view bytes);

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false, followed by the
// host parser's forbidden-domain-code-point check. Returns nothing on failure.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace velqor::url
