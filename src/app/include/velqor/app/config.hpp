// The program's shell configuration: every value fixed when the program is built.
#pragma once

#include <string_view>

#include "shell/config.hpp"

namespace velqor::app {

inline constexpr std::string_view PRODUCT_NAME = "Velqor";
inline constexpr std::string_view IDENTIFIER = "app.velqor.desktop";
inline constexpr std::string_view MAIN_WINDOW = "main";
// The vendor's web service, the one other origin the page may connect to.
inline constexpr std::string_view SERVICE_ORIGIN = "https://api.velqor.app";
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' "
    "https://api.velqor.app";
inline constexpr std::string_view UPDATE_ENDPOINT =
    "https://api.velqor.app/updates/{{target}}-{{arch}}.json";
// The public half of the update-signing key (minisign, key id B818B970FFB46932).
inline constexpr std::string_view UPDATE_PUBLIC_KEY =
    "RWQyabT/cLkYuJsuK4JHIc/6RWfKsAAnLFE5+JzklpMHFL7FZTrHk0WP";

// Builds the configuration from the compiled-in values; reads nothing from disk.
[[nodiscard]] shell::Config make_config();

}  // namespace velqor::app
