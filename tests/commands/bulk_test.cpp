// resolve_local_bulk: list checks before any lookup, one row per entry in order, failures as
// rows, strictly sequential lookups, a single lookup answered while a bulk call runs, progress
// for every entry, and cancel between entries, during a fetch, before the run starts and when
// the page that made the run goes. Order is shown by the server's own record and by tasks the
// test runs itself, never by waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_test_support.hpp"
#include "test_support/https_server.hpp"
#include "test_support/seam.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::commands {
namespace {

using namespace std::chrono_literals;

const std::string ID_A = "UCuAXFkgsw1L7xaCfnd5JJOw";
const std::string ID_C = "UC_x5XG1OV2P6uZZ5FSM9Ttw";

// The engine's texts for inputs that are no input at all, written out.
const std::string NOT_A_CHANNEL = "certainly not a channel";
const std::string NOT_A_CHANNEL_TEXT =
    "bad input: not a valid URL or known YouTube id: certainly not a channel";
const std::string EMPTY_TEXT = "bad input: not a valid URL or known YouTube id: ";
const std::string AT_TEXT = "bad input: not a valid URL or known YouTube id: @";
const std::string NOPE = "nope nope";
const std::string NOPE_TEXT = "bad input: not a valid URL or known YouTube id: nope nope";

BulkItem ok_item(std::string url, std::string id) { return {std::move(url), std::move(id), {}}; }
BulkItem failed_item(std::string url, std::string error) {
  return {std::move(url), std::nullopt, std::move(error)};
}

struct BulkCase {
  std::string name;
  std::vector<std::string> urls;
  std::vector<BulkItem> expected;
};

TEST(Bulk, RowsFollowTheEntriesUnchangedAndInOrder) {
  const std::string& bad = NOT_A_CHANNEL;
  std::vector<std::string> fifty;
  std::vector<BulkItem> fifty_items;
  for (int i = 0; i < 50; ++i) {
    fifty.push_back(test::channel_id(i));
    fifty_items.push_back(ok_item(test::channel_id(i), test::channel_id(i)));
  }
  const std::vector<BulkCase> cases = {
      {"A, B, C",
       {ID_A, bad, ID_C},
       {ok_item(ID_A, ID_A), failed_item(bad, NOT_A_CHANNEL_TEXT), ok_item(ID_C, ID_C)}},
      {"spaces kept in url", {"  " + ID_A + "\t"}, {ok_item("  " + ID_A + "\t", ID_A)}},
      {"empty entry", {"", ID_A}, {failed_item("", EMPTY_TEXT), ok_item(ID_A, ID_A)}},
      {"blank entry", {"   "}, {failed_item("   ", EMPTY_TEXT)}},
      {"duplicates",
       {ID_A, ID_A, bad, bad},
       {ok_item(ID_A, ID_A), ok_item(ID_A, ID_A), failed_item(bad, NOT_A_CHANNEL_TEXT),
        failed_item(bad, NOT_A_CHANNEL_TEXT)}},
      {"all fail",
       {bad, "", "@"},
       {failed_item(bad, NOT_A_CHANNEL_TEXT), failed_item("", EMPTY_TEXT),
        failed_item("@", AT_TEXT)}},
      {"fifty", fifty, fifty_items},
  };
  for (const auto& c : cases) {
    auto outcome = resolve_local_bulk(c.urls);
    ASSERT_TRUE(outcome.ok()) << c.name;
    const BulkResponse& got = outcome.value();
    EXPECT_EQ(got.results, c.expected) << c.name;
    const auto succeeded = static_cast<std::uint64_t>(std::count_if(
        c.expected.begin(), c.expected.end(), [](const BulkItem& i) { return i.channel_id; }));
    EXPECT_EQ(got.succeeded, succeeded) << c.name;
    EXPECT_EQ(got.failed, c.urls.size() - succeeded) << c.name;
    for (const auto& item : got.results) {
      EXPECT_NE(item.channel_id.has_value(), item.error.has_value()) << c.name;
    }
    EXPECT_EQ(resolve_entries(c.urls), got) << c.name;
  }
}

TEST(Bulk, CommandAnswersTheWholeResponseAsCompactJson) {
  auto responder = std::make_shared<test::RecordingResponder>();
  ASSERT_EQ(test::invoke_now("resolve_local_bulk", {{"urls", {ID_A, NOPE, ID_C}}}, responder),
            Dispatch::Handled);
  auto answer = responder->wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  // Bare IDs fetch nothing, so no row has a name or a handle.
  EXPECT_EQ(
      answer->json,
      R"({"results":[{"url":"UCuAXFkgsw1L7xaCfnd5JJOw","channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw",)"
      R"("error":null,"channel_name":null,"channel_handle":null},)"
      R"({"url":"nope nope","channel_id":null,)"
      R"("error":"bad input: not a valid URL or known YouTube id: nope nope",)"
      R"("channel_name":null,"channel_handle":null},)"
      R"({"url":"UC_x5XG1OV2P6uZZ5FSM9Ttw","channel_id":"UC_x5XG1OV2P6uZZ5FSM9Ttw",)"
      R"("error":null,"channel_name":null,"channel_handle":null}],"succeeded":2,"failed":1})");
}

TEST(Bulk, WrongListsRejectBeforeAnyLookup) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::pair<std::vector<std::string>, CommandError>> cases = {
      {{}, {"BULK_EMPTY", "no URLs provided"}},
      {std::vector<std::string>(51, "@velqor-handle"),
       {"BULK_TOO_MANY", "max 50 URLs per request, got 51"}},
      {std::vector<std::string>(200, "@velqor-handle"),
       {"BULK_TOO_MANY", "max 50 URLs per request, got 200"}},
  };
  for (const auto& [urls, expected] : cases) {
    auto outcome = resolve_local_bulk(urls);
    ASSERT_FALSE(outcome.ok()) << urls.size();
    EXPECT_EQ(outcome.error(), expected);

    auto responder = std::make_shared<test::RecordingResponder>();
    ASSERT_EQ(test::invoke_now("resolve_local_bulk", {{"urls", urls}}, responder),
              Dispatch::Handled);
    auto answer = responder->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->json, to_json_value(expected));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(Bulk, AFetchFailureDoesNotStopTheFollowingEntries) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::string> urls = {"@velqor-one", "@velqor-cut", "@velqor-none",
                                         "@velqor-gone", "@velqor-two"};
  server.on(test::page_path(urls[0]), test::Reply::text(200, test::channel_page(ID_A)));
  test::Reply cut = test::Reply::text(200, test::channel_page(ID_A));
  cut.close_after = 10;
  server.on(test::page_path(urls[1]), cut);
  server.on(test::page_path(urls[2]), test::Reply::text(200, test::page_without_id()));
  server.on(test::page_path(urls[3]), test::Reply::text(404, ""));
  server.on(test::page_path(urls[4]), test::Reply::text(200, test::channel_page(ID_C)));

  auto outcome = resolve_local_bulk(urls);
  ASSERT_TRUE(outcome.ok());
  const auto& rows = outcome.value().results;
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], ok_item(urls[0], ID_A));
  ASSERT_TRUE(rows[1].error);
  EXPECT_TRUE(rows[1].error->starts_with("network: ")) << *rows[1].error;
  ASSERT_TRUE(rows[2].error);
  EXPECT_TRUE(rows[2].error->starts_with("parse: ")) << *rows[2].error;
  EXPECT_EQ(rows[3], failed_item(urls[3],
                                 "not found: https://www.youtube.com/@velqor-gone returned "
                                 "HTTP 404 Not Found"));
  EXPECT_EQ(rows[4], ok_item(urls[4], ID_C));
  EXPECT_EQ(outcome.value().succeeded, 2u);
  EXPECT_EQ(outcome.value().failed, 3u);

  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 4u);
  std::vector<std::string> paths;
  for (const auto& r : requests) paths.push_back(r.path);
  std::vector<std::string> expected_paths;
  for (const auto& u : urls) expected_paths.push_back(test::page_path(u));
  EXPECT_EQ(paths, expected_paths);
}

TEST(Bulk, LookupsAreSequentialAndASingleLookupIsNotHeldUp) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  std::vector<std::string> urls;
  for (int i = 0; i < 5; ++i) {
    urls.push_back("@velqor-slow-" + std::to_string(i));
    server.on(test::page_path(urls.back()),
              test::Reply::text(200, test::channel_page(test::channel_id(i))));
  }
  const std::string single = "@velqor-quick";
  server.on(test::page_path(single), test::Reply::text(200, test::channel_page(ID_A)));

  // The first entry's page is held until the single lookup has its answer: the single lookup
  // cannot wait for the bulk call, and a bulk call that fetched side by side would have begun
  // its next entries meanwhile (the bound only ends the test when the lookup never answers).
  std::promise<void> bulk_started;
  std::promise<void> single_answered;
  std::shared_future<void> release = single_answered.get_future().share();
  auto started = bulk_started.get_future();
  server.on(test::page_path(urls.front()),
            test::HttpsServer::Handler([&, release](const test::RecordedRequest&) {
              bulk_started.set_value();
              release.wait_for(20s);
              return test::Reply::text(200, test::channel_page(test::channel_id(0)));
            }));

  auto bulk = std::make_shared<test::RecordingResponder>();
  ASSERT_EQ(handle_invoke("resolve_local_bulk", {{"urls", urls}}, bulk->responder(),
                          task_pool::executor()),
            Dispatch::Handled);
  ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
  auto one = std::make_shared<test::RecordingResponder>();
  ASSERT_EQ(
      handle_invoke("resolve_local", {{"url", single}}, one->responder(), task_pool::executor()),
      Dispatch::Handled);

  auto single_answer = one->wait();
  const bool bulk_ended_first = bulk->peek().has_value();
  single_answered.set_value();
  ASSERT_TRUE(single_answer);
  EXPECT_EQ(single_answer->json, to_json_text(ResolveResponse{ID_A}));
  EXPECT_FALSE(bulk_ended_first) << "the bulk call ended before the single lookup was answered";

  auto bulk_answer = bulk->wait();
  ASSERT_TRUE(bulk_answer);
  ASSERT_TRUE(bulk_answer->resolved);
  const auto parsed = nlohmann::json::parse(bulk_answer->json);
  EXPECT_EQ(parsed.at("succeeded"), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(parsed.at("results").at(i).at("channel_id"), test::channel_id(i));
  }

  // The bulk call's own requests, as the server saw them: in entry order, none begun before the
  // previous one ended.
  std::vector<test::RecordedRequest> mine;
  for (const auto& r : server.requests()) {
    if (r.path != test::page_path(single)) mine.push_back(r);
  }
  ASSERT_EQ(mine.size(), urls.size());
  std::sort(mine.begin(), mine.end(),
            [](const auto& a, const auto& b) { return a.start < b.start; });
  for (std::size_t i = 0; i < mine.size(); ++i) {
    EXPECT_EQ(mine[i].path, test::page_path(urls[i]));
    if (i > 0) {
      EXPECT_GE(mine[i].start, mine[i - 1].end) << "lookups " << i - 1 << " and " << i;
    }
  }
}

// The progress the handler sends: one event per entry, in order, each with the answer's own item.
void expect_progress_matches(test::RecordingResponder& responder, const std::string& run,
                             const nlohmann::json& answer) {
  const auto events = responder.events();
  ASSERT_EQ(events.size(), answer.at("results").size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, BULK_PROGRESS_EVENT);
    const auto payload = nlohmann::json::parse(events[i].payload);
    EXPECT_EQ(payload, (nlohmann::json{{"run", run}, {"index", i}, {"item", answer["results"][i]}}))
        << i;
  }
}

TEST(BulkProgress, EveryEntryOnceInOrderWithTheItemTheAnswerCarries) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::string> urls = {ID_A, "@velqor-page", "nope nope", "@velqor-none", ID_A};
  server.on(test::page_path(urls[1]), test::Reply::text(200, test::channel_page(ID_C)));
  server.on(test::page_path(urls[3]), test::Reply::text(200, test::page_without_id()));

  std::vector<std::pair<std::size_t, BulkItem>> seen;
  const BulkResponse response = resolve_entries(
      urls, [&](std::size_t i, const BulkItem& item) { seen.emplace_back(i, item); });
  ASSERT_EQ(seen.size(), urls.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, i);
    EXPECT_EQ(seen[i].second, response.results[i]) << i;
  }
  EXPECT_EQ(response.succeeded, 3u);

  // Through the handler: the events carry the run id (or null without one), the answer is the
  // same text a caller without events gets.
  for (const std::optional<std::string>& run :
       {std::optional<std::string>{"run-7"}, std::optional<std::string>{}}) {
    nlohmann::json args = {{"urls", urls}};
    if (run) args["run"] = *run;
    auto responder = std::make_shared<test::RecordingResponder>();
    ASSERT_EQ(test::invoke_now("resolve_local_bulk", args, responder), Dispatch::Handled);
    auto answer = responder->wait();
    ASSERT_TRUE(answer && answer->resolved);
    EXPECT_EQ(answer->json, to_json_text(response));
    const auto events = responder->events();
    ASSERT_EQ(events.size(), urls.size());
    EXPECT_EQ(nlohmann::json::parse(events[0].payload).at("run"),
              run ? nlohmann::json(*run) : nlohmann::json(nullptr));
    if (run) expect_progress_matches(*responder, *run, nlohmann::json::parse(answer->json));
  }
}

TEST(BulkCancel, BetweenEntriesNoFurtherFetchStartsAndEntriesWithoutOneAreStillAnswered) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  std::vector<std::string> urls;
  for (int i = 0; i < 6; ++i) {
    urls.push_back("@velqor-entry-" + std::to_string(i));
    server.on(test::page_path(urls.back()), test::Reply::text(200, test::channel_page(ID_A)));
  }
  // Entries that need no page cost nothing: they get their own answers after the cancel.
  urls[3] = ID_C;
  urls[4] = "https://www.youtube.com/channel/" + ID_A;
  urls[5] = NOT_A_CHANNEL;
  urls.push_back("@velqor-entry-6");
  std::atomic<bool> cancel{false};
  std::vector<std::size_t> seen;
  const BulkResponse response = resolve_entries(
      urls,
      [&](std::size_t i, const BulkItem&) {
        seen.push_back(i);
        if (i == 1) cancel = true;
      },
      &cancel);
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(response.results,
            (std::vector<BulkItem>{ok_item(urls[0], ID_A), ok_item(urls[1], ID_A),
                                   failed_item(urls[2], "cancelled"), ok_item(urls[3], ID_C),
                                   ok_item(urls[4], ID_A), failed_item(urls[5], NOT_A_CHANNEL_TEXT),
                                   failed_item(urls[6], "cancelled")}));
  EXPECT_EQ(response.succeeded, 4u);
  EXPECT_EQ(response.failed, 3u);
  EXPECT_EQ(server.requests().size(), 2u) << "a fetch started after the cancel";
}

TEST(BulkCancel, DuringASlowFetchTheAnswerArrivesAtOnceAndNothingStaysBehind) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::string> urls = {ID_A, "@velqor-slow", "@velqor-next", ID_C};
  // The slow page tells the test that its fetch is in flight, then holds its reply far beyond
  // any wait below; the server cuts the wait short when it stops.
  std::promise<void> slow_arrived;
  auto arrived = slow_arrived.get_future();
  server.on(test::page_path(urls[1]), test::HttpsServer::Handler([&](const test::RecordedRequest&) {
              slow_arrived.set_value();
              test::Reply slow = test::Reply::text(200, test::channel_page(ID_C));
              slow.delay_before_head = 60s;
              return slow;
            }));
  server.on(test::page_path(urls[2]), test::Reply::text(200, test::channel_page(ID_C)));

  // The bulk call's task runs on a thread of its own; the cancels run on this one.
  const std::string run = "run-slow";
  auto responder = std::make_shared<test::RecordingResponder>();
  test::ManualExecutor bulk_tasks;
  ASSERT_EQ(handle_invoke("resolve_local_bulk", {{"urls", urls}, {"run", run}},
                          responder->responder(), bulk_tasks.executor()),
            Dispatch::Handled);
  auto task = std::async(std::launch::async, [&] { bulk_tasks.run_all(); });
  ASSERT_EQ(arrived.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(responder->peek());

  // An unknown run is not an error: a cancel may cross the answer of the run it meant.
  for (const std::string& id : {std::string{"no such run"}, run}) {
    auto cancel = std::make_shared<test::RecordingResponder>();
    ASSERT_EQ(test::invoke_now("cancel_bulk", {{"run", id}}, cancel), Dispatch::Handled);
    auto cancelled = cancel->peek();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->resolved);
    EXPECT_EQ(cancelled->json, "null");
  }
  // The task ends with its answer: nothing of the run stays behind.
  ASSERT_EQ(task.wait_for(10s), std::future_status::ready)
      << "the bulk task still runs after the cancel: the fetch in flight was waited for";
  auto answer = responder->peek();
  ASSERT_TRUE(answer) << "the run did not answer after its cancel";
  ASSERT_TRUE(answer->resolved);
  const auto parsed = nlohmann::json::parse(answer->json);
  EXPECT_EQ(parsed, nlohmann::json::parse(to_json_text(
                        BulkResponse{{ok_item(urls[0], ID_A), failed_item(urls[1], "cancelled"),
                                      failed_item(urls[2], "cancelled"), ok_item(urls[3], ID_C)},
                                     2,
                                     2})));
  expect_progress_matches(*responder, run, parsed);
  EXPECT_EQ(server.requests().size(), 1u) << "an entry started after the cancel";

  // A new run under the same id starts at once and is not cancelled by the old cancel.
  auto again = std::make_shared<test::RecordingResponder>();
  ASSERT_EQ(test::invoke_now("resolve_local_bulk", {{"urls", {urls[2]}}, {"run", run}}, again),
            Dispatch::Handled);
  auto second = again->peek();
  ASSERT_TRUE(second && second->resolved);
  EXPECT_EQ(second->json, to_json_text(BulkResponse{{ok_item(urls[2], ID_C)}, 1, 0}));
}

// A cancel's task may run before the task of the run it names: the run was registered when it
// was dispatched, so the cancel still reaches it, and the run then fetches nothing at all.
TEST(BulkCancel, ACancelThatRunsFirstStopsTheRunBeforeItsFirstEntry) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  const std::vector<std::string> urls = {"@velqor-first", ID_A, NOT_A_CHANNEL, "@velqor-last"};
  for (const std::string& url : {urls[0], urls[3]}) {
    server.on(test::page_path(url), test::Reply::text(200, test::channel_page(ID_C)));
  }
  test::ManualExecutor bulk_tasks;
  test::ManualExecutor cancel_tasks;
  auto bulk = std::make_shared<test::RecordingResponder>();
  auto cancel = std::make_shared<test::RecordingResponder>();
  ASSERT_EQ(handle_invoke("resolve_local_bulk", {{"urls", urls}, {"run", "early"}},
                          bulk->responder(), bulk_tasks.executor()),
            Dispatch::Handled);
  ASSERT_EQ(handle_invoke("cancel_bulk", {{"run", "early"}}, cancel->responder(),
                          cancel_tasks.executor()),
            Dispatch::Handled);
  EXPECT_EQ(cancel_tasks.run_all(), 1u);
  EXPECT_EQ(bulk_tasks.run_all(), 1u);

  auto answer = bulk->peek();
  ASSERT_TRUE(answer && answer->resolved);
  EXPECT_EQ(answer->json,
            to_json_text(BulkResponse{
                {failed_item(urls[0], "cancelled"), ok_item(urls[1], ID_A),
                 failed_item(urls[2], NOT_A_CHANNEL_TEXT), failed_item(urls[3], "cancelled")},
                1,
                3}));
  expect_progress_matches(*bulk, "early", nlohmann::json::parse(answer->json));
  EXPECT_TRUE(server.requests().empty());
}

// When its page goes (a reload, the window closing), every bulk call that page made is
// cancelled, whatever its run id and whether or not its task has started; other pages' calls
// and calls no page made go on.
TEST(BulkCancel, TheEndOfAPageCancelsEveryRunItMade) {
  test::HttpsServer server;
  test::SeamGuard seam(server.port());
  server.on(test::page_path("@velqor-page"), test::Reply::text(200, test::channel_page(ID_C)));
  const std::vector<std::string> urls = {"@velqor-page", ID_A};
  constexpr PageLoad GONE = 7;
  constexpr PageLoad SHOWN = 8;
  struct Call {
    PageLoad page;
    nlohmann::json args;
    bool cancelled;
  };
  const std::vector<Call> calls = {
      {GONE, {{"urls", urls}, {"run", "a"}}, true},
      {GONE, {{"urls", urls}}, true},  // no run id: only the page's end reaches it
      {SHOWN, {{"urls", urls}, {"run", "a"}}, false},
      {NO_PAGE, {{"urls", urls}, {"run", "b"}}, false},
  };
  test::ManualExecutor tasks;
  std::vector<std::shared_ptr<test::RecordingResponder>> records;
  for (const Call& call : calls) {
    records.push_back(std::make_shared<test::RecordingResponder>());
    ASSERT_EQ(handle_invoke("resolve_local_bulk", call.args, records.back()->responder(call.page),
                            tasks.executor()),
              Dispatch::Handled);
  }
  cancel_page_runs(GONE);
  cancel_page_runs(NO_PAGE);  // no page: nothing to end
  EXPECT_EQ(tasks.run_all(), calls.size());

  const BulkResponse cancelled{{failed_item(urls[0], "cancelled"), ok_item(urls[1], ID_A)}, 1, 1};
  const BulkResponse resolved{{ok_item(urls[0], ID_C), ok_item(urls[1], ID_A)}, 2, 0};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    auto answer = records[i]->peek();
    ASSERT_TRUE(answer && answer->resolved) << i;
    EXPECT_EQ(answer->json, to_json_text(calls[i].cancelled ? cancelled : resolved)) << i;
  }
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(BulkCancel, ArgumentErrorsRejectWithPlainText) {
  const std::vector<std::pair<std::string, nlohmann::json>> cases = {
      {"cancel_bulk", nlohmann::json::object()},
      {"cancel_bulk", {{"run", 7}}},
      {"cancel_bulk", {{"run", nullptr}}},
      {"resolve_local_bulk", {{"urls", {ID_A}}, {"run", 7}}},
      {"resolve_local_bulk", {{"urls", {ID_A}}, {"run", {"a"}}}},
  };
  for (const auto& [command, args] : cases) {
    auto responder = std::make_shared<test::RecordingResponder>();
    ASSERT_EQ(test::invoke_now(command, args, responder), Dispatch::Handled);
    auto answer = responder->peek();
    ASSERT_TRUE(answer) << args;
    EXPECT_FALSE(answer->resolved) << args;
    EXPECT_TRUE(nlohmann::json::parse(answer->json).is_string()) << answer->json;
    EXPECT_NE(answer->json.find("`run`"), std::string::npos) << answer->json;
  }
}

}  // namespace
}  // namespace velqor::commands
