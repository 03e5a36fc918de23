// velqor-cli's whole run: options, inputs, up to --jobs lookups in flight at once, output in input
// order as each result is known.
#pragma once

#include <cstdio>
#include <istream>
#include <string>
#include <vector>

namespace velqor::cli {

// Returns the exit status: 0 when every input resolved, 1 when one failed, 2 on a usage error.
int run_cli(const std::vector<std::string>& args, std::istream& in, std::FILE* out, std::FILE* err);

}  // namespace velqor::cli
