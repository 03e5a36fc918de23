// Runs velqor-cli: inputs are resolved through the same engine and service client as the desktop
// program, with no limit on their number: up to --jobs at once, written in input order.
#include "runner.hpp"

#include "explain.hpp"
#include "inputs.hpp"
#include "lookup.hpp"
#include "options.hpp"
#include "progress.hpp"
#include "terminal.hpp"
#include "velqor/common/version.hpp"
#include "worker_pool.hpp"
#include "writer.hpp"

namespace velqor::cli {
namespace {

int usage_error(const std::string& text, std::FILE* err) {
  std::fprintf(err, "velqor-cli: %s\n\n%s", text.c_str(), usage_text());
  return 2;
}

int resolve_all(const Options& options, const std::vector<std::string>& inputs, std::FILE* out,
                std::FILE* err) {
  const std::size_t total = inputs.size();
  ResultWriter writer(options, total, out, err);
  Progress progress(err, total, total > 1 && is_terminal(err));
  Lookups lookups(options);
  WorkerPool pool(total, static_cast<std::size_t>(options.jobs),
                  [&](std::size_t index) { return lookups.resolve(inputs[index]); });
  progress.show(0, 0);
  while (auto ready = pool.next_in_order()) {
    progress.clear();
    for (commands::BulkItem& item : ready->items) writer.write(std::move(item));
    // Failures among lookups finished but not yet written count once they are written.
    progress.show(ready->finished, writer.failed());
  }
  progress.clear();
  return writer.finish();
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::istream& in, std::FILE* out,
            std::FILE* err) {
  const auto options = parse_options(args);
  if (!options) return usage_error(options.error(), err);
  switch (options->action) {
    case Action::Help:
      std::fputs(usage_text(), out);
      return 0;
    case Action::Version:
      std::fputs("velqor-cli " VELQOR_VERSION_STRING "\n", out);
      return 0;
    case Action::Explain:
    case Action::Resolve:
      break;
  }
  const std::vector<std::string> inputs = expand_inputs(options->inputs, in);
  if (inputs.empty()) return usage_error(NO_INPUT, err);
  if (options->action == Action::Explain) return explain(inputs, out);
  return resolve_all(*options, inputs, out, err);
}

}  // namespace velqor::cli
