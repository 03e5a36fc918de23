// The page client: one GET with a desktop browser's User-Agent, HTTPS only, a 10-second limit on
// the whole exchange, and the body decoded to text.
#include <string>

#include "http/http.hpp"
#include "local_resolver/local_resolver.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver {
namespace {

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
constexpr long TOTAL_TIMEOUT_MS = 10'000;
constexpr long MAX_REDIRECTS = 10;

std::string status_text(const std::string& url, long status) {
  std::string_view phrase = http::reason_phrase(status);
  if (phrase.empty()) phrase = "<unknown status code>";
  std::string code = std::to_string(status);
  while (code.size() < 3) code.insert(code.begin(), '0');
  return url + " returned HTTP " + code + " " + std::string(phrase);
}

}  // namespace

// The page's declared charset is ignored: pages are read as UTF-8, ill-formed bytes replaced.
std::string decode_utf8_lossy(std::string_view bytes) { return utf8::decode_lossy(bytes); }

Result<std::string, ResolveError> fetch_page_text(const std::string& url, const PageBatch* batch) {
  http::Request request;
  request.method = "GET";
  request.url = url;
  request.user_agent = USER_AGENT;
  request.total_timeout_ms = TOTAL_TIMEOUT_MS;
  request.roots = http::Roots::System;
  request.error_body = http::ErrorBody::Skip;  // a failed status is reported without its body
  request.max_redirects = MAX_REDIRECTS;
  request.send_referer = true;
  if (batch != nullptr) request.share = &batch->share();

  auto response = http::perform(request);
  if (!response) return Err(ResolveError{ErrorKind::Network, std::move(response.error().text)});
  if (response->status < 200 || response->status > 299) {
    return Err(ResolveError{ErrorKind::Network, status_text(url, response->status)});
  }
  return decode_utf8_lossy(response->body);
}

}  // namespace velqor::local_resolver
