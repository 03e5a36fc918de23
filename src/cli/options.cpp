// Parses velqor-cli's arguments: options may come before, between or after the inputs; "--" ends
// the options so that an input may begin with '-'.
#include "options.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace velqor::cli {
namespace {

// Only the three exact lower-case names are accepted, so "JSON" or "Text" is refused.
std::optional<Format> parse_format(std::string_view value) {
  if (value == "text") return Format::Text;
  if (value == "csv") return Format::Csv;
  if (value == "json") return Format::Json;
  return std::nullopt;
}

// The number must fill the whole value. "1.5" gives 1.5, but "1.5s" stops strtod at 's' and is
// refused. An empty value, "nan", "inf", a negative number and anything above a day are refused
// too.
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

// The value must be exactly one digit from '1' to '0' + MAX_JOBS. "8" gives 8, while "9", "0" and
// "08" are refused. The single-character test holds only while MAX_JOBS stays at 9 or less.
std::optional<int> parse_jobs(const std::string& value) {
  if (value.size() != 1 || value[0] < '1' || value[0] > '0' + MAX_JOBS) return std::nullopt;
  return value[0] - '0';
}

}  // namespace

// The job range is written here as a literal "1 to 8", as it is in the --jobs messages below,
// rather than taken from MAX_JOBS.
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
         "  --names                 text format: the channel ID, name and handle separated\n"
         "                          by tabs (empty when unknown)\n"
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

namespace {

// The arguments left to read, and what has been read so far.
class Parser {
 public:
  // The parser keeps only a reference to `args`, so it must not outlive them. parse_options uses
  // it for one run() call.
  explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

  // The arguments are walked once, with m_i as a cursor that value() may also advance. Parsing
  // stops at the first error, so later arguments are not checked.
  Result<Options, std::string> run() {
    for (; m_i < m_args.size(); ++m_i) {
      const std::string& arg = m_args[m_i];
      // An argument is an input when it comes after "--", is a lone "-", is empty, or does not
      // start with '-'. So "-- -x" keeps "-x" as an input.
      if (m_options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
        if (auto error = take_input(arg)) return Err(std::move(*error));
        continue;
      }
      if (arg == "--") {
        m_options_ended = true;
        continue;
      }
      if (auto error = take_option(arg)) return Err(std::move(*error));
      // Help and version stop the scan, so later arguments are never parsed: "--help --bogus"
      // still yields Help.
      if (m_options.action == Action::Help || m_options.action == Action::Version) break;
    }
    // Combinations are checked only once every option is known, because --names may come before
    // --format.
    if (auto error = check_combination()) return Err(std::move(*error));
    return m_options;
  }

 private:
  using Error = std::optional<std::string>;

  Error take_input(const std::string& arg) {
    // Only a "-" seen before "--" counts toward the once-only rule, so "a - b -" is refused.
    if (arg == "-" && !m_options_ended) {
      if (m_stdin_given) return "standard input ('-') may be given only once";
      m_stdin_given = true;
    }
    m_options.inputs.push_back(arg);
    return std::nullopt;
  }

  // The option's value: after '=' in "--name=value", else the next argument.
  std::optional<std::string> value() {
    // An inline value wins even when empty. "--format=" hands "" to parse_format and is refused
    // instead of taking the next argument.
    if (m_inline_value) return m_inline_value;
    // Advancing m_i consumes the next argument, so run() does not read it again. It is taken even
    // when it begins with '-': "--format --names" refuses "--names" as a format.
    if (m_i + 1 < m_args.size()) return m_args[++m_i];
    return std::nullopt;
  }

  Error take_option(const std::string& arg) {
    std::string name = arg;
    // The inline value is cleared for each option, so one from an earlier argument cannot carry
    // over.
    m_inline_value.reset();
    // Only arguments starting with "--" split at '='. "--delay=2" gives name "--delay" and value
    // "2", while "-h=x" stays whole and is an unknown option.
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      name = arg.substr(0, eq);
      m_inline_value = arg.substr(eq + 1);
    }
    if (name == "--help" || name == "-h") return flag(name, m_options.action, Action::Help);
    if (name == "--version") return flag(name, m_options.action, Action::Version);
    if (name == "--explain") return flag(name, m_options.action, Action::Explain);
    if (name == "--fallback") return flag(name, m_options.fallback, true);
    if (name == "--names") return flag(name, m_options.names, true);
    if (name == "--format") {
      // This is recorded before the value is checked, so --explain refuses even "--format text",
      // which matches the default.
      m_format_given = true;
      return take_value(
          "--format needs a value: text, csv or json", parse_format,
          [](const std::string& v) { return "unknown format '" + v + "': use text, csv or json"; },
          m_options.format);
    }
    if (name == "--delay") {
      return take_value(
          "--delay needs a number of seconds", parse_seconds,
          [](const std::string& v) {
            return "--delay takes a number of seconds from 0 to 86400, not '" + v + "'";
          },
          m_options.delay_seconds);
    }
    if (name == "--jobs") {
      return take_value(
          "--jobs needs a number from 1 to 8", parse_jobs,
          [](const std::string& v) { return "--jobs takes a number from 1 to 8, not '" + v + "'"; },
          m_options.jobs);
    }
    return "unknown option " + name;
  }

  template <class T>
  Error flag(const std::string& name, T& field, T value) {
    // A flag refuses an inline value: "--fallback=yes" is an error. Repeating a flag just sets the
    // field again.
    if (m_inline_value) return name + " takes no value";
    field = value;
    return std::nullopt;
  }

  // An option's value: `missing` when there is none, refused(value) when `parse` refuses it.
  template <class T, class Parse, class Refused>
  Error take_value(const char* missing, Parse parse, Refused refused, T& field) {
    // `field` changes only after the value parses, so a refused value never overwrites what was
    // set earlier.
    const auto given = value();
    if (!given) return missing;
    const auto parsed = parse(*given);
    if (!parsed) return refused(*given);
    field = *parsed;
    return std::nullopt;
  }

  Error check_combination() const {
    const Action action = m_options.action;
    // Help and version skip every combination rule: "--names --format csv --help" still yields
    // Help.
    if (action == Action::Help || action == Action::Version) return std::nullopt;
    if (action == Action::Explain && (m_format_given || m_options.names)) {
      return "--explain has its own output and takes no --format or --names";
    }
    if (m_options.names && m_options.format != Format::Text) {
      return "--names is for the text format: csv and json always carry the names";
    }
    // A "-" counts as an input here. Whether standard input then gives any lines is known only
    // once the inputs are expanded.
    if (m_options.inputs.empty()) return std::string(NO_INPUT);
    return std::nullopt;
  }

  const std::vector<std::string>& m_args;
  // This is the index of the argument being read, shared by run() and value().
  std::size_t m_i = 0;
  Options m_options;
  std::optional<std::string> m_inline_value;
  bool m_format_given = false;
  bool m_stdin_given = false;
  // Set by "--"; from then on every argument is an input.
  bool m_options_ended = false;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over between calls.
Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
  return Parser(args).run();
}

}  // namespace velqor::cli
