// What one service call costs against a loopback server (a new connection and TLS handshake every
// time), how much of it the built-in roots add, and the price of writing a full bulk answer.
#include <benchmark/benchmark.h>

#include <string>

#include "api/api.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/seam.hpp"
#include "velqor/commands/commands.hpp"

namespace {

using velqor::test::HttpsServer;

// A full call: connect, handshake against the test authority, POST, decode.
void BM_ResolveRemoteLoopback(benchmark::State& state) {
  HttpsServer server;
  velqor::test::Reply reply =
      velqor::test::Reply::text(200, R"({"channel_id":"UCuAXFkgsw1L7xaCfnd5JJOw"})");
  reply.content_type = "application/json";
  server.on("/api/v1/resolve", reply);
  velqor::test::SeamGuard seam(server.port());
  for (auto _ : state) {
    auto got = velqor::api::resolve_remote("https://www.youtube.com/@velqor");
    if (!got.ok()) state.SkipWithError("the loopback call failed");
    benchmark::DoNotOptimize(got);
  }
  state.counters["connections_per_call"] =
      static_cast<double>(server.connection_count()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ResolveRemoteLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same handshake checked against the built-in roots (which refuse the test authority): the
// difference to the call above is mostly loading the 140-odd built-in certificates.
void BM_HandshakeAgainstBuiltinRoots(benchmark::State& state) {
  HttpsServer server;
  velqor::test::SeamGuard seam(server.port(), 0, "");
  for (auto _ : state) {
    auto got = velqor::api::resolve_remote("x");
    if (got.ok()) state.SkipWithError("the test authority must not be trusted");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_HandshakeAgainstBuiltinRoots)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteBulkResponseOf50(benchmark::State& state) {
  velqor::commands::BulkResponse response;
  for (int i = 0; i < 50; ++i) {
    if (i % 5 == 0) {
      response.results.push_back(
          {"not a channel " + std::to_string(i), std::nullopt, "bad input: unrecognised input"});
      ++response.failed;
    } else {
      response.results.push_back({"https://www.youtube.com/@handle" + std::to_string(i),
                                  "UCuAXFkgsw1L7xaCfnd5JJOw", std::nullopt});
      ++response.succeeded;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(velqor::commands::to_json_text(response));
}
BENCHMARK(BM_WriteBulkResponseOf50);

}  // namespace
