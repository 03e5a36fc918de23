// Decoding and cleaning of the texts a page holds for a channel's name and handle.
#include "name_text.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "url/url.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver::names {
namespace {

// Numeric references past this value decode to U+FFFD, and numeric_reference stops adding digits
// once its running number passes it.
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// A surrogate cannot be encoded on its own in UTF-8, so both decoders below turn one into U+FFFD
// instead.
constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Four hex digits at text[pos], or nothing.
std::optional<char32_t> hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return std::nullopt;
  char32_t value = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    if (!ascii::is_hex_digit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Each digit shifts the value one hex place: "00e9" gives 0xE9.
    value = (value << 4) | ascii::hex_value(static_cast<unsigned char>(text[i]));
  }
  return value;
}

// https://html.spec.whatwg.org/#numeric-character-reference-end-state: the code points that a
// reference to 0x80..0x9F stands for (windows-1252), zero where the number is kept.
constexpr std::array<char16_t, 32> C1_REPLACEMENTS = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Zero, anything past 0x10FFFF and surrogates give U+FFFD (e.g. "&#1114112;", which is 0x110000);
// a number in 0x80..0x9F takes its table entry (index number - 0x80) when that entry is nonzero;
// every other number is its own code point.
char32_t numeric_reference_value(std::uint32_t number) {
  if (number == 0 || number > MAX_CODE_POINT || is_surrogate(number)) {
    return utf8::REPLACEMENT_CHARACTER;
  }
  if (number >= 0x80 && number <= 0x9F && C1_REPLACEMENTS[number - 0x80] != 0) {
    return C1_REPLACEMENTS[number - 0x80];
  }
  return number;
}

// A numeric reference at text[pos] ("&#" already seen at pos - 2); the code point and the
// offset after it, or nothing when no digit follows (then the text stays as it is).
struct Reference {
  char32_t code_point;
  std::size_t end;
};
std::optional<Reference> numeric_reference(std::string_view text, std::size_t pos) {
  bool hex = false;
  if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  }
  std::uint32_t number = 0;
  std::size_t digits = 0;
  // Every digit counts toward `digits`, even after the value stops growing, so the whole run of
  // digits is consumed. Once past the cap the number is at most 0x10FFFF * 16 + 15 = 0x10FFFFF, so
  // 32 bits never overflow.
  for (; pos < text.size(); ++pos, ++digits) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (hex ? !ascii::is_hex_digit(c) : !ascii::is_digit(c)) break;
    // Past the largest code point the value only has to stay out of range.
    if (number <= MAX_CODE_POINT) number = number * (hex ? 16 : 10) + ascii::hex_value(c);
  }
  if (digits == 0) return std::nullopt;
  if (pos < text.size() && text[pos] == ';') ++pos;  // a missing ';' is an error, not a stop
  return Reference{numeric_reference_value(number), pos};
}

struct Named {
  std::string_view name;
  char32_t code_point;
  bool legacy;  // also recognised without the ';'
};
// No name here is a prefix of another, so at most one entry can match at a given position.
constexpr std::array<Named, 6> NAMED_REFERENCES = {{{"amp", '&', true},
                                                    {"lt", '<', true},
                                                    {"gt", '>', true},
                                                    {"quot", '"', true},
                                                    {"nbsp", 0xA0, true},
                                                    {"apos", '\'', false}}};

// A named reference at text[pos] ("&" seen at pos - 1), by the attribute-value rule: a legacy
// name without ';' stays as text when a letter, digit or '=' follows it.
std::optional<Reference> named_reference(std::string_view text, std::size_t pos) {
  // Traces: "amp;x" gives '&' with end after the ';'; "amp x" gives '&' with end after "amp";
  // "ampx" and "amp=" stay text; "apos" without ';' stays text because it is not legacy.
  const std::string_view rest = text.substr(pos);
  for (const Named& named : NAMED_REFERENCES) {
    if (!rest.starts_with(named.name)) continue;
    const std::size_t after = pos + named.name.size();
    if (after < text.size() && text[after] == ';') return Reference{named.code_point, after + 1};
    if (!named.legacy) continue;
    if (after < text.size() &&
        (ascii::is_alphanumeric(static_cast<unsigned char>(text[after])) || text[after] == '=')) {
      continue;
    }
    return Reference{named.code_point, after};
  }
  return std::nullopt;
}

}  // namespace

// Bytes other than a backslash are copied unchecked, so ill-formed UTF-8 passes through; a
// backslash as the last byte gives nothing.
std::optional<std::string> decode_json_string(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  const std::string_view text = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char escape = text[i + 1];
    i += 2;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'u':
        break;
      default:
        return std::nullopt;
    }
    const std::optional<char32_t> unit = hex4(text, i);
    if (!unit) return std::nullopt;
    i += 4;
    char32_t c = *unit;
    if (c >= 0xD800 && c <= 0xDBFF && text.substr(i).starts_with("\\u")) {
      const std::optional<char32_t> low = hex4(text, i + 2);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      }
    }
    utf8::append(out, is_surrogate(c) ? utf8::REPLACEMENT_CHARACTER : c);
  }
  return out;
}

// An '&' that starts no known reference is copied alone and scanning resumes on the next byte, so
// "&foo" and "&#;" stay as written.
std::string decode_html_attribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] != '&') {
      out += value[i++];
      continue;
    }
    std::optional<Reference> reference;
    if (i + 1 < value.size() && value[i + 1] == '#') {
      reference = numeric_reference(value, i + 2);
    } else {
      reference = named_reference(value, i + 1);
    }
    if (!reference) {
      out += value[i++];
      continue;
    }
    utf8::append(out, reference->code_point);
    i = reference->end;
  }
  return out;
}

// Only kept characters count toward the cap, so dropped control characters never shorten a name:
// "\tAb" gives "Ab". Each ill-formed sequence is skipped by its decoded length and counts as one
// U+FFFD. A text of nothing but control characters gives nothing.
std::optional<std::string> clean_name(std::string_view decoded) {
  std::string out;
  out.reserve(decoded.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < decoded.size() && count < MAX_NAME_CODE_POINTS;) {
    const utf8::Decoded d = utf8::decode(decoded, i);
    if (u_charType(static_cast<UChar32>(d.code_point)) != U_CONTROL_CHAR) {
      if (d.valid) {
        out.append(decoded.substr(i, d.length));
      } else {
        utf8::append(out, utf8::REPLACEMENT_CHARACTER);
      }
      ++count;
    }
    i += d.length;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string_view> site_path(std::string_view url) {
  if (url.starts_with('/') && !url.starts_with("//")) return url;
  for (std::string_view scheme : {"https://", "http://"}) {
    if (!ascii::istarts_with(url, scheme)) continue;
    const std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (ascii::iequals(host, MAIN_HOST) || ascii::iequals(host, WWW_HOST) ||
        ascii::iequals(host, MOBILE_HOST)) {
      return rest.substr(slash);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Everything after "/@" is decoded, any further segments included, and is_valid_handle alone
// decides whether such a path is accepted.
std::optional<std::string> handle_from_url(std::string_view url) {
  const std::optional<std::string_view> path = site_path(url);
  if (!path || !path->starts_with("/@")) return std::nullopt;
  std::string name = url::percent_decode(path->substr(2));
  if (!is_valid_handle(name)) return std::nullopt;
  return "@" + name;
}

// An empty needle gives npos here, whereas string_view::find would return `from`. Both branches
// return an offset from the start of `text`, not from `from`.
std::size_t find_text(std::string_view text, std::string_view needle, std::size_t from) {
  // Also keeps a null data pointer (an empty view) away from memmem.
  if (from >= text.size() || text.size() - from < needle.size() || needle.empty()) {
    return std::string_view::npos;
  }
#if defined(__GLIBC__)
  // memmem searches only the tail that starts at `from`. The hit pointer is turned back into an
  // offset against `text.data()`.
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
#else
  return text.find(needle, from);
#endif
}

}  // namespace velqor::local_resolver::names
