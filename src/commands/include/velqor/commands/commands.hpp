// The command layer: the commands the page calls, their result and error shapes, and the one
// invoke handler that runs each call as a detached task and answers it through its Responder.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velqor/commands/command_types.hpp"
#include "velqor/common/responder.hpp"
#include "velqor/common/result.hpp"
#include "velqor/common/task_pool.hpp"

namespace velqor::local_resolver {
struct Channel;
struct ResolveError;
}  // namespace velqor::local_resolver
namespace velqor::api {
struct ServiceError;
}

namespace velqor::commands {

// The most entries one resolve_local_bulk call accepts.
inline constexpr std::size_t MAX_BULK_URLS = 50;

// The code table: the one place where error kinds become the codes the page acts on.
[[nodiscard]] CommandError to_command_error(const local_resolver::ResolveError& error);
[[nodiscard]] CommandError to_command_error(const api::ServiceError& error);
// The engine's channel as the commands answer it: ID, name and handle.
[[nodiscard]] ResolveResponse to_response(local_resolver::Channel channel);

// The vendor service's answer for the same input, asked at most once.
using ServiceLookup = std::function<Result<ResolveResponse, CommandError>()>;

// The fallback rule of a single lookup, whole: what a lookup whose local attempt failed with
// `local` ends with. The service is asked only when the page could not be fetched or named no
// channel ("RESOLVER_NETWORK", "RESOLVER_PARSE"); never after "RESOLVER_NOT_FOUND", since the
// service can only ask the same site, nor after a refused input. When the service fails too, its
// failure stands, except that an unreachable service ("NETWORK") after a page that named no
// channel says nothing about the input, so the local failure stands then. The page script keeps
// its own copy of this rule; tests/data/fallback_rule.json holds the cases both must meet.
[[nodiscard]] Result<ResolveResponse, CommandError> fall_back_to_service(
    CommandError local, const ServiceLookup& ask_service);

// Compact JSON, fields in wire order. Strings are written as UTF-8; invalid UTF-8 in a string is
// replaced by U+FFFD, so writing never fails.
[[nodiscard]] std::string to_json_value(const CommandError& error);  // {"code":..,"message":..}
[[nodiscard]] std::string to_json_text(const ResolveResponse& response);
[[nodiscard]] std::string to_json_text(const BulkResponse& response);
// {"url":..,"channel_id":..,"error":..,"channel_name":..,"channel_handle":..}
[[nodiscard]] std::string to_json_text(const BulkItem& item);

// resolve_local: the engine's resolve_channel_id on `url`, passed on unchanged.
[[nodiscard]] Result<ResolveResponse, CommandError> resolve_local(std::string_view url);

// The list checks of resolve_local_bulk: "BULK_EMPTY", then "BULK_TOO_MANY" above max_entries.
[[nodiscard]] Result<std::monostate, CommandError> check_bulk_list(
    const std::vector<std::string>& urls, std::size_t max_entries = MAX_BULK_URLS);

// Told of each entry as soon as it has its item: the entry's index and the very item the answer
// will carry. Called on the thread of the bulk call, once per entry, in entry order.
using BulkProgress = std::function<void(std::size_t index, const BulkItem& item)>;

// The bulk core with no size limit: every entry, unchanged, strictly one after another in order.
// A failing entry is a row, never a failure of the whole. Once `cancel` is set, a fetch in flight
// is abandoned and no further fetch starts: each entry left that needs a page gets the error
// "cancelled" and counts as failed, while one that needs none (a channel ID, a /channel/ link,
// or a bad input) still gets its own answer; the answer has one item per entry.
[[nodiscard]] BulkResponse resolve_entries(const std::vector<std::string>& urls,
                                           const BulkProgress& progress = {},
                                           const std::atomic<bool>* cancel = nullptr);

// resolve_local_bulk: check_bulk_list with the limit of 50, then resolve_entries.
[[nodiscard]] Result<BulkResponse, CommandError> resolve_local_bulk(
    const std::vector<std::string>& urls, const BulkProgress& progress = {},
    const std::atomic<bool>* cancel = nullptr);

// Cancels every resolve_local_bulk call dispatched with this `run` id and not yet answered,
// whether its task has started or not (one not started fetches nothing). Ids of runs that have
// ended, or never existed, are ignored: a cancel may cross the run's own answer.
void cancel_bulk(std::string_view run);

// Cancels, as cancel_bulk does, every resolve_local_bulk call that this page load made: its page
// has gone, and nobody is left to see the rows. NO_PAGE cancels nothing.
void cancel_page_runs(PageLoad page);

// describe_channel: the name and handle of the channel `channel_id` from its /channel/ page, for
// an answer that had the ID alone (a bare ID). Anything but a channel ID is "RESOLVER_BAD_INPUT";
// a fetch that fails is the engine's error. The answer carries the ID as given; names read from
// a page whose owner is another channel are left out.
[[nodiscard]] Result<ResolveResponse, CommandError> describe_channel(std::string_view channel_id);

// resolve: the vendor service's answer for `url` exactly as received.
[[nodiscard]] Result<ResolveResponse, CommandError> resolve(std::string_view url);

enum class Dispatch { Handled, NotHandled };

// The event a resolve_local_bulk call sends for each entry, with the payload
// {"run": the call's `run` or null, "index": the entry's index, "item": its BulkItem}.
inline constexpr std::string_view BULK_PROGRESS_EVENT = "bulk_progress";

// Matches the name exactly (case-sensitive). For a known command it registers a resolve_local_bulk
// call that names a run (under the responder's page load), then hands the executor one task
// that reads the arguments (`url`: string; `urls`: array of strings with an optional `run`:
// string naming the run for cancel_bulk and the progress events; cancel_bulk's `run`: string;
// describe_channel's `channel_id`: string),
// runs the command and answers the responder once (cancel_bulk with null), and returns Handled at
// once. Never runs a command inline, never blocks. An unknown name is NotHandled and the
// responder is left to the caller. Throws what the executor throws (the task pool:
// std::system_error when no worker can be started).
[[nodiscard]] Dispatch handle_invoke(std::string_view command, const nlohmann::json& args,
                                     std::shared_ptr<Responder> responder,
                                     const Executor& executor);

}  // namespace velqor::commands
