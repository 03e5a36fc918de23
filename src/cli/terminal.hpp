// Whether velqor-cli writes to a terminal, and so how it writes control characters there.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "output.hpp"

namespace velqor::cli {

[[nodiscard]] inline bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

// Text written to a terminal shows control characters as escapes; to a pipe or file, as they are.
[[nodiscard]] inline Controls controls_for(std::FILE* stream) {
  return is_terminal(stream) ? Controls::Escaped : Controls::Raw;
}

}  // namespace velqor::cli
