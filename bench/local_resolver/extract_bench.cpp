// Extraction speed on the real captured pages: decoding, then the whole extract_channel_id (HTML
// parse, canonical-link walk, JSON search), per page, in ms per page and MB/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"

namespace {

namespace fs = std::filesystem;
using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::find_channel_json;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["page_KB"] = static_cast<double>(bytes) / 1024.0;
}

// Registered at start-up, one benchmark per page; none when the pages are absent.
const int REGISTERED = [] {
  const fs::path pages = fs::path(VELQOR_SHARED_DIR) / "pages";
  if (!fs::exists(pages)) return 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(pages)) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    auto text = std::make_shared<std::string>(decode_utf8_lossy(slurp(file)));
    auto bytes = std::make_shared<std::string>(slurp(file));
    benchmark::RegisterBenchmark(("Extract/" + name).c_str(), [text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(extract_channel_id(*text));
      report(state, text->size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Decode/" + name).c_str(), [bytes](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(decode_utf8_lossy(*bytes));
      report(state, bytes->size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("JsonSearch/" + name).c_str(), [text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(find_channel_json(*text));
      report(state, text->size());
    })->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
