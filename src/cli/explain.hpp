// velqor-cli --explain: how each input is classified, without network access.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velqor::cli {

// One explain line per input; 1 when an input is refused, else 0.
[[nodiscard]] int explain(const std::vector<std::string>& inputs, std::FILE* out);

}  // namespace velqor::cli
