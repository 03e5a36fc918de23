// The shapes the commands answer with: the success records and the one failure value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velqor::commands {

// Success of resolve_local and resolve. On the wire:
// {"channel_id":"...","channel_name":"..." or null,"channel_handle":"@..." or null}.
struct ResolveResponse {
  std::string channel_id;
  // Both null when the answer named none (the service's answers, a bare ID).
  std::optional<std::string> channel_name = std::nullopt;
  std::optional<std::string> channel_handle = std::nullopt;  // "@" and the handle
  bool operator==(const ResolveResponse&) const = default;
};

// Failure of every command. On the wire: {"code":"...","message":"..."} and nothing else.
struct CommandError {
  std::string code;
  std::string message;
  bool operator==(const CommandError&) const = default;
};

// One entry's outcome in a bulk call: exactly one of channel_id and error is set.
struct BulkItem {
  std::string url;                        // the entry exactly as received
  std::optional<std::string> channel_id;  // the ID on success
  std::optional<std::string> error;       // the engine error's display text on failure
  // The channel's name and handle ("@..."), when the answer gave them.
  std::optional<std::string> channel_name = std::nullopt;
  std::optional<std::string> channel_handle = std::nullopt;
  bool operator==(const BulkItem&) const = default;
};

// Success of resolve_local_bulk: one item per entry, in entry order, with the two counts.
struct BulkResponse {
  std::vector<BulkItem> results;
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  bool operator==(const BulkResponse&) const = default;
};

}  // namespace velqor::commands
