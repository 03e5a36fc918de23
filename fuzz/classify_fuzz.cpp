// Classification and the page URL on any text. Properties, for every target that is fetched:
// libcurl accepts the page URL as it is handed to it (a C string), the WHATWG parser and libcurl
// read the same host from it, that host is one the page client fetches from (the www host for a
// name's page), and no user name or password goes with it.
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

bool is_fetched_host(std::string_view host) {
  return host == MAIN_HOST || host == WWW_HOST || host == MOBILE_HOST || host == SHORT_HOST;
}

bool is_name(TargetKind kind) {
  return kind == TargetKind::Handle || kind == TargetKind::User || kind == TargetKind::Custom ||
         kind == TargetKind::Vanity;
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
  const std::string& page = target->page_url;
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
  const auto reparsed = velqor::url::parse(page);
  if (!reparsed) fail(input, page, "the WHATWG parser refuses the page URL");
  const std::string expected = velqor::ascii::to_lower(reparsed->host_text());
  if (!is_fetched_host(expected) || (is_name(target->kind) && expected != WWW_HOST)) {
    fail(input, page, "the page is on " + expected + ", a host the page client does not fetch");
  }
  const auto host = curl_part(handle.get(), CURLUPART_HOST);
  if (!host || velqor::ascii::to_lower(*host) != expected) {
    fail(input, page,
         "libcurl connects to " + host.value_or("(no host)") + ", the WHATWG parser reads " +
             expected);
  }
  if (curl_part(handle.get(), CURLUPART_USER) || curl_part(handle.get(), CURLUPART_PASSWORD)) {
    fail(input, page, "the page URL carries credentials");
  }
  return 0;
}
