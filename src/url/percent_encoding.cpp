// Percent-encoding and percent-decoding (https://url.spec.whatwg.org/#percent-encoded-bytes) and
// the UTF-8 decoding the URL parser runs on its input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "url_internal.hpp"

namespace velqor::url::detail {

namespace {

// One step of https://encoding.spec.whatwg.org/#utf-8-decoder; calls emit for each code point.
template <class Emit>
void decode_utf8(std::string_view bytes, Emit&& emit) {
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned lower_boundary = 0x80;
  unsigned upper_boundary = 0xBF;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        emit(static_cast<char32_t>(byte));
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        emit(kReplacementCharacter);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The byte is not consumed: it starts the next sequence.
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      emit(kReplacementCharacter);
      continue;
    }
    ++i;
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      emit(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) emit(kReplacementCharacter);
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

void append_percent_encoded_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexUpper[byte >> 4]);
  out.push_back(kHexUpper[byte & 0xF]);
}

unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  return static_cast<unsigned>(c - 'A' + 10);
}

}  // namespace

std::u32string utf8_to_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  decode_utf8(bytes, [&out](char32_t c) { out.push_back(c); });
  return out;
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_utf8(bytes, [&out](char32_t c) { append_utf8(out, c); });
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {

constexpr std::size_t kEncodeSetCount = static_cast<std::size_t>(EncodeSet::FormUrlencoded) + 1;

// One byte-indexed table per set: every byte of a non-ASCII code point's UTF-8 form is >= 0x80
// and therefore encoded, so byte lookups give the same result as code point lookups.
using ByteTable = ByteSet;
constexpr std::array<ByteTable, kEncodeSetCount> kEncodeTables = [] {
  std::array<ByteTable, kEncodeSetCount> tables{};
  for (std::size_t set = 0; set < kEncodeSetCount; ++set) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      tables[set][byte] = in_encode_set(static_cast<char32_t>(byte), static_cast<EncodeSet>(set));
    }
  }
  return tables;
}();

const ByteTable& table_for(EncodeSet set) { return kEncodeTables[static_cast<std::size_t>(set)]; }

}  // namespace

void utf8_percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (const char byte : bytes) append_percent_encoded_byte(out, static_cast<unsigned char>(byte));
}

void percent_encode_bytes(std::string& out, std::string_view utf8, EncodeSet set,
                          bool space_as_plus) {
  const ByteTable& table = table_for(set);
  out.reserve(out.size() + utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Bytes that stay as they are go in as one run.
    std::size_t run_end = i;
    while (run_end < utf8.size() && !table[static_cast<unsigned char>(utf8[run_end])] &&
           !(space_as_plus && utf8[run_end] == ' ')) {
      ++run_end;
    }
    out.append(utf8.data() + i, run_end - i);
    if (run_end == utf8.size()) break;
    const auto byte = static_cast<unsigned char>(utf8[run_end]);
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else {
      append_percent_encoded_byte(out, byte);
    }
    i = run_end + 1;
  }
}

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
  out.append(utf8.data() + plain_start, i - plain_start);
  return i;
}

bool is_ascii(std::string_view bytes) {
  // Eight bytes at a time: a word is ASCII when none of its bytes has the top bit set.
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & kTopBits) == 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // The same lead bytes and second-byte bounds as the decoder above.
    std::size_t needed = 0;
    unsigned lower_boundary = 0x80;
    unsigned upper_boundary = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed = 2;
      if (byte == 0xE0) lower_boundary = 0xA0;
      if (byte == 0xED) upper_boundary = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed = 3;
      if (byte == 0xF0) lower_boundary = 0x90;
      if (byte == 0xF4) upper_boundary = 0x8F;
    } else {
      return false;
    }
    if (size - i - 1 < needed) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < lower_boundary || second > upper_boundary) return false;
    for (std::size_t k = 2; k <= needed; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += needed + 1;
  }
  return true;
}

std::string percent_decode(std::string_view bytes) {
  if (bytes.find('%') == std::string_view::npos) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(bytes[i + 1]) &&
        is_ascii_hex_digit(bytes[i + 2])) {
      out.push_back(static_cast<char>((hex_value(bytes[i + 1]) << 4) | hex_value(bytes[i + 2])));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

}  // namespace velqor::url::detail
