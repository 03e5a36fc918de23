// CPU cost of parsing the URLs users copy from YouTube, and of decoding a watch URL's query.
#include <benchmark/benchmark.h>

#include <string>

#include "url/url.hpp"

namespace {

// Bytes processed is iterations times input length, so the handle case (36 characters) reports
// about 36 MB/s at one million parses a second; items give parses per second.
void parse_url(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    auto url = velqor::url::parse(input);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.SetItemsProcessed(state.iterations());
}

// Each capture registers parse_url under its own name, such as parse_url/handle, with one URL
// shape as input.
BENCHMARK_CAPTURE(parse_url, handle, std::string("https://www.youtube.com/@SomeChannel"));
BENCHMARK_CAPTURE(parse_url, channel,
                  std::string("https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv/videos"));
BENCHMARK_CAPTURE(parse_url, channel_mobile,
                  std::string("https://m.youtube.com/channel/UCabcdefghijklmnopqrstuv"));
BENCHMARK_CAPTURE(parse_url, channel_bare_host,
                  std::string("https://youtube.com/channel/UCabcdefghijklmnopqrstuv/"));
// Adds a path suffix, a query with two pairs and a fragment, so each part of the URL is split out.
BENCHMARK_CAPTURE(parse_url, channel_query_fragment,
                  std::string("https://www.youtube.com/channel/UCabcdefghijklmnopqrstuv/about"
                              "?view=0&sub_confirmation=1#top"));
// A tab inside the input makes the parser work on a cleaned copy.
BENCHMARK_CAPTURE(parse_url, channel_with_tab,
                  std::string("https://www.youtube.com/channel/\tUCabcdefghijklmnopqrstuv"));
BENCHMARK_CAPTURE(parse_url, watch,
                  std::string("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL1234&t=42s"));
BENCHMARK_CAPTURE(parse_url, short_link, std::string("https://youtu.be/dQw4w9WgXcQ?si=abcdef"));
// Upper-case scheme and host with an explicit port 443, to time case folding and port handling.
BENCHMARK_CAPTURE(parse_url, upper_case_with_port,
                  std::string("HTTPS://M.YouTube.com:443/user/SomeName/"));
// The host holds a two-byte UTF-8 sequence, to time non-ASCII host input.
BENCHMARK_CAPTURE(parse_url, non_ascii_host, std::string("https://www.y\xC3\xB6utube.com/@x"));

// The query holds a percent escape and a '+' so the decoder's escape paths run; there is no bytes
// counter, so only time per call is reported.
void decode_query(benchmark::State& state) {
  const std::string query = "v=dQw4w9WgXcQ&list=PL%2B1234&t=42s&si=a+b";
  for (auto _ : state) {
    auto pairs = velqor::url::parse_urlencoded(query);
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(decode_query);

}  // namespace
