// Compact JSON text for everything the program sends: to the page, to the service, to a terminal.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velqor {

// Compact, strings as UTF-8; invalid UTF-8 becomes U+FFFD instead of throwing, so writing a value
// that carries outside text never fails.
[[nodiscard]] inline std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velqor
