// The invoke handler: matches a command name, then runs the call as a detached task that reads
// its arguments, runs the command and answers the responder exactly once.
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

// Answers one call at most once, whatever the command body does.
class Answer {
 public:
  explicit Answer(Responder& responder) : m_responder(responder) {}
  [[nodiscard]] bool given() const { return m_given; }
  void resolve(std::string json_text) {
    if (std::exchange(m_given, true)) return;
    m_responder.resolve(std::move(json_text));
  }
  void reject(std::string json_value) {
    if (std::exchange(m_given, true)) return;
    m_responder.reject(std::move(json_value));
  }
  void event(std::string_view name, std::string json_payload) {
    if (!m_given) m_responder.event(name, std::move(json_payload));
  }

 private:
  Responder& m_responder;
  bool m_given = false;
};

template <class T>
void answer_with(Answer& answer, const Result<T, CommandError>& outcome) {
  if (outcome) {
    answer.resolve(to_json_text(outcome.value()));
  } else {
    answer.reject(to_json_value(outcome.error()));
  }
}

void run_command(Command command, const nlohmann::json& args, Answer& answer) {
  switch (command) {
    case Command::ResolveLocal:
    case Command::Resolve: {
      auto url = read_string(args, command, "url");
      if (!url) return answer.reject(plain_text(url.error()));
      if (command == Command::ResolveLocal) {
        answer_with(answer, resolve_local(url.value()));
      } else {
        answer_with(answer, resolve(url.value()));
      }
      return;
    }
    case Command::ResolveLocalBulk: {
      auto urls = read_string_array(args, command, "urls");
      if (!urls) return answer.reject(plain_text(urls.error()));
      auto run = read_optional_string(args, command, "run");
      if (!run) return answer.reject(plain_text(run.error()));
      std::optional<detail::RegisteredRun> registered;
      if (run.value()) registered.emplace(*run.value());
      const std::string run_text = run.value() ? compact_json(*run.value()) : "null";
      const BulkProgress progress = [&](std::size_t index, const BulkItem& item) {
        answer.event(BULK_PROGRESS_EVENT, "{\"run\":" + run_text +
                                              ",\"index\":" + std::to_string(index) +
                                              ",\"item\":" + to_json_text(item) + "}");
      };
      answer_with(answer, resolve_local_bulk(urls.value(), progress,
                                             registered ? registered->flag() : nullptr));
      return;
    }
    case Command::CancelBulk: {
      auto run = read_string(args, command, "run");
      if (!run) return answer.reject(plain_text(run.error()));
      cancel_bulk(run.value());
      answer.resolve("null");
      return;
    }
    case Command::DescribeChannel: {
      auto channel_id = read_string(args, command, "channel_id");
      if (!channel_id) return answer.reject(plain_text(channel_id.error()));
      answer_with(answer, describe_channel(channel_id.value()));
      return;
    }
  }
}

// The task's boundary: any exception still answers the call, as plain text.
void run_call(Command command, const nlohmann::json& args, Responder& responder) {
  Answer answer(responder);
  std::string failure;
  try {
    run_command(command, args, answer);
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  if (!answer.given()) {
    answer.reject(
        plain_text("command `" + std::string{command_name(command)} + "` failed: " + failure));
  }
}

}  // namespace

Dispatch handle_invoke(std::string_view command, const nlohmann::json& args,
                       std::shared_ptr<Responder> responder, const Executor& executor) {
  assert(responder);
  auto which = find_command(command);
  if (!which) return Dispatch::NotHandled;
  executor([which = *which, args, responder = std::move(responder)] {
    run_call(which, args, *responder);
  });
  return Dispatch::Handled;
}

}  // namespace velqor::commands
