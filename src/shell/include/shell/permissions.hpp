// What a window's page may call in the shell.
#pragma once

#include <span>
#include <string_view>

#include "shell/config.hpp"

namespace velqor::shell {

// True when an entry for `window` grants `operation` ("group|name") exactly or by "group|*".
[[nodiscard]] bool is_allowed(std::span<const PermissionEntry> permissions, std::string_view window,
                              std::string_view operation);

}  // namespace velqor::shell
