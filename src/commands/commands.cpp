// The bodies of the commands: resolve_local, resolve_local_bulk and describe_channel through the
// resolution engine, resolve through the vendor-service client.
#include <string>

#include "api/api.hpp"
#include "local_resolver/local_resolver.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::commands {
namespace {

// An entry of a cancelled run fetches nothing: one that needs no page (a channel ID, a /channel/
// link, or text that is no input at all) still gets its answer, since that costs nothing; one
// that needs a page fails as the engine fails an abandoned fetch.
Result<local_resolver::Channel, local_resolver::ResolveError> look_up(
    const std::string& url, const std::atomic<bool>* cancel) {
  auto target = local_resolver::classify_input(url);
  if (!target) return Err(std::move(target).error());
  const bool cancelled = cancel != nullptr && cancel->load();
  if (cancelled && target->kind != local_resolver::TargetKind::DirectId) {
    return Err(local_resolver::ResolveError{local_resolver::ErrorKind::Cancelled, {}});
  }
  return local_resolver::resolve_target(*target, {.cancel = cancel});
}

}  // namespace

Result<ResolveResponse, CommandError> resolve_local(std::string_view url) {
  // The command adds no cleaning of its own: the page sends the field already trimmed, and the
  // engine's classification trims white space from any caller's text before reading it.
  auto outcome = local_resolver::resolve_channel(url);
  if (!outcome) return Err(to_command_error(outcome.error()));
  return to_response(std::move(outcome).value());
}

Result<std::monostate, CommandError> check_bulk_list(const std::vector<std::string>& urls,
                                                     std::size_t max_entries) {
  if (urls.empty()) return Err(CommandError{"BULK_EMPTY", "no URLs provided"});
  if (urls.size() > max_entries) {
    return Err(CommandError{"BULK_TOO_MANY", "max " + std::to_string(max_entries) +
                                                 " URLs per request, got " +
                                                 std::to_string(urls.size())});
  }
  return std::monostate{};
}

BulkResponse resolve_entries(const std::vector<std::string>& urls, const BulkProgress& progress,
                             const std::atomic<bool>* cancel) {
  BulkResponse response;
  response.results.reserve(urls.size());
  // One lookup at a time, in order; no failure kind stops the loop, only a cancel does, and then
  // the entries left still get their rows.
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const std::string& url = urls[i];
    auto outcome = look_up(url, cancel);
    if (outcome) {
      ++response.succeeded;
      response.results.push_back(BulkItem{url, std::move(outcome->id), std::nullopt,
                                          std::move(outcome->name), std::move(outcome->handle)});
    } else {
      ++response.failed;
      response.results.push_back(BulkItem{url, std::nullopt, outcome.error().display_text()});
    }
    if (progress) progress(i, response.results.back());
  }
  return response;
}

Result<BulkResponse, CommandError> resolve_local_bulk(const std::vector<std::string>& urls,
                                                      const BulkProgress& progress,
                                                      const std::atomic<bool>* cancel) {
  if (auto checked = check_bulk_list(urls); !checked) return Err(std::move(checked).error());
  return resolve_entries(urls, progress, cancel);
}

Result<ResolveResponse, CommandError> describe_channel(std::string_view channel_id) {
  if (!local_resolver::is_channel_id(channel_id)) {
    return Err(to_command_error(local_resolver::ResolveError{
        local_resolver::ErrorKind::BadInput, "not a channel ID: " + std::string(channel_id)}));
  }
  const std::string url =
      std::string(local_resolver::PAGE_ORIGIN) + "/channel/" + std::string(channel_id);
  auto channel = local_resolver::channel_from_page(url);
  if (!channel) return Err(to_command_error(channel.error()));
  if (channel->id != channel_id) return ResolveResponse{std::string(channel_id)};
  return to_response(std::move(channel).value());
}

Result<ResolveResponse, CommandError> resolve(std::string_view url) {
  auto outcome = api::resolve_remote(url);
  if (!outcome) return Err(to_command_error(outcome.error()));
  // The service answers with the ID alone.
  return ResolveResponse{std::move(outcome).value().channel_id};
}

}  // namespace velqor::commands
