// The cost of the channel's name and handle on the real captured pages: read_channel_names after
// extract_owner, beside extract_owner alone, in ms per page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "local_resolver/local_resolver.hpp"
#include "shared_pages.hpp"

namespace {

using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::read_channel_names;

// One pair of benchmarks per page that has an owner; none when the pages are absent. The reader
// gets the bytes as fetched, as in a lookup.
const int REGISTERED = [] {
  for (velqor::bench::SharedPage& shared : velqor::bench::shared_pages()) {
    auto text = std::make_shared<std::string>(std::move(shared.bytes));
    const auto id = extract_channel_id(*text);
    if (!id) continue;
    const std::string& page = shared.name;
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
