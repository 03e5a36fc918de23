// The bridge's decoding of a message from the page ({"cmd": name, "args": object}) on any bytes,
// through the shell operations, a facility and a command handler that reads its arguments as the
// program's commands do. Properties: every message is answered exactly once, with JSON; a failure
// of the bridge itself is a plain text (a JSON string); the handler only ever sees an argument
// object at most 64 levels deep.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/shell/responder.hpp"
#include "shell/bridge.hpp"
#include "velqor/common/version.hpp"

namespace {

using namespace velqor::shell;
using nlohmann::json;
using velqor::Responder;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// A facility that answers with a copy of its arguments.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  void setup(const Config&, Host&) override {}
  Dispatch call(std::string_view operation, const json& args,
                std::shared_ptr<Responder> responder) override {
    if (operation != "message") return Dispatch::NotHandled;
    const json copy = args;
    responder->resolve(copy.dump(-1, ' ', false, json::error_handler_t::replace));
    return Dispatch::Handled;
  }
};

std::size_t depth_of(const json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> stack{{&value, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const json& child : *node) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// Reads `url` (a string) or `urls` (an array of strings) as the program's commands do, and echoes
// what it read; a missing or ill-typed argument is refused with a plain text.
Dispatch handle(std::string_view command, const json& args, std::shared_ptr<Responder> responder) {
  if (!args.is_object() || depth_of(args) > 64) fail("the handler got arguments it must not see");
  const bool bulk = command == "resolve_local_bulk";
  if (!bulk && command != "resolve_local" && command != "resolve") return Dispatch::NotHandled;
  const auto it = args.find(bulk ? "urls" : "url");
  bool typed = it != args.end() && (bulk ? it->is_array() : it->is_string());
  if (typed && bulk) {
    for (const json& item : *it) typed = typed && item.is_string();
  }
  if (!typed) {
    reject_with_text(*responder, "invalid args for command " + std::string(command));
  } else {
    responder->resolve(json{{"read", *it}}.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  return Dispatch::Handled;
}

Config make_config() {
  Config config;
  config.identity = {"Velqor", std::string(velqor::VERSION), "app.velqor.desktop"};
  config.permissions = {{"main", {"app|*", "window|*", "dialog|*"}}};
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Config config = make_config();
  static test::FakeHost host;
  static std::vector<std::unique_ptr<Plugin>> plugins = [] {
    std::vector<std::unique_ptr<Plugin>> list;
    list.push_back(std::make_unique<EchoPlugin>());
    return list;
  }();
  static Dispatcher dispatcher(config, handle, plugins, host);

  const std::string_view message(reinterpret_cast<const char*>(data), size);
  // Everything here answers on this thread, before dispatch returns.
  const auto recorder = std::make_shared<test::Recorder>();
  dispatcher.dispatch("main", APP_ORIGIN, message, test::recording(recorder));
  if (recorder->count() != 1) fail("a message was not answered exactly once");
  const test::Answer& outcome = recorder->answers.front();
  const json answer = json::parse(outcome.json, nullptr, false);
  if (answer.is_discarded()) fail("the answer is not JSON");
  // Nothing here answers with a CommandError: every refusal is the bridge's or the handler's text.
  if (!outcome.ok && !answer.is_string()) fail("a refusal is not a plain text");
  return 0;
}
