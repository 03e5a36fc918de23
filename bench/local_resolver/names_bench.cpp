// The cost of the channel's name and handle on the real captured pages: read_channel_names after
// extract_owner, beside extract_owner alone, in ms per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"

namespace {

namespace fs = std::filesystem;
using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::read_channel_names;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// One pair of benchmarks per page that has an owner; none when the pages are absent.
const int REGISTERED = [] {
  const fs::path pages = fs::path(VELQOR_SHARED_DIR) / "pages";
  if (!fs::exists(pages)) return 0;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(pages)) {
    if (entry.path().extension() == ".html") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto text = std::make_shared<std::string>(decode_utf8_lossy(slurp(file)));
    const auto id = extract_channel_id(*text);
    if (!id) continue;
    const std::string page = file.stem().string();
    benchmark::RegisterBenchmark(("Owner/" + page).c_str(), [text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(extract_channel_id(*text));
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Names/" + page).c_str(), [text, id](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(read_channel_names(*text, *id));
    })->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace
