// Classification throughput on a mixed table of inputs (one of each kind), allocations per
// classification, and the channel-ID search over a page-sized text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "local_resolver/local_resolver.hpp"
#include "test_support/allocation_counter.hpp"

namespace {

namespace lr = velqor::local_resolver;

const std::string ID = "UCuAXFkgsw1L7xaCfnd5JJOw";

const std::vector<std::string>& mixed_inputs() {
  static const std::vector<std::string> inputs = {
      "  " + ID + " ",                                             // DirectId
      "https://www.youtube.com/channel/" + ID + "/videos",         // DirectId from a path
      "@SomeHandle",                                               // Handle
      "https://m.youtube.com/@SomeHandle",                         // Handle
      "https://www.youtube.com/user/SomeUser",                     // User
      "https://www.youtube.com/c/SomeCustomName",                  // Custom
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PLabc",    // Video
      "https://youtu.be/dQw4w9WgXcQ?t=42",                         // Video (short link)
      "https://www.youtube.com/shorts/dQw4w9WgXcQ",                // Video
      "https://www.youtube.com/playlist?list=PLrAXtmErZgOeiKm4s",  // Playlist
      "https://example.com/@SomeHandle",                           // BadInput (host)
      "not a url",                                                 // BadInput (no scheme)
  };
  return inputs;
}

void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(velqor::test::allocation_count() - before) /
                         static_cast<double>(state.iterations()));
}

void BM_ClassifyMixed(benchmark::State& state) {
  const auto& inputs = mixed_inputs();
  std::size_t i = 0;
  const std::size_t before = velqor::test::allocation_count();
  for (auto _ : state) {
    auto result = lr::classify_input(inputs[i]);
    benchmark::DoNotOptimize(result);
    if (++i == inputs.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  report_allocations(state, before);
}
BENCHMARK(BM_ClassifyMixed);

void BM_ClassifyDirectId(benchmark::State& state) {
  const std::string input = "  " + ID + " ";
  const std::size_t before = velqor::test::allocation_count();
  for (auto _ : state) {
    auto result = lr::classify_input(input);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  report_allocations(state, before);
}
BENCHMARK(BM_ClassifyDirectId);

// Each kind on its own, to see where the time goes.
void BM_ClassifyOne(benchmark::State& state) {
  const std::string& input = mixed_inputs()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(input);
  const std::size_t before = velqor::test::allocation_count();
  for (auto _ : state) {
    auto result = lr::classify_input(input);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  report_allocations(state, before);
}
BENCHMARK(BM_ClassifyOne)->DenseRange(0, 11);

// A 1.5 MB page-like text with many near misses ("channelId" keys with short values, quotes,
// non-ASCII text) and the one full key at the very end.
void BM_FindChannelJsonInPage(benchmark::State& state) {
  std::string page;
  const std::string filler =
      "<div class=\"x\" "
      "data-a=\"\xC3\xA9t\xC3\xA9\">\"channelId\":\"UCshort\",\"title\":\"t\"</div>\n";
  while (page.size() < 1'500'000) page += filler;
  page += "\"channelId\":\"" + ID + "\"";
  for (auto _ : state) {
    auto found = lr::find_channel_json(page);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_FindChannelJsonInPage)->Unit(benchmark::kMicrosecond);

}  // namespace
