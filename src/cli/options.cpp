// Parses velqor-cli's arguments: options may come before, between or after the inputs; "--" ends
// the options so that an input may begin with '-'.
#include "options.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace velqor::cli {
namespace {

std::optional<Format> parse_format(std::string_view value) {
  if (value == "text") return Format::Text;
  if (value == "csv") return Format::Csv;
  if (value == "json") return Format::Json;
  return std::nullopt;
}

std::optional<double> parse_seconds(const std::string& value) {
  if (value.empty()) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // A day is far more than any sensible pause, and keeps the sleep arithmetic in range.
  if (end != value.c_str() + value.size() || !std::isfinite(seconds) || seconds < 0 ||
      seconds > 86400) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<int> parse_jobs(const std::string& value) {
  if (value.size() != 1 || value[0] < '1' || value[0] > '0' + MAX_JOBS) return std::nullopt;
  return value[0] - '0';
}

}  // namespace

const char* usage_text() {
  return "usage: velqor-cli [options] INPUT...\n"
         "       velqor-cli [options] -        (inputs from standard input, one per line)\n"
         "\n"
         "Resolves YouTube URLs, @handles and channel IDs to 24-character channel IDs.\n"
         "\n"
         "options:\n"
         "  --format text|csv|json  output format (default text)\n"
         "  --explain               classify only, without network access\n"
         "  --fallback              ask the Velqor service when the page gives no ID or\n"
         "                          cannot be fetched\n"
         "  --delay SECONDS         pause between two network lookups (default 0); with\n"
         "                          --jobs, between their starts\n"
         "  --jobs N                lookups in flight at once, 1 to 8 (default 1); output stays\n"
         "                          in input order\n"
         "  --help                  show this help\n"
         "  --version               show the version\n"
         "\n"
         "exit status:\n"
         "  0 when every input resolved, 1 when one failed, 2 on a usage error\n";
}

Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  bool format_given = false;
  bool stdin_given = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
      if (arg == "-" && !options_ended) {
        if (stdin_given) return Err(std::string("standard input ('-') may be given only once"));
        stdin_given = true;
      }
      options.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inline_value;
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    auto take_value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < args.size()) return args[++i];
      return std::nullopt;
    };
    auto no_value = [&]() { return !inline_value.has_value(); };

    if (name == "--help" || name == "-h") {
      if (!no_value()) return Err(name + " takes no value");
      options.action = Action::Help;
      return options;
    }
    if (name == "--version") {
      if (!no_value()) return Err(name + " takes no value");
      options.action = Action::Version;
      return options;
    }
    if (name == "--explain" || name == "--fallback") {
      if (!no_value()) return Err(name + " takes no value");
      if (name == "--explain") {
        options.action = Action::Explain;
      } else {
        options.fallback = true;
      }
      continue;
    }
    if (name == "--format") {
      const auto value = take_value();
      if (!value) return Err(std::string("--format needs a value: text, csv or json"));
      const auto format = parse_format(*value);
      if (!format) return Err("unknown format '" + *value + "': use text, csv or json");
      options.format = *format;
      format_given = true;
      continue;
    }
    if (name == "--delay") {
      const auto value = take_value();
      if (!value) return Err(std::string("--delay needs a number of seconds"));
      const auto seconds = parse_seconds(*value);
      if (!seconds)
        return Err("--delay takes a number of seconds from 0 to 86400, not '" + *value + "'");
      options.delay_seconds = *seconds;
      continue;
    }
    if (name == "--jobs") {
      const auto value = take_value();
      if (!value) return Err(std::string("--jobs needs a number from 1 to 8"));
      const auto jobs = parse_jobs(*value);
      if (!jobs) return Err("--jobs takes a number from 1 to 8, not '" + *value + "'");
      options.jobs = *jobs;
      continue;
    }
    return Err("unknown option " + name);
  }
  if (options.action == Action::Explain && format_given) {
    return Err(std::string("--explain has its own output and takes no --format"));
  }
  if (options.inputs.empty()) return Err(std::string("no input given"));
  return options;
}

}  // namespace velqor::cli
