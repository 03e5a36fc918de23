// UTF-8 decoding shared by the URL parser, the engine and the CLI, by the WHATWG Encoding
// Standard's UTF-8 decoder (https://encoding.spec.whatwg.org/#utf-8-decoder): an ill-formed
// sequence is one maximal subpart, which the lossy decoder turns into one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqor::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Decoded {
  char32_t code_point;  // U+FFFD when not valid
  std::size_t length;   // bytes taken: the sequence, or its maximal ill-formed subpart (>= 1)
  bool valid;
};

// Decodes the sequence that starts at text[pos] (pos < text.size()).
[[nodiscard]] constexpr Decoded decode(std::string_view text, std::size_t pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  char32_t code_point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    // No overlong forms (F0 80..8F) and nothing above U+10FFFF (F4 90..BF).
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    code_point = lead & 0x07;
  } else {
    return {REPLACEMENT_CHARACTER, 1, false};  // a stray continuation byte, C0, C1 or F5..FF
  }
  // "If byte is not in the range UTF-8 lower boundary to UTF-8 upper boundary, ... prepend byte
  // to stream ... return error": the bytes taken so far are one maximal subpart.
  std::size_t i = pos + 1;
  for (std::size_t seen = 0; seen < needed; ++seen, ++i) {
    if (i >= text.size() || byte(i) < lower || byte(i) > upper) {
      return {REPLACEMENT_CHARACTER, i - pos, false};
    }
    code_point = (code_point << 6) | (byte(i) & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return {code_point, needed + 1, true};
}

[[nodiscard]] constexpr bool is_valid(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decode(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes to text with each maximal ill-formed subpart replaced by U+FFFD.
[[nodiscard]] inline std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII and of well-formed sequences are copied as they are.
    const std::size_t start = i;
    Decoded d{};
    while (i < bytes.size() && (d = decode(bytes, i)).valid) i += d.length;
    out.append(bytes.substr(start, i - start));
    if (i == bytes.size()) break;
    out.append("\xEF\xBF\xBD");
    i += d.length;
  }
  return out;
}

// Removes the code points for which is_space holds from both ends; an ill-formed byte is never
// space and ends the run.
template <class IsSpace>
[[nodiscard]] constexpr std::string_view trim(std::string_view text, IsSpace is_space) {
  while (!text.empty()) {
    const Decoded d = decode(text, 0);
    if (!d.valid || !is_space(d.code_point)) break;
    text.remove_prefix(d.length);
  }
  while (!text.empty()) {
    // The last sequence starts at most three continuation bytes before the end.
    std::size_t start = text.size() - 1;
    for (int back = 0;
         back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80;
         ++back) {
      --start;
    }
    const Decoded d = decode(text, start);
    if (!d.valid || start + d.length != text.size() || !is_space(d.code_point)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

}  // namespace velqor::utf8
