// The program's shell configuration: every value fixed when the program is built.
#pragma once

#include <string_view>

#include "shell/config.hpp"
#include "velqor/common/version.hpp"

namespace velqor::app {

// The identity (velqor::PRODUCT_NAME, velqor::APP_ID) and the service's origin are the build's,
// from velqor/common/version.hpp.
inline constexpr std::string_view MAIN_WINDOW = "main";
// The vendor's web service, the one other origin the page may connect to. The shell configuration
// lists it; nothing reads this name yet: the policy and the update feed below are written from
// the same origin.
inline constexpr std::string_view SERVICE_ORIGIN = velqor::SERVICE_ORIGIN;
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src "
    "'self' " VELQOR_SERVICE_ORIGIN_STRING;
inline constexpr std::string_view UPDATE_ENDPOINT =
    VELQOR_SERVICE_ORIGIN_STRING "/updates/{{target}}-{{arch}}.json";
// The public half of the update-signing key (minisign, key id B818B970FFB46932).
inline constexpr std::string_view UPDATE_PUBLIC_KEY =
    "RWQyabT/cLkYuJsuK4JHIc/6RWfKsAAnLFE5+JzklpMHFL7FZTrHk0WP";

// Builds the configuration from the compiled-in values; reads nothing from disk.
[[nodiscard]] shell::Config make_config();

}  // namespace velqor::app
