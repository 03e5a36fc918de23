// Runs velqor-cli: inputs are resolved through the same engine and service client as the desktop
// program, with no limit on their number: up to --jobs at once, written in input order. The page
// fetches of one run share connections, TLS sessions and DNS answers.
#include "runner.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

bool needs_network(const local_resolver::Classification& target) {
  return target && target->kind != local_resolver::TargetKind::DirectId;
}

// The local engine first; with --fallback, the service for what the page could not give, as the
// desktop program's single lookup does. The service's failure then replaces the local one.
commands::BulkItem resolve_one(const std::string& input,
                               const local_resolver::Classification& target, bool fallback,
                               const local_resolver::PageBatch& batch) {
  commands::BulkItem item{input, std::nullopt, std::nullopt};
  Result<std::string, local_resolver::ResolveError> local =
      target ? local_resolver::resolve_target(*target, {.batch = &batch}) : Err(target.error());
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
    const local_resolver::Classification target = local_resolver::classify_input(input);
    any_failed = any_failed || !target;
    write_line(out, explain_line(target, controls));
  }
  return any_failed ? 1 : 0;
}

// The --delay between network lookups. One at a time, it is a pause after one lookup ends before
// the next starts, so the site sees the requests at least that far apart; with several in flight
// it spaces their starts.
class StartGate {
 public:
  StartGate(double seconds, bool one_at_a_time)
      : m_delay(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))),
        m_one_at_a_time(one_at_a_time) {}

  void pass() {
    std::lock_guard lock(m_mutex);
    if (m_last && m_delay.count() > 0) std::this_thread::sleep_until(*m_last + m_delay);
    m_last = Clock::now();
  }
  void finished() {
    if (!m_one_at_a_time) return;
    std::lock_guard lock(m_mutex);
    m_last = Clock::now();
  }

 private:
  Clock::duration m_delay;
  bool m_one_at_a_time;
  std::mutex m_mutex;
  std::optional<Clock::time_point> m_last;  // the previous network lookup's start (or end)
};

// The lookups, handed out in input order to the workers; results kept until written.
struct Work {
  const std::vector<std::string>& inputs;
  std::vector<std::optional<commands::BulkItem>> results;
  std::size_t next = 0;
  std::size_t finished = 0;
  std::mutex mutex;
  std::condition_variable done;
};

void work(Work& w, const Options& options, StartGate& gate,
          const local_resolver::PageBatch& batch) {
  while (true) {
    std::size_t index = 0;
    {
      std::lock_guard lock(w.mutex);
      if (w.next == w.inputs.size()) return;
      index = w.next++;
    }
    const std::string& input = w.inputs[index];
    const local_resolver::Classification target = local_resolver::classify_input(input);
    const bool network = needs_network(target);
    if (network) gate.pass();
    commands::BulkItem item = resolve_one(input, target, options.fallback, batch);
    if (network) gate.finished();
    {
      std::lock_guard lock(w.mutex);
      w.results[index] = std::move(item);
      ++w.finished;
    }
    w.done.notify_one();
  }
}

int resolve_all(const Options& options, const std::vector<std::string>& inputs, std::FILE* out,
                std::FILE* err) {
  const std::size_t total = inputs.size();
  Progress progress(err, total, total > 1 && isatty(fileno(err)) == 1);
  commands::BulkResponse response;
  if (options.format == Format::Json) response.results.reserve(total);
  if (options.format == Format::Csv) write_line(out, std::string(CSV_HEADER));

  const local_resolver::PageBatch batch;
  StartGate gate(options.delay_seconds, options.jobs == 1);
  Work w{inputs, std::vector<std::optional<commands::BulkItem>>(total), 0, 0, {}, {}};
  std::vector<std::jthread> workers;
  const std::size_t worker_count = std::min(total, static_cast<std::size_t>(options.jobs));
  for (std::size_t i = 0; i < worker_count; ++i) {
    workers.emplace_back([&] { work(w, options, gate, batch); });
  }

  progress.show(0, 0);
  for (std::size_t written = 0; written < total;) {
    std::unique_lock lock(w.mutex);
    const std::size_t seen = w.finished;
    w.done.wait(lock, [&] { return w.results[written].has_value() || w.finished != seen; });
    std::vector<commands::BulkItem> ready;
    while (written < total && w.results[written]) {
      ready.push_back(std::move(*w.results[written]));
      w.results[written++].reset();
    }
    const std::size_t finished = w.finished;
    lock.unlock();

    progress.clear();
    for (commands::BulkItem& item : ready) {
      (item.channel_id ? response.succeeded : response.failed) += 1;
      switch (options.format) {
        case Format::Text:
          if (total == 1) {
            std::FILE* stream = item.channel_id ? out : err;
            write_line(stream, shown(item.channel_id ? *item.channel_id : *item.error,
                                     controls_for(stream)));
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
    }
    // Failures among lookups finished but not yet written count once they are written.
    progress.show(finished, response.failed);
  }
  workers.clear();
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
