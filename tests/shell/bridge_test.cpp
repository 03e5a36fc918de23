// The bridge's routing without a window: origin check, shell operations under the permission
// table, the program's commands through the invoke handler, and exactly one answer per call.
#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include "responder.hpp"
#include "test_support/manual_executor.hpp"
#include "velqor/app/config.hpp"
#include "velqor/common/version.hpp"

namespace velqor::shell {
namespace {

using test::Answer;
using test::FakeHost;
using test::Recorder;

// A facility that answers "echo" with its arguments, on another thread.
class EchoPlugin final : public Plugin {
 public:
  explicit EchoPlugin(Executor executor) : m_executor(std::move(executor)) {}
  std::string_view name() const override { return "dialog"; }
  void setup(const Config&, Host&) override {}
  Dispatch call(std::string_view operation, const nlohmann::json& args,
                std::shared_ptr<Responder> responder) override {
    if (operation != "message") return Dispatch::NotHandled;
    m_executor([args, responder] { responder->resolve(args.dump()); });
    return Dispatch::Handled;
  }

 private:
  Executor m_executor;
};

class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    m_plugins.push_back(std::make_unique<EchoPlugin>(m_tasks.executor()));
    m_dispatcher = std::make_unique<Dispatcher>(
        m_config,
        [this](std::string_view command, const nlohmann::json& args,
               std::shared_ptr<Responder> responder) {
          ++m_handler_calls;
          if (command == "throws") throw std::runtime_error("boom");
          if (command == "drops") return Dispatch::Handled;  // never answers
          if (command != "resolve_local") return Dispatch::NotHandled;
          if (!args.contains("url") || !args["url"].is_string()) {
            reject_with_text(*responder, "resolve_local: missing url");
            return Dispatch::Handled;
          }
          m_tasks.executor()([responder, url = args["url"].get<std::string>()] {
            if (url == "bad") {
              responder->reject(R"({"code":"RESOLVER_BAD_INPUT","message":"bad input: x"})");
            } else {
              responder->resolve(nlohmann::json{{"channel_id", url}}.dump());
            }
          });
          return Dispatch::Handled;
        },
        m_plugins, m_host);
  }

  Answer send(std::string_view message, std::string_view origin = APP_ORIGIN,
              std::string_view window = "main") {
    auto recorder = std::make_shared<Recorder>();
    m_dispatcher->dispatch(window, origin, message, test::recording(recorder));
    // Every task the call started has run once this returns, stray second answers included.
    m_tasks.run_all();
    auto answer = recorder->wait();
    EXPECT_TRUE(answer.has_value()) << message;
    EXPECT_EQ(recorder->count(), 1u) << message;
    return answer.value_or(Answer{false, "null"});
  }

  static bool is_plain_text(const Answer& answer) {
    return !answer.ok && nlohmann::json::parse(answer.json).is_string();
  }

  ::velqor::test::ManualExecutor m_tasks;
  Config m_config = app::make_config();
  FakeHost m_host;
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  std::unique_ptr<Dispatcher> m_dispatcher;
  int m_handler_calls = 0;
};

TEST_F(Bridge, AnswersShellOperationsAndCommands) {
  const std::string version = nlohmann::json(VERSION).dump();
  const struct {
    const char* message;
    bool ok;
    const char* json;
  } cases[] = {
      {R"({"cmd":"app|version"})", true, version.c_str()},
      {R"({"cmd":"app|version","args":{}})", true, version.c_str()},
      {R"({"cmd":"app|name","args":null})", true, R"("Velqor")"},
      {R"({"cmd":"app|identifier"})", true, R"("app.velqor.desktop")"},
      {R"({"cmd":"app|shell_version"})", true, R"("9.9.9")"},
      {R"({"cmd":"window|title"})", true, R"("Velqor")"},
      {R"({"cmd":"window|inner_size"})", true, R"({"height":640,"width":720})"},
      {R"({"cmd":"window|scale_factor"})", true, "1.0"},
      {R"({"cmd":"window|is_maximized"})", true, "false"},
      {R"({"cmd":"dialog|message","args":{"message":"hi"}})", true, R"({"message":"hi"})"},
      {R"({"cmd":"resolve_local","args":{"url":"UCuAXFkgsw1L7xaCfnd5JJOw"}})", true,
       R"({"channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw"})"},
      {R"({"cmd":"resolve_local","args":{"url":"bad"}})", false,
       R"({"code":"RESOLVER_BAD_INPUT","message":"bad input: x"})"},
  };
  for (const auto& c : cases) {
    const Answer answer = send(c.message);
    EXPECT_EQ(answer.ok, c.ok) << c.message;
    EXPECT_EQ(nlohmann::json::parse(answer.json), nlohmann::json::parse(c.json)) << c.message;
  }
}

TEST_F(Bridge, RejectsWithPlainTextForFailuresOfTheBridge) {
  const struct {
    const char* message;
    const char* text_part;
  } cases[] = {
      {R"({"cmd":"window|set_title","args":{"title":"x"}})", "window|set_title"},
      {R"({"cmd":"window|set_size","args":{"width":1,"height":1}})", "window|set_size"},
      {R"({"cmd":"window|close"})", "window|close"},
      {R"({"cmd":"fs|read_file","args":{"path":"/etc/passwd"}})", "fs|read_file"},
      {R"({"cmd":"window|theme"})", "unknown command: window|theme"},  // granted, not provided
      {R"({"cmd":"dialog|nothing"})", "unknown command: dialog|nothing"},
      {R"({"cmd":"updater|check"})", "unknown command: updater|check"},  // not registered here
      {R"({"cmd":"Resolve_Local","args":{"url":"x"}})", "unknown command: Resolve_Local"},
      {R"({"cmd":"resolve_local"})", "missing url"},
      {R"({"cmd":"resolve_local","args":[1]})", "arguments must be an object"},
      {R"({"cmd":"resolve_local","args":"x"})", "arguments must be an object"},
      {R"({"cmd":42})", "command name must be a string"},
      {R"({"args":{}})", "command name must be a string"},
      {R"(["app|version"])", "command name must be a string"},
      {R"(not json)", "not JSON"},
      {"", "not JSON"},
      {R"({"cmd":"throws"})", "command throws failed: boom"},
      {R"({"cmd":"drops"})", "ended without an answer"},
  };
  for (const auto& c : cases) {
    const Answer answer = send(c.message);
    ASSERT_TRUE(is_plain_text(answer)) << c.message << " -> " << answer.json;
    EXPECT_NE(answer.json.find(c.text_part), std::string::npos) << c.message << answer.json;
  }
  // Refused operations never reached the window.
  EXPECT_EQ(m_host.title, "Velqor");
  EXPECT_FALSE(m_host.resized);
  EXPECT_FALSE(m_host.closed);
}

TEST_F(Bridge, OnlyTheAppOriginAndItsWindowMayCall) {
  const char* message = R"({"cmd":"resolve_local","args":{"url":"UCuAXFkgsw1L7xaCfnd5JJOw"}})";
  for (const char* origin : {"https://www.youtube.com", "http://127.0.0.1:8080", "null",
                             "app://other", "app://main.evil", "file://"}) {
    const Answer answer = send(message, origin);
    ASSERT_TRUE(is_plain_text(answer)) << origin;
    EXPECT_NE(answer.json.find("not allowed from origin"), std::string::npos) << origin;
  }
  EXPECT_EQ(m_handler_calls, 0);
  // A page in another window gets no shell operation, but the program's commands work.
  EXPECT_TRUE(is_plain_text(send(R"({"cmd":"app|version"})", APP_ORIGIN, "other")));
  EXPECT_TRUE(send(message, APP_ORIGIN, "other").ok);
}

// Arguments `depth` levels deep (the argument object is level 1): {"url":[[...]]}.
std::string nested_args(std::size_t depth) {
  return R"({"url":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST_F(Bridge, ArgumentsDeeperThan64LevelsAreRefusedBeforeAnyCopy) {
  // 64 levels reach the handler, which refuses the ill-typed url itself.
  Answer answer = send(R"({"cmd":"resolve_local","args":)" + nested_args(64) + "}");
  ASSERT_TRUE(is_plain_text(answer)) << answer.json;
  EXPECT_NE(answer.json.find("missing url"), std::string::npos) << answer.json;
  EXPECT_EQ(m_handler_calls, 1);

  // 200,000 levels (400 KB) would overflow the stack in a copy of the value.
  const struct {
    std::string message;
    const char* text;
  } cases[] = {
      {R"({"cmd":"resolve_local","args":)" + nested_args(65) + "}",
       "invoke resolve_local: the arguments are nested deeper than 64 levels"},
      {R"({"cmd":"resolve_local","args":)" + nested_args(200'000) + "}",
       "invoke resolve_local: the arguments are nested deeper than 64 levels"},
      {R"({"cmd":"dialog|message","args":{},"x":)" + nested_args(200'000) + "}",
       "invoke dialog|message: the arguments are nested deeper than 64 levels"},
      {R"({"args":)" + nested_args(100) + R"(,"cmd":"resolve_local"})",
       "invoke: the arguments are nested deeper than 64 levels"},
      {std::string(200'000, '['), "invoke: the arguments are nested deeper than 64 levels"},
      {std::string(50, '['), "invoke: the message is not JSON"},
  };
  for (const auto& c : cases) {
    answer = send(c.message);
    ASSERT_TRUE(is_plain_text(answer)) << c.message.substr(0, 80);
    EXPECT_EQ(nlohmann::json::parse(answer.json), c.text) << c.message.substr(0, 80);
  }
  EXPECT_EQ(m_handler_calls, 1);
}

TEST_F(Bridge, MaximizeToggleIsTheOneWindowChangeAllowed) {
  EXPECT_TRUE(send(R"({"cmd":"window|toggle_maximize"})").ok);
  EXPECT_TRUE(m_host.maximized);
  EXPECT_EQ(send(R"({"cmd":"window|is_maximized"})").json, "true");
}

TEST(Responder, LaterAnswersAreDroppedAndASilentCallIsRejected) {
  auto recorder = std::make_shared<Recorder>();
  {
    auto once = test::recording(recorder);
    once->resolve("1");
    once->reject("\"late\"");
    once->resolve("2");
  }
  ASSERT_EQ(recorder->count(), 1u);
  EXPECT_TRUE(recorder->answers[0].ok);
  EXPECT_EQ(recorder->answers[0].json, "1");

  auto silent = std::make_shared<Recorder>();
  test::recording(silent).reset();
  ASSERT_EQ(silent->count(), 1u);
  EXPECT_FALSE(silent->answers[0].ok);
  EXPECT_EQ(silent->answers[0].json, "\"the call ended without an answer\"");
}

TEST(Responder, EventsPassOnlyBeforeTheAnswer) {
  auto recorder = std::make_shared<Recorder>();
  auto once = test::recording(recorder);
  once->emit("bulk_progress", R"({"index":0})");
  once->emit("bulk_progress", R"({"index":1})");
  once->resolve("null");
  once->emit("bulk_progress", R"({"index":2})");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"bulk_progress", R"({"index":0})"}, {"bulk_progress", R"({"index":1})"}};
  EXPECT_EQ(recorder->events, expected);
}

TEST(EventScript, DispatchesTheEventWithItsPayloadAsAsciiJson) {
  // Non-ASCII text, a line separator and markup are all safe inside the script as JSON escapes.
  const std::string payload = "{\"item\":\"caf\u00e9 \u2028 </script>\",\"n\":[1,null]}";
  EXPECT_EQ(
      event_script("bulk_progress", payload),
      "window.dispatchEvent(new CustomEvent(\"velqor:event\",{detail:{event:"
      "\"bulk_progress\",payload:{\"item\":\"caf\\u00e9 \\u2028 </script>\",\"n\":[1,null]}}}));");
  EXPECT_EQ(event_script("bulk_progress", "{not json"), "");
  EXPECT_EQ(event_script("bulk_progress", ""), "");
}

TEST(Responder, RacingThreadsAnswerOnce) {
  for (int round = 0; round < 50; ++round) {
    auto recorder = std::make_shared<Recorder>();
    auto once = test::recording(recorder);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([once, i] {
        if (i % 2) {
          once->resolve(std::to_string(i));
        } else {
          once->reject("\"no\"");
        }
      });
    }
    for (auto& t : threads) t.join();
    once.reset();
    EXPECT_EQ(recorder->count(), 1u);
  }
}

}  // namespace
}  // namespace velqor::shell
