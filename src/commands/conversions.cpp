// The code table (engine and service errors to CommandError), the fallback rule of a single lookup
// and the compact JSON writers of the command results, fields in wire order.
#include <string>
#include <type_traits>
#include <variant>

#include "api/api.hpp"
#include "local_resolver/local_resolver.hpp"
#include "velqor/commands/commands.hpp"
#include "velqor/common/json_text.hpp"

namespace velqor::commands {
namespace {

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8; invalid
// UTF-8 becomes U+FFFD instead of failing.
void append_string(std::string& out, const std::string& text) { out += compact_json(text); }

// An absent value still writes its key, as null, so every object keeps the same fields in the same
// order.
void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

CommandError to_command_error(const local_resolver::ResolveError& error) {
  using local_resolver::ErrorKind;
  std::string code;
  // Each engine error kind gets its own code; the message is the error's own display text,
  // unchanged.
  switch (error.kind) {
    case ErrorKind::Network:
      code = "RESOLVER_NETWORK";
      break;
    case ErrorKind::NotFound:
      code = "RESOLVER_NOT_FOUND";
      break;
    case ErrorKind::Parse:
      code = "RESOLVER_PARSE";
      break;
    case ErrorKind::BadInput:
      code = "RESOLVER_BAD_INPUT";
      break;
    case ErrorKind::Cancelled:
      code = "BULK_CANCELLED";
      break;
  }
  return CommandError{std::move(code), error.display_text()};
}

Result<ResolveResponse, CommandError> fall_back_to_service(CommandError local,
                                                           const ServiceLookup& ask_service) {
  // Only a local parse or network failure asks the service; not found, bad input and cancelled
  // come back as they are, without a remote call.
  if (local.code != "RESOLVER_PARSE" && local.code != "RESOLVER_NETWORK")
    return Err(std::move(local));
  auto remote = ask_service();
  // When the service is unreachable after a local parse failure, the local error is kept; in every
  // other case the service's answer, success or error, is returned, so a local RESOLVER_NETWORK
  // followed by a remote NETWORK gives the remote one.
  if (!remote && remote.error().code == "NETWORK" && local.code == "RESOLVER_PARSE") {
    return Err(std::move(local));
  }
  return remote;
}

CommandError to_command_error(const api::ServiceError& error) {
  return std::visit(
      [](const auto& e) -> CommandError {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, api::NetworkFailure>) {
          // The code NETWORK is the one fall_back_to_service tests for.
          return CommandError{"NETWORK", "network error: " + e.text};
        } else {
          // The service's code passes through unchanged, empty included; the detail stays out.
          return CommandError{
              e.code, "server rejected request (" + std::to_string(e.status) + "): " + e.code};
        }
      },
      error.value);
}

ResolveResponse to_response(local_resolver::Channel channel) {
  return ResolveResponse{std::move(channel.id), std::move(channel.name), std::move(channel.handle)};
}

// The object a rejected call carries: code first, then message, both as JSON strings.
std::string to_json_value(const CommandError& error) {
  std::string out = "{\"code\":";
  append_string(out, error.code);
  out += ",\"message\":";
  append_string(out, error.message);
  out += '}';
  return out;
}

std::string to_json_text(const ResolveResponse& response) {
  std::string out = "{\"channel_id\":";
  append_string(out, response.channel_id);
  out += ",\"channel_name\":";
  append_optional(out, response.channel_name);
  out += ",\"channel_handle\":";
  append_optional(out, response.channel_handle);
  out += '}';
  return out;
}

// Keys always appear in this order; for a failed entry channel_id is null and error holds the
// text, for a resolved one the reverse.
std::string to_json_text(const BulkItem& item) {
  std::string out = "{\"url\":";
  append_string(out, item.url);
  out += ",\"channel_id\":";
  append_optional(out, item.channel_id);
  out += ",\"error\":";
  append_optional(out, item.error);
  out += ",\"channel_name\":";
  append_optional(out, item.channel_name);
  out += ",\"channel_handle\":";
  append_optional(out, item.channel_handle);
  out += '}';
  return out;
}

std::string to_json_text(const BulkResponse& response) {
  // Results come first, then the two counts; an empty list gives
  // {"results":[],"succeeded":0,"failed":0}.
  std::string out = "{\"results\":[";
  bool first = true;
  for (const BulkItem& item : response.results) {
    if (!first) out += ',';
    first = false;
    out += to_json_text(item);
  }
  out += "],\"succeeded\":";
  out += std::to_string(response.succeeded);
  out += ",\"failed\":";
  out += std::to_string(response.failed);
  out += '}';
  return out;
}

}  // namespace velqor::commands
