// The code table and the exact JSON bytes of every command result and error shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "velqor/commands/commands.hpp"

namespace velqor::commands {
namespace {

using local_resolver::ErrorKind;
using local_resolver::ResolveError;

struct ResolveErrorCase {
  ResolveError error;
  CommandError expected;
};

// Each case is checked twice: whole equality against the table, then the message against
// display_text(), so a table entry and the engine's wording cannot drift apart unnoticed. For
// example, Network with "timed out after 10 s ..." becomes RESOLVER_NETWORK with "network: "
// before the same text. An empty BadInput text keeps its "bad input: " prefix with nothing after
// it. Cancelled is the odd one out: it becomes BULK_CANCELLED with "cancelled", not a RESOLVER_
// code.
TEST(CodeTable, ResolveErrorKindsBecomeResolverCodesWithTheDisplayText) {
  const std::vector<ResolveErrorCase> cases = {
      {{ErrorKind::Network, "timed out after 10 s for url (https://www.youtube.com/@a)"},
       {"RESOLVER_NETWORK", "network: timed out after 10 s for url (https://www.youtube.com/@a)"}},
      {{ErrorKind::NotFound, "https://www.youtube.com/@a returned HTTP 404 Not Found"},
       {"RESOLVER_NOT_FOUND", "not found: https://www.youtube.com/@a returned HTTP 404 Not Found"}},
      {{ErrorKind::NotFound, "https://www.youtube.com/@a returned HTTP 410 Gone"},
       {"RESOLVER_NOT_FOUND", "not found: https://www.youtube.com/@a returned HTTP 410 Gone"}},
      {{ErrorKind::Parse, "no channel ID in https://www.youtube.com/@a"},
       {"RESOLVER_PARSE", "parse: no channel ID in https://www.youtube.com/@a"}},
      {{ErrorKind::BadInput, "unrecognised input"},
       {"RESOLVER_BAD_INPUT", "bad input: unrecognised input"}},
      {{ErrorKind::BadInput, ""}, {"RESOLVER_BAD_INPUT", "bad input: "}},
      {{ErrorKind::Cancelled, ""}, {"BULK_CANCELLED", "cancelled"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_command_error(c.error), c.expected) << c.error.text;
    EXPECT_EQ(to_command_error(c.error).message, c.error.display_text());
  }
}

// The fallback rule, driven by the same table of cases as the page script's copy of it.
CommandError error_of(const nlohmann::json& j) {
  // at() throws if "code" or "message" is missing, so a malformed case in the shared file fails
  // the test instead of reading as an empty error.
  return CommandError{j.at("code").get<std::string>(), j.at("message").get<std::string>()};
}

// An object with "channel_id" is read as a success carrying only that ID; any other object is read
// as an error through error_of.
Result<ResolveResponse, CommandError> answer_of(const nlohmann::json& j) {
  if (j.contains("channel_id")) return ResolveResponse{j.at("channel_id").get<std::string>()};
  return Err(error_of(j));
}

// Each case in the shared file gives a local error, the service's answer (or null), whether the
// service must be asked, and which answer stands.
TEST(FallbackRule, MeetsTheSharedCaseTable) {
  const std::string text = test::read_file(VELQOR_TEST_DATA_DIR "/fallback_rule.json");
  // read_file's empty result is treated as a missing file; stopping here keeps parse from throwing
  // on empty text.
  ASSERT_FALSE(text.empty()) << "missing " VELQOR_TEST_DATA_DIR "/fallback_rule.json";
  const auto cases = nlohmann::json::parse(text).at("cases");
  // A floor on the case count, so an emptied or truncated table cannot pass with nothing checked.
  ASSERT_GE(cases.size(), 8U);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    const CommandError local = error_of(c.at("local"));
    // Counts calls to the service lambda, so the test checks both whether and how often
    // fall_back_to_service asks it.
    int asked = 0;
    const auto outcome =
        fall_back_to_service(local, [&]() -> Result<ResolveResponse, CommandError> {
          ++asked;
          // A null "service" means the case expects no asking; the TEST error then also shows up
          // in the outcome if the service is asked anyway.
          if (c.at("service").is_null()) return Err(CommandError{"TEST", "the service was asked"});
          return answer_of(c.at("service"));
        });
    EXPECT_EQ(asked, c.at("asks_service").get<bool>() ? 1 : 0);
    // "local" means the local error is kept as it was; any other value means the service's answer,
    // success or error, is what must come out.
    const auto expected = c.at("stands") == "local"
                              ? Result<ResolveResponse, CommandError>(Err(local))
                              : answer_of(c.at("service"));
    // Success and failure are compared first, so the dereference or error() below is only used
    // where both sides agree on which one they hold.
    ASSERT_EQ(bool(outcome), bool(expected));
    if (outcome) {
      EXPECT_EQ(*outcome, *expected);
    } else {
      EXPECT_EQ(outcome.error(), expected.error());
    }
  }
}

// Every engine error kind meets the rule by its code: only Network and Parse ask the service.
TEST(FallbackRule, EngineKindsAskTheServiceOnlyAfterParseOrNetwork) {
  // Each of the five kinds goes through to_command_error first, so the rule is exercised by the
  // code the kind maps to, not by the kind itself.
  for (const ErrorKind kind : {ErrorKind::Network, ErrorKind::NotFound, ErrorKind::Parse,
                               ErrorKind::BadInput, ErrorKind::Cancelled}) {
    bool asked = false;
    (void)fall_back_to_service(to_command_error(ResolveError{kind, "t"}), [&] {
      asked = true;
      // The service always succeeds here, so only the asked flag carries the result.
      return Result<ResolveResponse, CommandError>(ResolveResponse{"UCBR8-60-B28hp2BmDPdntcQ"});
    });
    // For example, NotFound maps to RESOLVER_NOT_FOUND, and that error stands without the service
    // being asked.
    EXPECT_EQ(asked, kind == ErrorKind::Network || kind == ErrorKind::Parse);
  }
}

struct ServiceErrorCase {
  api::ServiceError error;
  CommandError expected;
};

// A network failure becomes NETWORK with "network error: " before its text. A rejection keeps the
// service's code, and its message carries only the status and that code, never the service's
// detail text.
TEST(CodeTable, ServiceErrorsBecomeNetworkOrTheServiceCodeWithoutDetail) {
  const std::vector<ServiceErrorCase> cases = {
      {{api::NetworkFailure{"Could not connect for url (https://api.velqor.app/api/v1/resolve)"}},
       {"NETWORK",
        "network error: Could not connect for url (https://api.velqor.app/api/v1/resolve)"}},
      {{api::Rejection{"NOT_FOUND", "No channel matches this input.", 404}},
       {"NOT_FOUND", "server rejected request (404): NOT_FOUND"}},
      {{api::Rejection{"UNKNOWN", "slow down", 429}},
       {"UNKNOWN", "server rejected request (429): UNKNOWN"}},
      // The code passes through unchanged: not trimmed, not upper-cased, empty stays empty.
      {{api::Rejection{" rate limited ", std::nullopt, 400}},
       {" rate limited ", "server rejected request (400):  rate limited "}},
      {{api::Rejection{"", std::nullopt, 503}}, {"", "server rejected request (503): "}},
      {{api::Rejection{"X", std::nullopt, 65535}}, {"X", "server rejected request (65535): X"}},
  };
  for (const auto& c : cases) {
    const CommandError got = to_command_error(c.error);
    EXPECT_EQ(got, c.expected) << c.expected.message;
    // Neither detail text from the table may leak into any message.
    EXPECT_EQ(got.message.find("slow down"), std::string::npos);
    EXPECT_EQ(got.message.find("No channel matches"), std::string::npos);
  }
}

struct JsonCase {
  std::string name;
  std::string got;
  std::string expected;
};

// Pins the writers' exact bytes: key order, null for each absent optional, and the escaping of
// quotes, backslashes and control characters.
TEST(JsonWriters, ExactBytesOfEveryShape) {
  const std::string id = "UCuAXFkgsw1L7xaCfnd5JJOw";
  BulkResponse bulk;
  // Three rows: a padded URL with an ID and both names, an empty URL that failed, and a URL with a
  // quote, backslash, newline, tab and control byte.
  bulk.results = {
      {" " + id + " ", id, std::nullopt, "Hospital \"Records\"", "@hospitalrecords"},
      {"", std::nullopt, "bad input: unrecognised input", std::nullopt, std::nullopt},
      {"say \"hi\"\\\n\t\x01", std::nullopt, "network: reset", std::nullopt, std::nullopt}};
  // The totals are set by hand rather than counted from the rows; the writer copies them as given.
  bulk.succeeded = 1;
  bulk.failed = 2;

  // The invalid UTF-8 case shows the writer replaces the bad byte instead of throwing, so a stray
  // byte in a name or URL still yields an answer.
  const std::vector<JsonCase> cases = {
      {"response", to_json_text(ResolveResponse{id, std::nullopt, std::nullopt}),
       R"({"channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw","channel_name":null,"channel_handle":null})"},
      {"response with names", to_json_text(ResolveResponse{id, "Caf\xC3\xA9 \"A\"", "@cafe"}),
       "{\"channel_id\":\"UCuAXFkgsw1L7xaCfnd5JJOw\",\"channel_name\":\"Caf\xC3\xA9 \\\"A\\\"\","
       "\"channel_handle\":\"@cafe\"}"},
      {"empty response", to_json_text(ResolveResponse{"", std::nullopt, std::nullopt}),
       R"({"channel_id":"","channel_name":null,"channel_handle":null})"},
      {"error", to_json_value(CommandError{"RESOLVER_BAD_INPUT", "bad input: x"}),
       R"({"code":"RESOLVER_BAD_INPUT","message":"bad input: x"})"},
      {"error with empty code", to_json_value(CommandError{"", "server rejected request (503): "}),
       R"({"code":"","message":"server rejected request (503): "})"},
      {"escapes and UTF-8", to_json_value(CommandError{"A\"B", "caf\xC3\xA9 \\ /\r\x1f"}),
       "{\"code\":\"A\\\"B\",\"message\":\"caf\xC3\xA9 \\\\ /\\r\\u001f\"}"},
      {"invalid UTF-8 is replaced",
       to_json_text(ResolveResponse{"a\xFF"
                                    "b",
                                    std::nullopt, std::nullopt}),
       "{\"channel_id\":\"a\xEF\xBF\xBD"
       "b\",\"channel_name\":null,\"channel_handle\":null}"},
      {"bulk", to_json_text(bulk),
       R"({"results":[{"url":" UCuAXFkgsw1L7xaCfnd5JJOw ","channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw","error":null,)"
       R"("channel_name":"Hospital \"Records\"","channel_handle":"@hospitalrecords"},)"
       R"({"url":"","channel_id":null,"error":"bad input: unrecognised input",)"
       R"("channel_name":null,"channel_handle":null},)"
       R"({"url":"say \"hi\"\\\n\t\u0001","channel_id":null,"error":"network: reset",)"
       R"("channel_name":null,"channel_handle":null}],)"
       R"("succeeded":1,"failed":2})"},
      {"bulk without rows", to_json_text(BulkResponse{}),
       R"({"results":[],"succeeded":0,"failed":0})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.name;
    // Besides exact bytes, every output must parse as JSON.
    EXPECT_TRUE(nlohmann::json::accept(c.got)) << c.name;
  }
}

// The rejection object has exactly two string members, and the starts_with check pins "code" as
// the first key.
TEST(JsonWriters, RejectionObjectHasExactlyCodeAndMessage) {
  const auto value =
      nlohmann::json::parse(to_json_value(CommandError{"NETWORK", "network error: x"}));
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.size(), 2u);
  EXPECT_TRUE(value.at("code").is_string());
  EXPECT_TRUE(value.at("message").is_string());
  EXPECT_TRUE(to_json_value(CommandError{"a", "b"}).starts_with(R"({"code":)"));
}

struct ListCase {
  std::size_t size;
  std::size_t limit;
  std::optional<CommandError> expected;
};

TEST(BulkList, EmptyThenTooManyBeforeAnyLookup) {
  // For example, 51 entries against the limit of 50 gives BULK_TOO_MANY "max 50 URLs per request,
  // got 51". With SIZE_MAX as the limit, no size is too many.
  const std::vector<ListCase> cases = {
      {0, MAX_BULK_URLS, CommandError{"BULK_EMPTY", "no URLs provided"}},
      {0, 0, CommandError{"BULK_EMPTY", "no URLs provided"}},  // empty is checked first
      {1, MAX_BULK_URLS, std::nullopt},
      {50, MAX_BULK_URLS, std::nullopt},
      {51, MAX_BULK_URLS, CommandError{"BULK_TOO_MANY", "max 50 URLs per request, got 51"}},
      {1000, MAX_BULK_URLS, CommandError{"BULK_TOO_MANY", "max 50 URLs per request, got 1000"}},
      {1000, SIZE_MAX, std::nullopt},  // the command-line tool's unlimited form
  };
  for (const auto& c : cases) {
    // The entries' contents do not matter: check_bulk_list only looks at the count, before any
    // lookup.
    const std::vector<std::string> urls(c.size, "x");
    auto checked = check_bulk_list(urls, c.limit);
    if (c.expected) {
      ASSERT_FALSE(checked.ok()) << c.size;
      EXPECT_EQ(checked.error(), *c.expected);
    } else {
      EXPECT_TRUE(checked.ok()) << c.size;
    }
  }
  // Pins the constant, so the "max 50" texts in the table stay in step with it.
  EXPECT_EQ(MAX_BULK_URLS, 50u);
}

}  // namespace
}  // namespace velqor::commands
