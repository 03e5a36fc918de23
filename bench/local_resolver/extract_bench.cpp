// Extraction speed on the real captured pages, per page and for all of them together:
// extract_channel_id on the bytes as fetched (the scan, with gumbo only where the scan proves
// nothing), the reference path (gumbo's tree of the whole page), the stripped parse, and decoding
// (which only the gumbo paths pay now), in ms per page and MB/s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "local_resolver/extraction_paths.hpp"
#include "local_resolver/local_resolver.hpp"
#include "shared_pages.hpp"

namespace {

using velqor::local_resolver::decode_utf8_lossy;
using velqor::local_resolver::extract_channel_id;
using velqor::local_resolver::find_channel_json;
namespace extraction = velqor::local_resolver::extraction;

void report(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["page_KB"] = static_cast<double>(bytes) / 1024.0;
}

// Pathological nesting before the canonical link: answered by the scan (or refused) in time
// linear in the size, where gumbo's tree construction grows with the square of the depth.
const int NESTING_REGISTERED = [] {
  // The prefixes make the scan leave the answer to the tree: a first canonical link whose rel it
  // does not decode, or a select, after which it no longer follows the tree.
  struct Nesting {
    const char* name;
    std::string prefix;
    std::string open;
    int depth;
  };
  for (const Nesting& n :
       {Nesting{"div-20000", "", "<div>", 20000},
        {"div-100000", "", "<div>", 100000},
        {"b-100000", "", "<b>", 100000},
        {"table-cell-div-30000", "", "<table><tr><td><div>", 30000},
        {"rb-40000-after-undecided-link", "<link rel=\"&amp;\">", "<rb>", 40000},
        {"self-closing-div-40000-after-select", "<select></select>", "<div/>", 40000},
        {"div-40000-after-select-svg-style", "<select></select><svg><style>", "<div>", 40000}}) {
    auto html = std::make_shared<std::string>(n.prefix);
    for (int i = 0; i < n.depth; ++i) *html += n.open;
    *html += "<link rel=canonical href=\"/channel/UCaaaaaaaaaaaaaaaaaaaaaa\">";
    benchmark::RegisterBenchmark((std::string("ExtractNested/") + n.name).c_str(),
                                 [html](benchmark::State& state) {
                                   for (auto _ : state) {
                                     benchmark::DoNotOptimize(extract_channel_id(*html));
                                   }
                                   report(state, html->size());
                                 })
        ->Unit(benchmark::kMillisecond);
    // What a guard that lets the page through would cost: gumbo's tree of the stripped text.
    if (!n.prefix.empty()) {
      benchmark::RegisterBenchmark(
          (std::string("StrippedParseNested/") + n.name).c_str(),
          [html](benchmark::State& state) {
            for (auto _ : state) {
              benchmark::DoNotOptimize(extraction::by_stripped_parse(*html));
            }
            report(state, html->size());
          })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  return 0;
}();

// Registered at start-up, one benchmark per page; none when the pages are absent.
const int REGISTERED = [] {
  const std::vector<velqor::bench::SharedPage> pages = velqor::bench::shared_pages();
  if (pages.empty()) return 0;
  auto all = std::make_shared<std::vector<std::string>>();
  for (const auto& page : pages) all->push_back(page.bytes);  // bytes, as fetched
  std::size_t all_bytes = 0;
  for (const std::string& text : *all) all_bytes += text.size();
  benchmark::RegisterBenchmark("Extract/all-pages", [all, all_bytes](benchmark::State& state) {
    for (auto _ : state) {
      for (const std::string& text : *all) benchmark::DoNotOptimize(extract_channel_id(text));
    }
    report(state, all_bytes);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FullParse/all-pages", [all, all_bytes](benchmark::State& state) {
    for (auto _ : state) {
      for (const std::string& text : *all) {
        benchmark::DoNotOptimize(extraction::by_full_parse(text));
      }
    }
    report(state, all_bytes);
  })->Unit(benchmark::kMillisecond);
  for (const auto& page : pages) {
    const std::string& name = page.name;
    auto bytes = std::make_shared<std::string>(page.bytes);
    auto text = bytes;  // extraction reads the bytes as fetched
    benchmark::RegisterBenchmark(("Extract/" + name).c_str(), [text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(extract_channel_id(*text));
      report(state, text->size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("FullParse/" + name).c_str(), [text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(extraction::by_full_parse(*text));
      report(state, text->size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("StrippedParse/" + name).c_str(), [text](
                                                                        benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(extraction::by_stripped_parse(*text));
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
