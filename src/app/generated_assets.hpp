// What the build step writes from ui/: the compressed page files (index.html and the files it
// names), the window icon and the hash of the shell's injected script.
#pragma once

#include <span>
#include <string_view>

#include "shell/config.hpp"

namespace velqor::app::generated {

using shell::Asset;

extern const std::span<const Asset> ASSETS;
extern const std::span<const unsigned char> ICON_RGBA;  // RGBA, ICON_WIDTH x ICON_HEIGHT
extern const int ICON_WIDTH;
extern const int ICON_HEIGHT;
extern const std::string_view WRAPPER_SCRIPT_HASH;  // 'sha256-...'

}  // namespace velqor::app::generated
