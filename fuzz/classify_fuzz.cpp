// Classification and the page URL on any text. Properties, for every target that is fetched:
// libcurl accepts the page URL as it is handed to it (a C string), the host libcurl connects to
// is the host classification accepted, no user name or password goes with it, and the WHATWG
// parser reads the same host from it.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "local_resolver/local_resolver.hpp"
#include "url/url.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/json_text.hpp"

namespace {

using namespace velqor::local_resolver;

struct CurlUrlFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct CurlStringFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringFree>;

// Shown as JSON strings, so that a NUL or a control character in them is visible.
[[noreturn]] void fail(std::string_view input, const std::string& page, const std::string& why) {
  std::fprintf(stderr, "input:    %s\npage URL: %s\n%s\n", velqor::compact_json(input).c_str(),
               velqor::compact_json(page).c_str(), why.c_str());
  std::abort();
}

// The host that classification accepted: www.youtube.com for the names it turns into a page of
// its own and for embed links (fetched as their video's watch page), else the host of the
// input's WHATWG parse.
std::string classified_host(const LookupTarget& target, std::string_view input) {
  if (target.kind == TargetKind::Handle || target.kind == TargetKind::User ||
      target.kind == TargetKind::Custom) {
    return std::string(WWW_HOST);
  }
  const auto parsed = velqor::url::parse(clean_input(input));
  if (!parsed) return {};
  std::string host = velqor::ascii::to_lower(parsed->host_text());
  if (host != SHORT_HOST && parsed->pathname().starts_with("/embed/")) return std::string(WWW_HOST);
  return host;
}

// A part of the URL as libcurl reads it, or nothing when libcurl has none.
std::optional<std::string> curl_part(CURLU* handle, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  const CurlString owned(text);
  return std::string(owned.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto target = classify_input(input);
  if (!target || target->kind == TargetKind::DirectId) return 0;
  const std::string page = page_url(*target);
  // The page client fetches HTTPS only and refuses any other scheme before a connection is made
  // (the HTTP layer's tests show it), so only an https page URL is ever handed on to connect.
  if (!page.starts_with("https://")) return 0;

  // The page client hands libcurl a C string; a NUL would end the URL early.
  if (page.find('\0') != std::string::npos) fail(input, page, "the page URL holds a NUL");
  const std::unique_ptr<CURLU, CurlUrlFree> handle(curl_url());
  if (!handle) std::abort();
  // The flags libcurl itself uses for CURLOPT_URL; the protocol is checked at connect time.
  if (curl_url_set(handle.get(), CURLUPART_URL, page.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    fail(input, page, "libcurl refuses the page URL");
  }
  const std::string expected = classified_host(*target, input);
  const auto host = curl_part(handle.get(), CURLUPART_HOST);
  if (!host || velqor::ascii::to_lower(*host) != expected) {
    fail(input, page,
         "libcurl connects to " + host.value_or("(no host)") + ", classification accepted " +
             expected);
  }
  if (curl_part(handle.get(), CURLUPART_USER) || curl_part(handle.get(), CURLUPART_PASSWORD)) {
    fail(input, page, "the page URL carries credentials");
  }
  const auto reparsed = velqor::url::parse(page);
  if (!reparsed || velqor::ascii::to_lower(reparsed->host_text()) != expected) {
    fail(input, page, "the WHATWG parser reads another host from the page URL");
  }
  return 0;
}
