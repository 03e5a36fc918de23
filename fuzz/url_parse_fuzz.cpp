// The WHATWG URL parser on any bytes, alone and against a base URL. Property: the serializer's
// output is a fixed point, i.e. a serialization parses again to a URL that serializes to itself
// (https://url.spec.whatwg.org/#url-serializing keeps that so, for example with "/." before a
// path that starts with "//" when there is no host).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.hpp"
#include "velqor/common/json_text.hpp"

namespace {

void check_round_trip(const velqor::url::Url& url, std::string_view input) {
  for (const bool exclude_fragment : {false, true}) {
    const std::string serialized = url.href(exclude_fragment);
    const auto again = velqor::url::parse(serialized);
    if (!again || again->href() != serialized) {
      // As JSON strings, so that a NUL or a control character in them is visible.
      std::fprintf(stderr, "input:      %s\nserialized: %s\nreparsed:   %s\n",
                   velqor::compact_json(input).c_str(), velqor::compact_json(serialized).c_str(),
                   again ? velqor::compact_json(again->href()).c_str() : "(failure)");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // One base of each kind a relative input can meet: special with credentials, and non-special.
  static const auto special_base = velqor::url::parse("https://u:p@www.youtube.com:8443/a/b?q#f");
  static const auto opaque_base = velqor::url::parse("web+demo://h/x/y?q");
  if (!special_base || !opaque_base) std::abort();

  if (const auto url = velqor::url::parse(input)) check_round_trip(*url, input);
  for (const velqor::url::Url* base : {&*special_base, &*opaque_base}) {
    if (const auto url = velqor::url::parse(input, base)) check_round_trip(*url, input);
  }
  (void)velqor::url::parse_urlencoded(input);
  return 0;
}
