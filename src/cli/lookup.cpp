// velqor-cli's lookup of one input. With --fallback it ends as the desktop program's single lookup
// does, by the command layer's one fallback rule.
#include "lookup.hpp"

#include <utility>

#include "velqor/commands/commands.hpp"

namespace velqor::cli {
namespace {

bool needs_network(const local_resolver::Classification& target) {
  return target && target->kind != local_resolver::TargetKind::DirectId;
}

using Outcome = Result<commands::ResolveResponse, commands::CommandError>;

// The local engine first, on the input's one classification; with `fallback`, the service where
// the fallback rule asks it.
Outcome local_then_service(const std::string& input, const local_resolver::Classification& target,
                           bool fallback, const local_resolver::PageBatch& batch) {
  Result<local_resolver::Channel, local_resolver::ResolveError> local =
      target ? local_resolver::resolve_target(*target, {.batch = &batch}) : Err(target.error());
  if (local) return commands::to_response(std::move(local).value());
  commands::CommandError failure = commands::to_command_error(local.error());
  if (!fallback) return Err(std::move(failure));
  return commands::fall_back_to_service(std::move(failure),
                                        [&] { return commands::resolve(input); });
}

commands::BulkItem item_of(const std::string& input, Outcome outcome) {
  commands::BulkItem item{input, std::nullopt, std::nullopt};
  if (!outcome) {
    item.error = std::move(outcome.error().message);
    return item;
  }
  item.channel_id = std::move(outcome->channel_id);
  item.channel_name = std::move(outcome->channel_name);
  item.channel_handle = std::move(outcome->channel_handle);
  return item;
}

}  // namespace

Lookups::Lookups(const Options& options)
    : m_fallback(options.fallback), m_gate(options.delay_seconds, options.jobs == 1) {}

commands::BulkItem Lookups::resolve(const std::string& input) {
  const local_resolver::Classification target = local_resolver::classify_input(input);
  const bool network = needs_network(target);
  if (network) m_gate.pass();
  Outcome outcome = local_then_service(input, target, m_fallback, m_batch);
  if (network) m_gate.finished();
  return item_of(input, std::move(outcome));
}

}  // namespace velqor::cli
