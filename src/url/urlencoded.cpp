// The application/x-www-form-urlencoded parser
// (https://url.spec.whatwg.org/#concept-urlencoded-parser).
#include <algorithm>

#include "url/url.hpp"
#include "url_internal.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::url {

namespace {

// '+' means a space; then percent-decode and UTF-8 decode without BOM (invalid bytes: U+FFFD).
std::string decode_form_component(std::string_view bytes) {
  // Plain ASCII with nothing to replace or decode is its own result.
  bool plain = true;
  for (const char ch : bytes) {
    plain = plain && ch != '+' && ch != '%' && static_cast<unsigned char>(ch) < 0x80;
  }
  if (plain) return std::string(bytes);
  std::string plus_replaced(bytes);
  std::replace(plus_replaced.begin(), plus_replaced.end(), '+', ' ');
  return utf8::decode_lossy(percent_decode(plus_replaced));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  // At most one pair per '&'-separated sequence: one allocation for all of them.
  if (!input.empty()) {
    output.reserve(static_cast<std::size_t>(std::count(input.begin(), input.end(), '&')) + 1);
  }
  // 1. Let sequences be the result of splitting input on 0x26 (&).
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    // 3.1. If bytes is the empty byte sequence, then continue.
    if (bytes.empty()) continue;
    // 3.2-3.3. Split at the first '=' into name and value (value empty when there is none).
    const std::size_t equals = bytes.find('=');
    const std::string_view name = bytes.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : bytes.substr(equals + 1);
    output.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return output;
}

}  // namespace velqor::url
