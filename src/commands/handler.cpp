// The invoke handler: matches a command name, registers a bulk run under its run id, then runs
// the call as a detached task that reads its arguments, runs the command and answers.
#include <cassert>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "bulk_runs.hpp"
#include "velqor/commands/commands.hpp"
#include "velqor/common/json_text.hpp"
#include "velqor/common/unreachable.hpp"

namespace velqor::commands {
namespace {

enum class Command { ResolveLocal, ResolveLocalBulk, Resolve, CancelBulk, DescribeChannel };

std::optional<Command> find_command(std::string_view name) {
  if (name == "resolve_local") return Command::ResolveLocal;
  if (name == "resolve_local_bulk") return Command::ResolveLocalBulk;
  if (name == "resolve") return Command::Resolve;
  if (name == "cancel_bulk") return Command::CancelBulk;
  if (name == "describe_channel") return Command::DescribeChannel;
  return std::nullopt;
}

std::string_view command_name(Command command) {
  switch (command) {
    case Command::ResolveLocal:
      return "resolve_local";
    case Command::ResolveLocalBulk:
      return "resolve_local_bulk";
    case Command::Resolve:
      return "resolve";
    case Command::CancelBulk:
      return "cancel_bulk";
    case Command::DescribeChannel:
      return "describe_channel";
  }
  unreachable();
}

// A plain-text rejection: a JSON string, not a CommandError.
std::string plain_text(std::string_view text) { return compact_json(text); }

std::string invalid_args(Command command, std::string_view key, std::string_view why) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_name(command);
  text += "`: ";
  text += why;
  return text;
}

Result<std::string, std::string> read_string(const nlohmann::json& args, Command command,
                                             const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return Err(invalid_args(command, key, "missing key"));
  if (!it->is_string()) {
    return Err(
        invalid_args(command, key, std::string{"expected a string, got "} + it->type_name()));
  }
  return it->get<std::string>();
}

// An optional string: absent or null is nullopt; any other type is an argument error.
Result<std::optional<std::string>, std::string> read_optional_string(const nlohmann::json& args,
                                                                     Command command,
                                                                     const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || it->is_null()) return std::optional<std::string>{};
  auto text = read_string(args, command, key);
  if (!text) return Err(std::move(text).error());
  return std::optional<std::string>{std::move(text).value()};
}

Result<std::vector<std::string>, std::string> read_string_array(const nlohmann::json& args,
                                                                Command command, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return Err(invalid_args(command, key, "missing key"));
  if (!it->is_array()) {
    return Err(invalid_args(command, key,
                            std::string{"expected an array of strings, got "} + it->type_name()));
  }
  std::vector<std::string> items;
  items.reserve(it->size());
  for (std::size_t i = 0; i < it->size(); ++i) {
    const nlohmann::json& item = (*it)[i];
    if (!item.is_string()) {
      return Err(invalid_args(
          command, key,
          "expected an array of strings, item " + std::to_string(i) + " is " + item.type_name()));
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

template <class T>
void answer_with(Responder& responder, const Result<T, CommandError>& outcome) {
  if (outcome) {
    responder.resolve(to_json_text(outcome.value()));
  } else {
    responder.reject(to_json_value(outcome.error()));
  }
}

// The bulk call's progress event for one entry.
std::string progress_payload(const std::optional<std::string>& run, std::size_t index,
                             const BulkItem& item) {
  return compact_json(nlohmann::json{{"run", run ? nlohmann::json(*run) : nlohmann::json()},
                                     {"index", index},
                                     {"item", nlohmann::json::parse(to_json_text(item))}});
}

// `registered` is the run a resolve_local_bulk call was registered under when it was dispatched.
void run_command(Command command, const nlohmann::json& args,
                 const std::shared_ptr<detail::RegisteredRun>& registered, Responder& responder) {
  switch (command) {
    case Command::ResolveLocal:
    case Command::Resolve: {
      auto url = read_string(args, command, "url");
      if (!url) return responder.reject(plain_text(url.error()));
      if (command == Command::ResolveLocal) {
        answer_with(responder, resolve_local(url.value()));
      } else {
        answer_with(responder, resolve(url.value()));
      }
      return;
    }
    case Command::ResolveLocalBulk: {
      auto urls = read_string_array(args, command, "urls");
      if (!urls) return responder.reject(plain_text(urls.error()));
      auto run = read_optional_string(args, command, "run");
      if (!run) return responder.reject(plain_text(run.error()));
      const BulkProgress progress = [&](std::size_t index, const BulkItem& item) {
        responder.emit(BULK_PROGRESS_EVENT, progress_payload(run.value(), index, item));
      };
      answer_with(responder, resolve_local_bulk(urls.value(), progress,
                                                registered ? registered->flag() : nullptr));
      return;
    }
    case Command::CancelBulk: {
      auto run = read_string(args, command, "run");
      if (!run) return responder.reject(plain_text(run.error()));
      cancel_bulk(run.value());
      responder.resolve("null");
      return;
    }
    case Command::DescribeChannel: {
      auto channel_id = read_string(args, command, "channel_id");
      if (!channel_id) return responder.reject(plain_text(channel_id.error()));
      answer_with(responder, describe_channel(channel_id.value()));
      return;
    }
  }
}

// The task's boundary: any exception still answers the call, as plain text (the responder drops
// it when the call was answered before the exception).
void run_call(Command command, const nlohmann::json& args,
              const std::shared_ptr<detail::RegisteredRun>& registered, Responder& responder) {
  std::string failure;
  try {
    run_command(command, args, registered, responder);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  responder.reject(
      plain_text("command `" + std::string{command_name(command)} + "` failed: " + failure));
}

// A bulk call is registered before its task is queued: a cancel_bulk dispatched after it finds
// it even when the cancel's task runs first, and so does the end of its page. A `run` that is
// not a string registers no id; the task rejects the call.
std::shared_ptr<detail::RegisteredRun> register_run(Command command, const nlohmann::json& args,
                                                    PageLoad page) {
  if (command != Command::ResolveLocalBulk) return nullptr;
  std::optional<std::string> run;
  if (const auto it = args.is_object() ? args.find("run") : args.end();
      it != args.end() && it->is_string()) {
    run = it->get<std::string>();
  }
  return std::make_shared<detail::RegisteredRun>(std::move(run), page);
}

}  // namespace

Dispatch handle_invoke(std::string_view command, const nlohmann::json& args,
                       std::shared_ptr<Responder> responder, const Executor& executor) {
  assert(responder);
  auto which = find_command(command);
  if (!which) return Dispatch::NotHandled;
  auto registered = register_run(*which, args, responder->page());
  executor([which = *which, args, registered = std::move(registered),
            responder = std::move(responder)] { run_call(which, args, registered, *responder); });
  return Dispatch::Handled;
}

}  // namespace velqor::commands
