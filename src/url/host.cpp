// Host parsing (https://url.spec.whatwg.org/#host-parsing): domains through UTS #46 (ICU), IPv4
// in all its number forms, IPv6 with compression, and opaque hosts; plus their serializers.
#include <unicode/uidna.h>

#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include "url/url.hpp"
#include "url_internal.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::url {

namespace {

struct UidnaCloser {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaCloser>;

// Built once; ICU's UIDNA is immutable and safe to share between threads after opening.
const UIDNA* uts46() {
  static const UidnaPtr instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (U_FAILURE(status)) return UidnaPtr{};
    return idna;
  }();
  return instance.get();
}

// The URL Standard calls ToASCII with CheckHyphens and VerifyDnsLength false, so ICU's reports
// of those rules are not failures here.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ICU encodes labels of at most 1000 code points as Punycode and fails longer ones
// (U_INPUT_TOO_LONG_ERROR); such a label can never be a DNS name, and the bound keeps Punycode's
// quadratic cost away from huge inputs, so that failure is kept.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  std::u16string input;
  input.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    const utf8::Decoded d = utf8::decode(domain, i);  // an ill-formed byte gives U+FFFD
    const char32_t c = d.code_point;
    i += d.length;
    if (c >= 0x10000) {
      input.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      input.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      input.push_back(static_cast<char16_t>(c));
    }
  }
  if (input.size() > INT32_MAX / 4) return std::nullopt;
  std::u16string output(input.size() + 64, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII(idna, input.data(), static_cast<int32_t>(input.size()), output.data(),
                          static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    std::string result;
    result.reserve(static_cast<std::size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
      if (output[static_cast<std::size_t>(i)] > 0x7F) return std::nullopt;
      result.push_back(static_cast<char>(output[static_cast<std::size_t>(i)]));
    }
    return result;
  }
  return std::nullopt;
}

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The forbidden domain code points as a byte table (all of them are ASCII).
constexpr std::array<bool, 256> kForbiddenDomainCodePoints = [] {
  std::array<bool, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = is_forbidden_domain_code_point(byte);
  return table;
}();

std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// https://url.spec.whatwg.org/#ipv4-number-parser. Values above 2^32 saturate: every caller
// rejects them, and saturating keeps long digit runs from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // 3-4. A "0x"/"0X" prefix selects hexadecimal, a leading "0" octal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 5. If input is the empty string, then return (0, true).
  if (input.empty()) return 0;
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (const char ch : input) {
    unsigned digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (radix == 16 && ch >= 'a' && ch <= 'f') {
      digit = static_cast<unsigned>(ch - 'a' + 10);
    } else if (radix == 16 && ch >= 'A' && ch <= 'F') {
      digit = static_cast<unsigned>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // 6. If input contains a code point that is not a radix-R digit, then return failure.
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1-2. Split on "."; a last empty part is dropped unless it is the only one. Only the last
  // part is looked at, so it is found without building the list.
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  const std::size_t last_dot = input.rfind('.');
  const std::string_view last =
      last_dot == std::string_view::npos ? input : input.substr(last_dot + 1);
  // 3. If last is non-empty and contains only ASCII digits, return true.
  if (!last.empty()) {
    bool all_digits = true;
    for (const char ch : last) all_digits = all_digits && ascii::is_digit(ch);
    if (all_digits) return true;
  }
  // 4. If parsing last as an IPv4 number does not return failure, return true.
  return parse_ipv4_number(last).has_value();
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string output;
  for (int i = 3; i >= 0; --i) {
    output += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) output.push_back('.');
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // 2. If the last item in parts is the empty string, remove it (when there is more than one).
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // 3. If parts's size is greater than 4, return failure.
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  // 7. If any but the last item in numbers is greater than 255, return failure.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item is greater than or equal to 256^(5 - numbers's size), return failure.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return serialize_ipv4(static_cast<std::uint32_t>(ipv4));
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // 2. compress is the index of the first longest run of two or more zero pieces.
  int compress = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHexLower[] = "0123456789abcdef";
  std::string output;
  bool ignore0 = false;
  for (int piece_index = 0; piece_index < 8; ++piece_index) {
    const std::uint16_t piece = address[static_cast<std::size_t>(piece_index)];
    if (ignore0 && piece == 0) continue;
    ignore0 = false;
    if (compress == piece_index) {
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (piece >> shift) & 0xF;
      if (nibble != 0 || started || shift == 0) {
        output.push_back(kHexLower[nibble]);
        started = true;
      }
    }
    if (piece_index != 7) output.push_back(':');
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  // 5. If c is U+003A (:), then: it must start "::".
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (at(pointer) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress != -1) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 &&
           ascii::is_hex_digit(static_cast<char32_t>(at(pointer)))) {
      value = value * 0x10 + ascii::hex_value(input[pointer]);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !ascii::is_digit(static_cast<char32_t>(at(pointer)))) {
          return std::nullopt;
        }
        while (at(pointer) != -1 && ascii::is_digit(static_cast<char32_t>(at(pointer)))) {
          const int number = at(pointer) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        auto& piece = address[static_cast<std::size_t>(piece_index)];
        piece = static_cast<std::uint16_t>(piece * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[static_cast<std::size_t>(piece_index)] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null, move the pieces after it to the end.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[static_cast<std::size_t>(piece_index)],
                address[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (const char ch : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  std::string output;
  detail::percent_encode_bytes(output, input, detail::EncodeSet::C0Control);
  return output;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> result;
  if (detail::is_ascii(domain)) {
    // An ASCII domain is only lower-cased: its labels are not checked, so a host such as
    // "xn--a" that is not valid Punycode stays as it is. (Lossy UTF-8 decoding leaves ASCII
    // input unchanged and non-ASCII input non-ASCII, so it is only needed on the other path.)
    // The forbidden-code-point check below is done in the same pass.
    if (domain.empty()) return std::nullopt;
    result.emplace(domain);
    for (char& ch : *result) {
      const auto byte = static_cast<unsigned char>(ch);
      if (kForbiddenDomainCodePoints[byte]) return std::nullopt;
      ch = ascii::to_lower(ch);
    }
    return result;
  }
  result = uts46_to_ascii(utf8::decode_lossy(domain));
  // "If result is the empty string, domain-to-ASCII validation error, return failure."
  if (!result || result->empty()) return std::nullopt;
  for (const char ch : *result) {
    if (kForbiddenDomainCodePoints[static_cast<unsigned char>(ch)]) return std::nullopt;
  }
  return result;
}

namespace detail {

std::optional<std::string> parse_host(std::string_view input, HostKind kind) {
  // 1. If input starts with "[", it must end with "]" and hold an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    std::string output = "[";
    output.append(serialize_ipv6(*address)).push_back(']');
    return output;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (kind == HostKind::Opaque) return parse_opaque_host(input);
  // 4-7. domain is the UTF-8 decoding of the percent-decoded input, run through domain to
  // ASCII; forbidden domain code points fail.
  std::optional<std::string> ascii_domain = input.find('%') == std::string_view::npos
                                                ? domain_to_ascii(input)
                                                : domain_to_ascii(percent_decode(input));
  if (!ascii_domain) return std::nullopt;
  // 8. If asciiDomain ends in a number, return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace detail

}  // namespace velqor::url
