// The invoke handler: dispatch by exact name, argument checks before the body runs, the three
// resolver codes, one answer per call, and calls that run side by side.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_listener.hpp"
#include "test_support/seam.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::commands {
namespace {

using test::RecordingResponder;
using namespace std::chrono_literals;

// A bare 24-character channel ID, answered without a fetch. Dispatch tests also use it as a
// well-formed argument, so only the command name decides the outcome.
constexpr std::string_view BARE_ID = "UCuAXFkgsw1L7xaCfnd5JJOw";

// Each name is unknown or differs from a known one by case, a trailing space or word form;
// dispatch takes only exact names.
TEST(Dispatch, UnknownAndCaseDifferingNamesAreNotHandled) {
  for (std::string_view name :
       {"", "resolve_local ", "Resolve_local", "RESOLVE_LOCAL", "resolve_Local_bulk", "Resolve",
        "resolve_remote", "resolveLocal", "Describe_channel", "describe_channel "}) {
    auto responder = std::make_shared<RecordingResponder>();
    EXPECT_EQ(test::invoke_now(name, {{"url", BARE_ID}}, responder), Dispatch::NotHandled) << name;
    // The handler must drop a responder it does not handle. That drop is what triggers the
    // responder's own answer counted below.
    EXPECT_TRUE(responder->released()) << "the handler kept the responder of " << name;
    // Not answered by the handler: the one answer is the responder's own, made when the caller
    // let it go.
    EXPECT_EQ(responder->count(), 1) << name;
    // value_or keeps an empty record from throwing; its empty json then fails the comparison
    // instead.
    EXPECT_EQ(responder->peek().value_or(test::Answer{}).json,
              "\"the call ended without an answer\"")
        << name;
  }
}

struct BadArgsCase {
  std::string command;
  nlohmann::json args;
  // The argument name the rejection text must quote in backticks.
  std::string key;
};

// The server and seam are set up so any body that did run would reach the local server and be
// caught by the final check. The cases cover a missing key, null, wrong types, a wrongly cased
// key, null args, and bulk lists with one bad entry after a good one.
TEST(Dispatch, MissingOrIllTypedArgumentsRejectWithPlainTextBeforeTheBodyRuns) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<BadArgsCase> cases = {
      {"resolve_local", nlohmann::json::object(), "url"},
      {"resolve_local", {{"url", nullptr}}, "url"},
      {"resolve_local", {{"url", 42}}, "url"},
      {"resolve_local", {{"url", {{"u", "@a"}}}}, "url"},
      {"resolve_local", {{"url", {"@a"}}}, "url"},
      {"resolve_local", {{"URL", "@a"}}, "url"},
      {"resolve_local", nullptr, "url"},
      {"resolve", nlohmann::json::object(), "url"},
      {"resolve", {{"url", 42}}, "url"},
      {"resolve_local_bulk", nlohmann::json::object(), "urls"},
      {"resolve_local_bulk", {{"urls", nullptr}}, "urls"},
      {"resolve_local_bulk", {{"urls", "@a"}}, "urls"},
      {"resolve_local_bulk", {{"urls", {{"a", "@a"}}}}, "urls"},
      {"resolve_local_bulk", {{"urls", {"@handle-one", 5}}}, "urls"},
      {"resolve_local_bulk", {{"urls", {"@handle-one", nullptr}}}, "urls"},
      {"resolve_local_bulk", {{"url", {"@handle-one"}}}, "urls"},
      {"describe_channel", nlohmann::json::object(), "channel_id"},
      {"describe_channel", {{"channel_id", nullptr}}, "channel_id"},
      {"describe_channel", {{"channel_id", 7}}, "channel_id"},
      {"describe_channel", {{"url", BARE_ID}}, "channel_id"},
  };
  for (const auto& c : cases) {
    auto responder = std::make_shared<RecordingResponder>();
    // A known name with bad arguments still counts as Handled: the handler owns the answer and
    // rejects it.
    ASSERT_EQ(test::invoke_now(c.command, c.args, responder), Dispatch::Handled) << c.command;
    auto answer = responder->wait();
    ASSERT_TRUE(answer) << c.command << " " << c.args.dump();
    EXPECT_FALSE(answer->resolved);
    const auto reason = nlohmann::json::parse(answer->json);
    // Argument errors reject with a JSON string, not the {code, message} object used for engine
    // failures.
    ASSERT_TRUE(reason.is_string()) << "not plain text: " << answer->json;
    const auto text = reason.get<std::string>();
    EXPECT_NE(text.find("`" + c.key + "`"), std::string::npos) << text;
    // The text names both the missing or ill-typed key and the command.
    EXPECT_NE(text.find("`" + c.command + "`"), std::string::npos) << text;
  }
  // A body that had run would have fetched the valid first entry of the bulk lists.
  EXPECT_TRUE(server.requests().empty());
}

// Sends one call through the handler and waits for its answer and for the task's end.
test::Answer call(std::string_view command, nlohmann::json args) {
  // invoke_now runs the task to its end on this thread, so wait returns at once and released()
  // shows the task let the responder go. A missing answer becomes a default Answer (resolved
  // false, empty json), so callers' checks fail instead of crashing.
  auto responder = std::make_shared<RecordingResponder>();
  EXPECT_EQ(test::invoke_now(command, args, responder), Dispatch::Handled);
  auto answer = responder->wait();
  EXPECT_TRUE(answer) << "no answer to " << command;
  EXPECT_TRUE(responder->released()) << "the task did not end";
  return answer.value_or(test::Answer{});
}

TEST(ResolveLocal, BareIdAnswersAtOnceWithoutFetching) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  // Bare, whitespace-padded and channel-URL forms all resolve from the input alone, so both names
  // come back null.
  for (const std::string& input : {std::string{BARE_ID}, "  " + std::string{BARE_ID} + "\n",
                                   "https://www.youtube.com/channel/" + std::string{BARE_ID}}) {
    const auto answer = call("resolve_local", {{"url", input}});
    EXPECT_TRUE(answer.resolved) << input;
    EXPECT_EQ(
        answer.json,
        R"({"channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw","channel_name":null,"channel_handle":null})")
        << input;
  }
  EXPECT_TRUE(server.requests().empty());
}

struct ErrorCase {
  std::string name;
  std::string input;
  test::Reply reply;  // for the input's page
  std::string code;
  std::string prefix;
};

TEST(ResolveLocal, EngineFailuresRejectWithTheResolverCodes) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  // close_after cuts the reply short, so the connection closes mid-body as the case name says.
  test::Reply truncated = test::Reply::text(200, test::channel_page(BARE_ID));
  truncated.close_after = 10;
  // A 503 gives RESOLVER_NETWORK, not RESOLVER_NOT_FOUND: only the 404 and 410 cases map to not
  // found here.
  const std::vector<ErrorCase> cases = {
      {"page without an ID", "@velqor-no-id", test::Reply::text(200, test::page_without_id()),
       "RESOLVER_PARSE", "parse: "},
      {"connection closed mid-body", "@velqor-cut", truncated, "RESOLVER_NETWORK", "network: "},
      {"page that does not exist", "@velqor-gone", test::Reply::text(404, ""), "RESOLVER_NOT_FOUND",
       "not found: "},
      {"page that is gone", "@velqor-gone", test::Reply::text(410, ""), "RESOLVER_NOT_FOUND",
       "not found: "},
      {"busy site", "@velqor-busy", test::Reply::text(503, ""), "RESOLVER_NETWORK", "network: "},
      {"unrecognised text", "not a channel at all!", {}, "RESOLVER_BAD_INPUT", "bad input: "},
      {"empty text", "", {}, "RESOLVER_BAD_INPUT", "bad input: "},
  };
  for (const auto& c : cases) {
    // Bad-input cases register no page, because page_path would fail on input classify_input
    // rejects.
    if (c.code != "RESOLVER_BAD_INPUT") server.on(test::page_path(c.input), c.reply);
    const auto answer = call("resolve_local", {{"url", c.input}});
    EXPECT_FALSE(answer.resolved) << c.name;
    const auto reason = nlohmann::json::parse(answer.json);
    ASSERT_TRUE(reason.is_object()) << c.name << ": " << answer.json;
    EXPECT_EQ(reason.size(), 2u);
    EXPECT_EQ(reason.value("code", ""), c.code) << c.name;
    const std::string message = reason.value("message", "");
    EXPECT_TRUE(message.starts_with(c.prefix)) << c.name << ": " << message;
    // The rest of the message is the engine's own text for the same input.
    auto direct = local_resolver::resolve_channel_id(c.input);
    ASSERT_FALSE(direct.ok()) << c.name;
    if (c.code == "RESOLVER_BAD_INPUT") {
      EXPECT_EQ(message, direct.error().display_text());
    }
    // The whole rejection must be the writer's exact bytes for this code and message.
    EXPECT_EQ(answer.json, to_json_value(CommandError{c.code, message}));
  }
}

TEST(ResolveLocal, UnreachableSiteIsANetworkError) {
  test::PlainListener listener;  // accepts and closes: the TLS handshake fails
  test::SeamGuard seam(listener.port());
  // The handshake failure surfaces as a network error, the same code as a mid-body cut.
  const auto answer = call("resolve_local", {{"url", "@velqor-unreachable"}});
  EXPECT_FALSE(answer.resolved);
  const auto reason = nlohmann::json::parse(answer.json);
  EXPECT_EQ(reason.value("code", ""), "RESOLVER_NETWORK");
  EXPECT_TRUE(reason.value("message", "").starts_with("network: ")) << answer.json;
}

// A channel page that names its channel as the site does: the metadata with its name and handle.
std::string named_channel_page(const std::string& id, const std::string& title_json,
                               const std::string& handle) {
  return "<!DOCTYPE html><html><head><link rel=\"canonical\" href=\"https://www.youtube.com/"
         "channel/" +
         id +
         "\"></head><body><script>var ytInitialData = {\"metadata\":{"
         "\"channelMetadataRenderer\":{\"title\":" +
         title_json + ",\"externalId\":\"" + id +
         "\",\"vanityChannelUrl\":\"http://www.youtube.com/" + handle +
         "\"}}};</script></body></html>";
}

struct DescribeCase {
  std::string name;
  std::string id;
  std::string page;  // the /channel/ page served for `id`
  std::string json;  // the answer
};

TEST(DescribeChannel, AnswersTheChannelPagesNameAndHandle) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::string id = std::string{BARE_ID};
  const std::string other = test::channel_id(7);
  // With names, the page's escaped title is decoded into the answer. A page with no metadata gives
  // null names. A page whose metadata carries another channel's ID also gives nulls: names are
  // taken only when the metadata names the ID that was asked for.
  const std::vector<DescribeCase> cases = {
      {"name and handle", id,
       named_channel_page(id, R"("Hospital \u0026 \"Records\"")", "@hospitalrecords"),
       R"({"channel_id":")" + id +
           R"(","channel_name":"Hospital & \"Records\"","channel_handle":"@hospitalrecords"})"},
      {"a page that names no name", test::channel_id(3), test::channel_page(test::channel_id(3)),
       R"({"channel_id":")" + test::channel_id(3) +
           R"(","channel_name":null,"channel_handle":null})"},
      {"a page owned by another channel", test::channel_id(4),
       named_channel_page(other, R"("Someone Else")", "@someone"),
       R"({"channel_id":")" + test::channel_id(4) +
           R"(","channel_name":null,"channel_handle":null})"},
  };
  for (const auto& c : cases) {
    server.on("/channel/" + c.id, test::Reply::text(200, c.page));
    const auto answer = call("describe_channel", {{"channel_id", c.id}});
    EXPECT_TRUE(answer.resolved) << c.name << ": " << answer.json;
    EXPECT_EQ(answer.json, c.json) << c.name;
  }
  // One fetch per case, and the first went to /channel/ followed by the asked ID.
  ASSERT_EQ(server.requests().size(), cases.size());
  EXPECT_EQ(server.requests().front().target, "/channel/" + id);
}

TEST(DescribeChannel, FailuresRejectWithTheResolverCodes) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::string gone = test::channel_id(5);
  const std::string empty = test::channel_id(6);
  server.on("/channel/" + gone, test::Reply::text(404, ""));
  server.on("/channel/" + empty, test::Reply::text(200, test::page_without_id()));
  // describe_channel takes only a bare ID: a handle, a URL, a leading space or empty text is
  // rejected as bad input without a fetch, unlike resolve_local, which trims spaces and accepts
  // URLs.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"@hospitalrecords", "RESOLVER_BAD_INPUT"},
      {"https://www.youtube.com/channel/" + std::string{BARE_ID}, "RESOLVER_BAD_INPUT"},
      {" " + std::string{BARE_ID}, "RESOLVER_BAD_INPUT"},
      {"", "RESOLVER_BAD_INPUT"},
      {gone, "RESOLVER_NOT_FOUND"},
      {empty, "RESOLVER_PARSE"},
  };
  for (const auto& [input, code] : cases) {
    const auto answer = call("describe_channel", {{"channel_id", input}});
    EXPECT_FALSE(answer.resolved) << input;
    const auto reason = nlohmann::json::parse(answer.json);
    ASSERT_TRUE(reason.is_object()) << input << ": " << answer.json;
    EXPECT_EQ(reason.size(), 2u);
    EXPECT_EQ(reason.value("code", ""), code) << input;
    if (code == "RESOLVER_BAD_INPUT") {
      // The message quotes the input exactly as given, space included.
      EXPECT_EQ(reason.value("message", ""), "bad input: not a channel ID: " + input);
    }
  }
  // Only the two channel IDs were fetched.
  EXPECT_EQ(server.requests().size(), 2u);
}

// The sink throws after each recorded answer. The count must stay at 1, so the handler must not
// answer again when the first answer throws, and released() shows the task still ended.
TEST(Answers, EveryCallIsAnsweredExactlyOnceEvenWhenTheResponderThrows) {
  const std::vector<std::pair<std::string, nlohmann::json>> calls = {
      {"resolve_local", {{"url", BARE_ID}}},                        // resolves
      {"resolve_local", {{"url", "not a channel"}}},                // rejects with a CommandError
      {"resolve_local", {{"url", 1}}},                              // rejects with plain text
      {"resolve_local_bulk", {{"urls", {BARE_ID, ""}}}},            // resolves
      {"resolve_local_bulk", {{"urls", nlohmann::json::array()}}},  // rejects
  };
  for (const auto& [command, args] : calls) {
    auto responder = std::make_shared<RecordingResponder>();
    responder->throw_after_answer = true;  // as a broken bridge might
    ASSERT_EQ(test::invoke_now(command, args, responder), Dispatch::Handled);
    ASSERT_TRUE(responder->wait()) << command << " " << args.dump();
    EXPECT_TRUE(responder->released()) << "the task did not end";
    EXPECT_EQ(responder->count(), 1) << command << " " << args.dump();
  }
}

// Each page waits 400 ms before its head, so the two requests overlap only if the calls run side
// by side. A peak of two concurrent requests proves they did, and matching answer i with
// channel_id(i + 1) shows the answers were not swapped.
TEST(Answers, TwoCallsRunSideBySideAndEachGetsItsOwnResult) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::string> inputs = {"@velqor-first", "@velqor-second"};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    test::Reply reply = test::Reply::text(200, test::channel_page(test::channel_id(int(i) + 1)));
    reply.delay_before_head = 400ms;
    server.on(test::page_path(inputs[i]), reply);
  }
  std::vector<std::shared_ptr<RecordingResponder>> responders;
  for (const auto& input : inputs) {
    responders.push_back(std::make_shared<RecordingResponder>());
    // invoke_now is not used here: it would run the first call to its end before the second
    // started.
    ASSERT_EQ(handle_invoke("resolve_local", {{"url", input}}, responders.back()->responder(),
                            task_pool::executor()),
              Dispatch::Handled);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto answer = responders[i]->wait();
    ASSERT_TRUE(answer) << inputs[i];
    EXPECT_TRUE(answer->resolved);
    EXPECT_EQ(answer->json, to_json_text(ResolveResponse{test::channel_id(int(i) + 1)}));
  }
  EXPECT_EQ(server.max_concurrent_requests(), 2);
}

}  // namespace
}  // namespace velqor::commands
