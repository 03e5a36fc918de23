// Percent-encoding and percent-decoding (https://url.spec.whatwg.org/#percent-encoded-bytes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "url/url.hpp"
#include "url_internal.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::url::detail {

namespace {

// Upper-case hex digits, so every escape written here has the form "%XY", e.g. byte 0x2F becomes
// "%2F".
constexpr char kHexUpper[] = "0123456789ABCDEF";

// Writes three characters per byte: the high nibble picks the first digit and the low nibble the
// second, e.g. 0xE9 gives '%', kHexUpper[14] = 'E', kHexUpper[9] = '9'.
void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexUpper[byte >> 4]);
  out.push_back(kHexUpper[byte & 0xF]);
}

}  // namespace

namespace {

// Assumes the enumerators count up from zero and that FormUrlencoded is the last one, so the count
// covers every set.
constexpr std::size_t kEncodeSetCount = static_cast<std::size_t>(EncodeSet::FormUrlencoded) + 1;

// One byte-indexed table per set: every byte of a non-ASCII code point's UTF-8 form is >= 0x80
// and therefore encoded, so byte lookups give the same result as code point lookups.
using ByteTable = ByteSet;
// Filled at compile time by asking in_encode_set about each of the 256 byte values for each set,
// so a run-time check is one array index instead of the switch.
constexpr std::array<ByteTable, kEncodeSetCount> kEncodeTables = [] {
  std::array<ByteTable, kEncodeSetCount> tables{};
  for (std::size_t set = 0; set < kEncodeSetCount; ++set) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      tables[set][byte] = in_encode_set(static_cast<char32_t>(byte), static_cast<EncodeSet>(set));
    }
  }
  return tables;
}();

// Indexes by the enum's underlying value, the same order the tables were filled in.
const ByteTable& table_for(EncodeSet set) { return kEncodeTables[static_cast<std::size_t>(set)]; }

}  // namespace

// A code point outside the set is ASCII, since everything above 0x7E is in every set, so narrowing
// it to char keeps it intact; anything in the set is UTF-8 encoded first and each byte escaped,
// e.g. ' ' in the Path set becomes "%20" while 'a' is pushed as it is.
void utf8_percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  utf8::append(bytes, c);
  for (const char byte : bytes) append_percent_encoded_byte(out, static_cast<unsigned char>(byte));
}

void percent_encode_bytes(std::string& out, std::string_view utf8, EncodeSet set,
                          bool space_as_plus) {
  const ByteTable& table = table_for(set);
  // Reserves room only for the unescaped size; each escaped byte adds two more characters and may
  // cause a later reallocation.
  out.reserve(out.size() + utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Bytes that stay as they are go in as one run.
    std::size_t run_end = i;
    // A run ends at a byte the table marks for encoding or, when space_as_plus is set, at a space,
    // even in a set that would not encode it.
    while (run_end < utf8.size() && !table[static_cast<unsigned char>(utf8[run_end])] &&
           !(space_as_plus && utf8[run_end] == ' ')) {
      ++run_end;
    }
    out.append(utf8.data() + i, run_end - i);
    // Reaching the end without a byte to change means the input is used up; breaking here keeps
    // utf8[run_end] from reading past it.
    if (run_end == utf8.size()) break;
    const auto byte = static_cast<unsigned char>(utf8[run_end]);
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else {
      append_percent_encoded_byte(out, byte);
    }
    // Skips exactly the one byte just written, e.g. "a b" with Path appends "a", then "%20", then
    // "b" as the final run.
    i = run_end + 1;
  }
}

// Kept bytes are copied lazily: plain_start marks the first kept byte not yet copied, and each
// Encode byte flushes that run before its escape. E.g. "ab c/d" with ' ' as Encode and '/' as Stop
// appends "ab%20" at i = 2, stops at i = 4, flushes "c" and returns 4.
std::size_t percent_encode_until(std::string& out, std::string_view utf8,
                                 const ByteClasses& classes) {
  std::size_t plain_start = 0;
  std::size_t i = 0;
  for (; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (classes[byte] == ByteClass::Keep) continue;
    if (classes[byte] == ByteClass::Stop) break;
    out.append(utf8.data() + plain_start, i - plain_start);
    append_percent_encoded_byte(out, byte);
    plain_start = i + 1;
  }
  // Flushes the kept bytes after the last escape; the returned index is the Stop position or
  // utf8.size(), where the caller can resume.
  out.append(utf8.data() + plain_start, i - plain_start);
  return i;
}

bool is_ascii(std::string_view bytes) {
  // Eight bytes at a time: a word is ASCII when none of its bytes has the top bit set.
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  std::uint64_t any = 0;
  std::size_t i = 0;
  // memcpy into a word avoids an unaligned read; byte order does not matter because only the OR of
  // all top bits is tested.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  // The zero to seven trailing bytes go into the low byte of any, where the lowest 0x80 of
  // kTopBits still catches a set top bit.
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & kTopBits) == 0;
}

}  // namespace velqor::url::detail

namespace velqor::url {

std::string percent_decode(std::string_view bytes) {
  // With no '%' there is nothing to decode, so the input comes back as a plain copy.
  if (bytes.find('%') == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only '%' followed by two hex digits is decoded; a lone '%', "%zz", or a '%' among the last
    // two bytes is copied as it is, e.g. "%4" stays "%4" and "%41x" becomes "Ax".
    if (bytes[i] == '%' && i + 2 < bytes.size() && ascii::is_hex_digit(bytes[i + 1]) &&
        ascii::is_hex_digit(bytes[i + 2])) {
      out.push_back(static_cast<char>((ascii::hex_value(bytes[i + 1]) << 4) |
                                      ascii::hex_value(bytes[i + 2])));
      // Together with the loop's ++i this steps over both hex digits.
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// Uses the Path set without space_as_plus, so a space becomes "%20" while '/' stays as it is.
std::string percent_encode_path(std::string_view utf8) {
  std::string out;
  detail::percent_encode_bytes(out, utf8, detail::EncodeSet::Path);
  return out;
}

}  // namespace velqor::url
