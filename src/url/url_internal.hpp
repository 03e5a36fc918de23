// Helpers shared by the URL parser's files (code points, percent-encoding, host parsing); not
// part of the library's public header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::url::detail {

[[nodiscard]] bool is_ascii(std::string_view bytes);

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

// The sets as the standard defines them: each one is the previous one plus a few ASCII code
// points.
[[nodiscard]] constexpr bool in_encode_set(char32_t c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;  // C0 control percent-encode set
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' ||
             c == ',';
    case EncodeSet::FormUrlencoded:
      return in_encode_set(c, EncodeSet::Component) || c == '!' || (c >= '\'' && c <= ')') ||
             c == '~';
  }
  return true;
}
// https://url.spec.whatwg.org/#utf-8-percent-encode for one code point, appended to out.
void utf8_percent_encode(std::string& out, char32_t code_point, EncodeSet set);
// https://url.spec.whatwg.org/#string-percent-encode-after-encoding over UTF-8 bytes.
void percent_encode_bytes(std::string& out, std::string_view utf8, EncodeSet set,
                          bool space_as_plus = false);
// A set of bytes, as a table indexed by byte value.
using ByteSet = std::array<bool, 256>;
[[nodiscard]] constexpr ByteSet make_byte_set(std::string_view bytes) {
  ByteSet set{};
  for (const char byte : bytes) set[static_cast<unsigned char>(byte)] = true;
  return set;
}
// What a byte is to a parser state that percent-encodes a run: kept, percent-encoded, or the
// end of the run. Every byte of a non-ASCII code point is >= 0x80 and in every encode set.
enum class ByteClass : std::uint8_t { Keep, Encode, Stop };
using ByteClasses = std::array<ByteClass, 256>;
[[nodiscard]] constexpr ByteClasses make_byte_classes(EncodeSet set, std::string_view stops) {
  ByteClasses classes{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    classes[byte] =
        in_encode_set(static_cast<char32_t>(byte), set) ? ByteClass::Encode : ByteClass::Keep;
  }
  for (const char byte : stops) classes[static_cast<unsigned char>(byte)] = ByteClass::Stop;
  return classes;
}
// UTF-8 percent-encodes the bytes of utf8 up to (not including) the first Stop and appends them
// to out; returns how many bytes it took.
std::size_t percent_encode_until(std::string& out, std::string_view utf8,
                                 const ByteClasses& classes);

// Whether the host is an opaque host (non-special URL) or a domain/IP address (special URL).
enum class HostKind { Opaque, Special };

// https://url.spec.whatwg.org/#concept-host-parser. The input is the parser's buffer as UTF-8;
// the result is the serialized host (IPv6 addresses in brackets).
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace velqor::url::detail
