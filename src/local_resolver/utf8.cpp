// Bytes to text by the WHATWG Encoding Standard's UTF-8 decoder: each maximal subpart of an
// ill-formed sequence becomes one U+FFFD (Unicode's "substitution of maximal subparts").
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"

namespace velqor::local_resolver {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

}  // namespace

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  size_t i = 0;
  while (i < size) {
    // Runs of ASCII and of well-formed sequences are copied as they are.
    const size_t start = i;
    while (i < size && data[i] < 0x80) ++i;
    if (i > start) out.append(bytes.substr(start, i - start));
    if (i == size) break;

    const unsigned char lead = data[i];
    size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // No overlong forms (E0 80..9F) and no surrogates (ED A0..BF).
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
      needed = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // No overlong forms (F0 80..8F) and nothing above U+10FFFF (F4 90..BF).
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
      needed = 3;
    } else {
      out.append(REPLACEMENT);  // a continuation byte or C0, C1, F5..FF standing alone
      ++i;
      continue;
    }
    // "If byte is not in the range UTF-8 lower boundary to UTF-8 upper boundary, ... prepend
    // byte to stream ... return error": the bytes seen so far are one maximal subpart.
    size_t seen = 0;
    size_t j = i + 1;
    while (seen < needed && j < size && data[j] >= lower && data[j] <= upper) {
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed) {
      out.append(bytes.substr(i, j - i));
    } else {
      out.append(REPLACEMENT);  // also at end of input: the stream ended inside a sequence
    }
    i = j;
  }
  return out;
}

}  // namespace velqor::local_resolver
