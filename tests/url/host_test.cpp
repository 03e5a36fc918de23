// Host parsing and domain to ASCII against the Web Platform Tests' toascii.json and
// IdnaTestV2.json. Cases that differ only because ICU 72 implements an older Unicode version are
// listed in icu72_known_differences.txt; any other difference fails, and so does a listed case
// that passes now, so that the list stays exact.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "test_json.hpp"
#include "test_support/shared_data.hpp"
#include "url/url.hpp"

namespace velqor::url {
namespace {

// The list lives beside the test data, not with the shared third-party files.
constexpr const char* kKnownDifferences =
    VELQOR_TEST_DATA_DIR "/../url/icu72_known_differences.txt";

// Lines "file<TAB>escaped input<TAB>reason"; '#' starts a comment line.
std::set<std::string> load_known_differences(const std::string& file) {
  // Reads the fixed list path; file only selects which lines apply. A list that cannot be opened
  // yields an empty set. The line "toascii.json<TAB>abc<TAB>reason" adds "abc" when file is
  // "toascii.json".
  std::set<std::string> keys;
  std::ifstream in(kKnownDifferences);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    // A line without two tabs is reported as a failure and skipped.
    if (first == std::string::npos || second == std::string::npos) {
      ADD_FAILURE() << "malformed line in the known-differences list: " << line;
      continue;
    }
    if (line.substr(0, first) == file) keys.insert(line.substr(first + 1, second - first - 1));
  }
  return keys;
}

struct Outcome {
  bool ok = true;
  std::string detail;
};

// Appends each mismatch, so one outcome can name several fields.
void expect_equal(Outcome& outcome, const std::string& what, const std::string& actual,
                  const std::string& expected) {
  if (actual == expected) return;
  outcome.ok = false;
  outcome.detail +=
      " " + what + "=" + test::escape(actual) + " (expected " + test::escape(expected) + ")";
}

// new URL("https://" + input + "/x") as the WPT harness runs it.
Outcome check_as_url_host(const std::string& input, const std::optional<std::string>& output) {
  Outcome outcome;
  const std::optional<Url> url = parse("https://" + input + "/x");
  // An absent output means the input must fail to parse.
  if (!output) {
    if (url) {
      outcome.ok = false;
      outcome.detail = " parsed as " + test::escape(url->href()) + " (expected failure)";
    }
    return outcome;
  }
  if (!url) {
    outcome.ok = false;
    outcome.detail = " failed to parse (expected " + test::escape(*output) + ")";
    return outcome;
  }
  // With no port in the URL, host and hostname must both equal the expected output.
  expect_equal(outcome, "host", url->host_and_port(), *output);
  expect_equal(outcome, "hostname", url->host_text(), *output);
  expect_equal(outcome, "pathname", url->pathname(), "/x");
  expect_equal(outcome, "href", url->href(), "https://" + *output + "/x");
  return outcome;
}

Outcome check_domain_to_ascii(const std::string& input, const std::optional<std::string>& output) {
  Outcome outcome;
  const std::optional<std::string> result = domain_to_ascii(input);
  if (result != output) {
    outcome.ok = false;
    outcome.detail = " domain_to_ascii gave " + (result ? test::escape(*result) : "failure") +
                     " (expected " + (output ? test::escape(*output) : "failure") + ")";
  }
  return outcome;
}

struct Tally {
  int passed = 0;
  int failed = 0;
  int listed = 0;
};

enum class Checks { UrlHostOnly, UrlHostAndDomainToAscii };

// A file that cannot be loaded returns an all-zero tally; the callers' thresholds then fail.
Tally run_file(const std::string& file, Checks checks) {
  Tally tally;
  const auto records = test::load_json(std::string(VELQOR_SHARED_DIR "/data/") + file);
  if (!records) return tally;
  std::set<std::string> listed = load_known_differences(file);
  std::set<std::string> seen;
  for (const nlohmann::json& record : *records) {
    // Non-object records are comments in these files.
    if (!record.is_object()) continue;
    const std::string input = record.at("input").get<std::string>();
    // An empty input cannot be tested through the URL parser.
    if (input.empty()) continue;
    std::optional<std::string> output;
    // A null output in the JSON means failure is expected.
    if (!record.at("output").is_null()) output = record.at("output").get<std::string>();
    Outcome outcome = check_as_url_host(input, output);
    if (checks == Checks::UrlHostAndDomainToAscii) {
      const Outcome direct = check_domain_to_ascii(input, output);
      outcome.ok = outcome.ok && direct.ok;
      outcome.detail += direct.detail;
    }
    // The escaped input is the key, in the same form the list file uses.
    const std::string key = test::escape(input);
    seen.insert(key);
    const bool is_listed = listed.count(key) != 0;
    // Four cases: pass and unlisted counts as passed; fail and listed counts as a known
    // difference; a listed case that passes, or any other failure, counts as failed.
    if (outcome.ok && !is_listed) {
      ++tally.passed;
    } else if (!outcome.ok && is_listed) {
      ++tally.listed;
    } else if (outcome.ok) {
      ++tally.failed;
      ADD_FAILURE() << file << ": listed as a known difference but passes now: " << key;
    } else {
      ++tally.failed;
      ADD_FAILURE() << file << "\t" << key << "\t" << outcome.detail;
    }
  }
  // Entries that no record matched are failures too, so stale lines are removed.
  for (const std::string& key : listed) {
    if (seen.count(key) == 0) ADD_FAILURE() << file << ": listed input is not in the file: " << key;
  }
  std::printf("%s: %d passed, %d failed, %d listed as ICU 72 differences\n", file.c_str(),
              tally.passed, tally.failed, tally.listed);
  return tally;
}

TEST(UrlHost, WebPlatformTestsToAscii) {
  VELQOR_REQUIRE_SHARED_DATA(std::ifstream(VELQOR_SHARED_DIR "/data/toascii.json"),
                             VELQOR_SHARED_DIR "/data/toascii.json");
  const Tally tally = run_file("toascii.json", Checks::UrlHostAndDomainToAscii);
  // The minimum pass counts catch a data file that loads but is mostly empty or skipped.
  EXPECT_GT(tally.passed, 70);
  EXPECT_EQ(tally.failed, 0);
}

TEST(UrlHost, WebPlatformTestsIdnaTestV2) {
  VELQOR_REQUIRE_SHARED_DATA(std::ifstream(VELQOR_SHARED_DIR "/data/IdnaTestV2.json"),
                             VELQOR_SHARED_DIR "/data/IdnaTestV2.json");
  const Tally tally = run_file("IdnaTestV2.json", Checks::UrlHostOnly);
  EXPECT_GT(tally.passed, 2000);
  EXPECT_EQ(tally.failed, 0);
}

}  // namespace
}  // namespace velqor::url
