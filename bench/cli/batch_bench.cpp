// 50 inputs through velqor-cli's batch path (one run: shared connection, TLS sessions and DNS;
// --jobs 1 and 4) next to 50 GETs of the same page each with a fresh libcurl handle, against the
// loopback server serving a captured channel page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "runner.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_get.hpp"
#include "test_support/seam.hpp"

namespace {

namespace fs = std::filesystem;
using velqor::test::HttpsServer;
using velqor::test::Reply;

// Both the fresh-handle GETs and the CLI batch send this many requests per iteration, so their
// per-iteration times compare the same 50 fetches of one page.
constexpr int INPUTS = 50;
constexpr const char* URL = "https://www.youtube.com/@PageOwner";

// The server stays null when the captured page is missing; every benchmark checks that and skips
// instead of timing a server that serves nothing.
struct Setup {
  std::unique_ptr<HttpsServer> server;
  std::vector<std::string> connect_to;
  Setup() {
    const fs::path page =
        fs::path(VELQOR_SHARED_DIR) / "pages" / "handle-hospitalrecords-videos-2025.html";
    if (!fs::exists(page)) return;
    server = std::make_unique<HttpsServer>();
    server->on("/@PageOwner", Reply::text(200, velqor::test::read_file(page.string())));
    connect_to = velqor::test::connect_to_entries(server->port());
  }
};

// A function-local static, so the loopback server is started once, on first use, and shared by all
// three benchmarks and their repetitions.
Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_FiftyFreshHandleGets(benchmark::State& state) {
  Setup& s = setup();
  if (!s.server) return state.SkipWithError("no captured pages in ../shared/pages");
  const std::string ca = velqor::test::test_certs().ca_file;
  for (auto _ : state) {
    for (int i = 0; i < INPUTS; ++i) {
      benchmark::DoNotOptimize(velqor::test::plain_get(URL, ca, s.connect_to));
    }
  }
}

// Each iteration is one run_cli call that reads 50 "@PageOwner" lines from standard input ("-"),
// so connections, TLS sessions and DNS can be reused inside the run; jobs is passed through as the
// --jobs value.
void cli_batch(benchmark::State& state, const char* jobs) {
  Setup& s = setup();
  if (!s.server) return state.SkipWithError("no captured pages in ../shared/pages");
  // For the whole benchmark, the guard points the program's connections at the loopback server's
  // port.
  velqor::test::SeamGuard seam(s.server->port());
  std::string lines;
  for (int i = 0; i < INPUTS; ++i) lines += "@PageOwner\n";
  // Output and errors both go to /dev/null, so writing the CSV costs little and prints nothing.
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    std::istringstream in(lines);
    // A nonzero exit aborts the benchmark rather than reporting the time of a run that did not
    // resolve its inputs.
    if (velqor::cli::run_cli({"--format", "csv", "--jobs", jobs, "-"}, in, sink, sink) != 0) {
      std::abort();
    }
  }
  std::fclose(sink);
}

void BM_CliBatchJobs1(benchmark::State& state) { cli_batch(state, "1"); }
void BM_CliBatchJobs4(benchmark::State& state) { cli_batch(state, "4"); }

// MinTime(2) and real time, because the work is network waiting on threads rather than CPU on the
// benchmark thread.
BENCHMARK(BM_FiftyFreshHandleGets)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CliBatchJobs1)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_CliBatchJobs4)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
