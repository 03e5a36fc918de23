// Runs velqor-cli: inputs are resolved strictly one after another, in order, through the same
// engine and service client as the desktop program, with no limit on their number.
#include "runner.hpp"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "local_resolver/local_resolver.hpp"
#include "options.hpp"
#include "output.hpp"
#include "velqor/commands/commands.hpp"
#include "velqor/common/version.hpp"

namespace velqor::cli {
namespace {

using Clock = std::chrono::steady_clock;

void write_line(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// One line on a terminal's standard error: done / total, failures so far, elapsed time.
class Progress {
 public:
  Progress(std::FILE* err, std::size_t total, bool enabled)
      : m_err(err), m_total(total), m_enabled(enabled), m_start(Clock::now()) {}

  void show(std::size_t done, std::size_t failed) {
    if (!m_enabled) return;
    constexpr std::size_t width = 24;
    const std::size_t filled = m_total == 0 ? width : done * width / m_total;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - m_start).count();
    std::string bar(filled, '#');
    bar.append(width - filled, '.');
    std::fprintf(m_err, "\r\033[K[%s] %zu/%zu  %zu failed  %lld:%02lld", bar.c_str(), done, m_total,
                 failed, static_cast<long long>(seconds / 60),
                 static_cast<long long>(seconds % 60));
    std::fflush(m_err);
    m_shown = true;
  }

  void clear() {
    if (!m_shown) return;
    std::fputs("\r\033[K", m_err);
    std::fflush(m_err);
    m_shown = false;
  }

 private:
  std::FILE* m_err;
  std::size_t m_total;
  bool m_enabled;
  bool m_shown = false;
  Clock::time_point m_start;
};

std::vector<std::string> expand_inputs(const std::vector<std::string>& given, std::istream& in) {
  std::vector<std::string> inputs;
  for (const std::string& input : given) {
    if (input != "-") {
      inputs.push_back(input);
      continue;
    }
    std::string line;
    while (std::getline(in, line)) {
      const std::string_view trimmed = trim_line(line);
      if (!trimmed.empty()) inputs.emplace_back(trimmed);
    }
  }
  return inputs;
}

bool needs_network(const std::string& input) {
  const auto target = local_resolver::classify_input(input);
  return target && target->kind != local_resolver::TargetKind::DirectId;
}

// The local engine first; with --fallback, the service for what the page could not give, as the
// desktop program's single lookup does. The service's failure then replaces the local one.
commands::BulkItem resolve_one(const std::string& input, bool fallback) {
  commands::BulkItem item{input, std::nullopt, std::nullopt};
  auto local = local_resolver::resolve_channel_id(input);
  if (local) {
    item.channel_id = std::move(local).value();
    return item;
  }
  commands::CommandError failure = commands::to_command_error(local.error());
  if (fallback && commands::asks_service_after(failure)) {
    auto remote = commands::resolve(input);
    if (remote) {
      item.channel_id = std::move(remote->channel_id);
    } else {
      item.error = std::move(remote.error().message);
    }
    return item;
  }
  item.error = std::move(failure.message);
  return item;
}

// Text written to a terminal shows control characters as escapes; to a pipe or file, as they are.
Controls controls_for(std::FILE* stream) {
  return isatty(fileno(stream)) == 1 ? Controls::Escaped : Controls::Raw;
}

int explain(const std::vector<std::string>& inputs, std::FILE* out) {
  bool any_failed = false;
  const Controls controls = controls_for(out);
  for (const std::string& input : inputs) {
    any_failed = any_failed || !local_resolver::classify_input(input);
    write_line(out, explain_line(input, controls));
  }
  return any_failed ? 1 : 0;
}

int resolve_all(const Options& options, const std::vector<std::string>& inputs, std::FILE* out,
                std::FILE* err) {
  const std::size_t total = inputs.size();
  Progress progress(err, total, total > 1 && isatty(fileno(err)) == 1);
  commands::BulkResponse response;
  if (options.format == Format::Json) response.results.reserve(total);
  if (options.format == Format::Csv) write_line(out, std::string(CSV_HEADER));

  const auto delay = std::chrono::duration<double>(options.delay_seconds);
  bool fetched_before = false;
  progress.show(0, 0);
  for (const std::string& input : inputs) {
    const bool network = needs_network(input);
    if (network && fetched_before && options.delay_seconds > 0) std::this_thread::sleep_for(delay);
    fetched_before = fetched_before || network;

    commands::BulkItem item = resolve_one(input, options.fallback);
    (item.channel_id ? response.succeeded : response.failed) += 1;

    progress.clear();
    switch (options.format) {
      case Format::Text:
        if (total == 1) {
          std::FILE* stream = item.channel_id ? out : err;
          write_line(stream,
                     shown(item.channel_id ? *item.channel_id : *item.error, controls_for(stream)));
        } else {
          write_line(out, text_row(item, controls_for(out)));
        }
        break;
      case Format::Csv:
        write_line(out, csv_row(item));
        break;
      case Format::Json:
        response.results.push_back(std::move(item));
        break;
    }
    progress.show(response.succeeded + response.failed, response.failed);
  }
  progress.clear();
  if (options.format == Format::Json) write_line(out, commands::to_json_text(response));
  return response.failed > 0 ? 1 : 0;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::istream& in, std::FILE* out,
            std::FILE* err) {
  const auto options = parse_options(args);
  if (!options) {
    std::fprintf(err, "velqor-cli: %s\n\n%s", options.error().c_str(), usage_text());
    return 2;
  }
  switch (options->action) {
    case Action::Help:
      std::fputs(usage_text(), out);
      return 0;
    case Action::Version:
      std::fputs("velqor-cli " VELQOR_VERSION_STRING "\n", out);
      return 0;
    case Action::Explain:
      return explain(expand_inputs(options->inputs, in), out);
    case Action::Resolve:
      break;
  }
  return resolve_all(*options, expand_inputs(options->inputs, in), out, err);
}

}  // namespace velqor::cli
