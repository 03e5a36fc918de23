// ASCII character checks and case folding shared by every layer: the URL parser, classification,
// extraction and the HTTP layer's header reading all compare ASCII case-insensitively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqor::ascii {

[[nodiscard]] constexpr bool is_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_upper(char32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
[[nodiscard]] constexpr bool is_lower(char32_t c) noexcept { return c >= 'a' && c <= 'z'; }
[[nodiscard]] constexpr bool is_alpha(char32_t c) noexcept { return is_upper(c) || is_lower(c); }
[[nodiscard]] constexpr bool is_alphanumeric(char32_t c) noexcept {
  return is_alpha(c) || is_digit(c);
}
[[nodiscard]] constexpr bool is_hex_digit(char32_t c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hex digit; only meaningful where is_hex_digit(c).
[[nodiscard]] constexpr unsigned hex_value(char32_t c) noexcept {
  if (is_digit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

[[nodiscard]] constexpr char32_t to_lower(char32_t c) noexcept {
  return is_upper(c) ? c + ('a' - 'A') : c;
}
[[nodiscard]] constexpr char to_lower(char c) noexcept {
  return is_upper(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] inline std::string to_lower(std::string text) {
  for (char& ch : text) ch = to_lower(ch);
  return text;
}

[[nodiscard]] constexpr bool iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}
[[nodiscard]] constexpr bool istarts_with(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// ASCII white space as HTTP (RFC 9110 OWS, plus CR and LF at line ends) and the JSON grammar
// (RFC 8259 ws) count it: space, tab, carriage return, line feed.
[[nodiscard]] constexpr bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
[[nodiscard]] constexpr std::string_view trim_space(std::string_view text) noexcept {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace velqor::ascii
