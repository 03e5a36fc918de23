// Compact JSON text for everything the program sends: to the page, to the service, to a terminal.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace velqor {

// Compact, strings as UTF-8, except that C1 controls (U+0080 to U+009F) are written as \u0080 to
// \u009f: the same JSON value, and text that no terminal reads as a control sequence wherever it
// is shown. Invalid UTF-8 becomes U+FFFD instead of throwing, so writing a value that carries
// outside text never fails.
[[nodiscard]] inline std::string compact_json(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The dump is well-formed UTF-8, where 0xC2 only ever leads a two-byte sequence: C2 80 to C2 9F
  // are exactly the C1 controls, and outside strings the text is ASCII.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    if (static_cast<unsigned char>(text[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[next >> 4];
      out += hex[next & 0xF];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace velqor
