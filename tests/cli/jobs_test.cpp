// velqor-cli's batch path with --jobs 8 against the loopback server: every page fetched once,
// written in input order, and no more connections than workers (each worker keeps its own; DNS
// answers and TLS sessions are shared). The ThreadSanitizer stage of the test command runs this
// program too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runner.hpp"
#include "test_support/https_server.hpp"
#include "test_support/seam.hpp"

namespace {

using velqor::test::HttpsServer;
using velqor::test::RecordedRequest;
using velqor::test::Reply;

// A distinct channel ID per page: "UC", 20 letters, then the page's two-digit number.
std::string channel_of(int page) {
  const std::string number = std::to_string(100 + page).substr(1);
  return "UC" + std::string(20, 'j') + number;
}

std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

TEST(CliJobs, EightWorkersResolveABatchInOrder) {
  constexpr int INPUTS = 48;
  constexpr int JOBS = 8;
  HttpsServer server;
  for (int page = 0; page < INPUTS; ++page) {
    // Bodies in paced pieces, so that the workers' transfers overlap.
    Reply reply = Reply::text(200, "<link rel=canonical href=\"https://www.youtube.com/channel/" +
                                       channel_of(page) + "\">" + std::string(20000, ' '));
    reply.chunk_size = 4096;
    reply.chunk_interval = std::chrono::milliseconds(2);
    server.on("/@page" + std::to_string(page), reply);
  }
  velqor::test::SeamGuard seam(server.port());

  std::string lines;
  std::string expected = "url,channel_id,error,channel_name,channel_handle\n";
  for (int page = 0; page < INPUTS; ++page) {
    lines += "@page" + std::to_string(page) + "\n";
    expected +=
        "\"@page" + std::to_string(page) + "\",\"" + channel_of(page) + "\",\"\",\"\",\"\"\n";
  }
  std::istringstream in(lines);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  const int status =
      velqor::cli::run_cli({"--format", "csv", "--jobs", std::to_string(JOBS), "-"}, in, out, err);
  const std::string written = read_all(out);
  const std::string errors = read_all(err);
  std::fclose(out);
  std::fclose(err);

  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(written, expected);
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(INPUTS));
  EXPECT_LE(server.connection_count(), JOBS);
}

}  // namespace
