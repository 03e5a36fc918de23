// Command-line options of velqor-cli: parsed into a plain value, or a usage error.
#pragma once

#include <string>
#include <vector>

#include "velqor/common/result.hpp"

namespace velqor::cli {

enum class Format { Text, Csv, Json };

inline constexpr int MAX_JOBS = 8;

enum class Action { Resolve, Explain, Help, Version };

struct Options {
  Action action = Action::Resolve;
  Format format = Format::Text;
  bool fallback = false;
  bool names = false;  // the text format writes the channel's name and handle beside the ID
  double delay_seconds = 0;
  int jobs = 1;  // lookups in flight at once, 1 to MAX_JOBS
  // The inputs in order; "-" stands for the lines of standard input at that place.
  std::vector<std::string> inputs;
};

// The usage error when no input is given, or every input given is blank.
inline constexpr const char* NO_INPUT = "no input";

// A usage error's one-line text, shown above the short usage.
[[nodiscard]] Result<Options, std::string> parse_options(const std::vector<std::string>& args);

[[nodiscard]] const char* usage_text();

}  // namespace velqor::cli
