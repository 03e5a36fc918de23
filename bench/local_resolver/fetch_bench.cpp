// A whole resolve for a handle against the loopback server serving the largest captured page,
// side by side with a plain libcurl GET of the same URL (fresh handle, body into memory, same CA
// file). Counters split our time into connect + TLS, reading the body, decoding, and extraction
// (HTML parse and walk) versus the JSON search alone; a second pair of runs loads the whole system
// bundle as well, which is what a production fetch pays for its trusted roots.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "http/http.hpp"
#include "local_resolver/local_resolver.hpp"
#include "test_support/certs.hpp"
#include "test_support/https_server.hpp"
#include "test_support/plain_get.hpp"
#include "test_support/seam.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velqor::test::HttpsServer;
using velqor::test::Reply;

constexpr const char* INPUT = "@PageOwner";
constexpr const char* URL = "https://www.youtube.com/@PageOwner";
constexpr const char* SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

fs::path largest_page() {
  const fs::path pages = fs::path(VELQOR_SHARED_DIR) / "pages";
  fs::path best;
  std::uintmax_t best_size = 0;
  if (!fs::exists(pages)) return best;
  for (const auto& entry : fs::directory_iterator(pages)) {
    if (entry.path().extension() == ".html" && entry.file_size() > best_size) {
      best = entry.path();
      best_size = entry.file_size();
    }
  }
  return best;
}

// The server and the CA files live for the whole benchmark run.
struct Setup {
  std::string page;
  std::unique_ptr<HttpsServer> server;
  std::vector<std::string> connect_to;
  std::string test_ca;
  std::string bundle_plus_test_ca;

  Setup() {
    const fs::path file = largest_page();
    if (file.empty()) return;
    page = velqor::test::read_file(file.string());
    server = std::make_unique<HttpsServer>();
    server->on("/@PageOwner", Reply::text(200, page));
    connect_to = velqor::test::connect_to_entries(server->port());
    test_ca = velqor::test::test_certs().ca_file;
    bundle_plus_test_ca = velqor::test::test_certs().dir + "/bundle-plus-test-ca.pem";
    std::ofstream out(bundle_plus_test_ca, std::ios::binary);
    out << velqor::test::read_file(SYSTEM_BUNDLE) << velqor::test::read_file(test_ca);
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// The baseline: what any libcurl program does to GET a page into memory.
double plain_get_ms(const std::string& ca_file, const std::vector<std::string>& connect_to) {
  const auto start = Clock::now();
  benchmark::DoNotOptimize(velqor::test::plain_get(URL, ca_file, connect_to));
  return ms_since(start);
}

void side_by_side(benchmark::State& state, bool system_bundle) {
  Setup& s = setup();
  if (!s.server) {
    state.SkipWithError("no captured pages in ../shared/pages");
    return;
  }
  const std::string& ca_file = system_bundle ? s.bundle_plus_test_ca : s.test_ca;
  velqor::http::testing::set_overrides({s.connect_to, ca_file});
  // Medians, not means: the machine is shared, and one descheduled run would skew a mean.
  std::vector<double> plain, ours, fetch, setup_tls, body, decode, extract, json;
  bool plain_first = true;
  for (auto _ : state) {
    // Our resolve as one call: classify, fetch, decode, extract.
    auto start = Clock::now();
    auto id = velqor::local_resolver::resolve_channel_id(INPUT);
    ours.push_back(ms_since(start));
    if (!id.ok()) std::abort();

    // Our fetch alone against the plain GET, in alternating order so that neither always runs
    // on a warmer cache; then the remaining steps one by one, for the split.
    velqor::http::Request request;
    request.url = URL;
    request.user_agent = "Mozilla/5.0";
    request.total_timeout_ms = 10000;
    request.error_body = velqor::http::ErrorBody::Skip;
    request.send_referer = true;
    if (plain_first) plain.push_back(plain_get_ms(ca_file, s.connect_to));
    start = Clock::now();
    auto response = velqor::http::perform(request);
    fetch.push_back(ms_since(start));
    if (!plain_first) plain.push_back(plain_get_ms(ca_file, s.connect_to));
    plain_first = !plain_first;
    if (!response.ok()) std::abort();
    const auto& timings = response->timings;
    setup_tls.push_back(static_cast<double>(timings.tls_done_us) / 1000.0);
    body.push_back(static_cast<double>(timings.total_us - timings.first_byte_us) / 1000.0);
    start = Clock::now();
    const std::string text = velqor::local_resolver::decode_utf8_lossy(response->body);
    decode.push_back(ms_since(start));
    start = Clock::now();
    benchmark::DoNotOptimize(velqor::local_resolver::extract_channel_id(text));
    extract.push_back(ms_since(start));
    start = Clock::now();
    benchmark::DoNotOptimize(velqor::local_resolver::find_channel_json(text));
    json.push_back(ms_since(start));
  }
  velqor::http::testing::clear_overrides();
  state.counters["plain_get_ms"] = median(plain);
  state.counters["our_resolve_ms"] = median(ours);
  state.counters["our_fetch_ms"] = median(fetch);
  state.counters["fetch_vs_plain"] = median(fetch) / median(plain);
  state.counters["connect_tls_ms"] = median(setup_tls);
  state.counters["read_body_ms"] = median(body);
  state.counters["decode_ms"] = median(decode);
  state.counters["extract_ms"] = median(extract);
  state.counters["json_search_ms"] = median(json);
}

void BM_ResolveVsPlainGet_TestCa(benchmark::State& state) { side_by_side(state, false); }
void BM_ResolveVsPlainGet_SystemBundle(benchmark::State& state) { side_by_side(state, true); }

BENCHMARK(BM_ResolveVsPlainGet_TestCa)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ResolveVsPlainGet_SystemBundle)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
