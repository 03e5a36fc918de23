// The page client: one GET with a desktop browser's User-Agent and the site's fixed consent
// cookie, HTTPS only, redirects only among the site's own hosts, a 10-second limit on the whole
// exchange, compression offered, a 32 MiB limit on the body (received and decoded), and the body
// handed on as received.
#include <optional>
#include <string>

#include "http/http.hpp"
#include "local_resolver/local_resolver.hpp"
#include "url/url.hpp"
#include "velqor/common/ascii.hpp"
#include "velqor/common/utf8.hpp"

namespace velqor::local_resolver {
namespace {

constexpr const char* USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
constexpr long TOTAL_TIMEOUT_MS = 10'000;
constexpr long MAX_REDIRECTS = 10;
// Visitors from the EU without a consent cookie are sent from every page to the consent page,
// which names no channel. Readers of the site's pages send this one fixed answer instead.
constexpr const char* CONSENT_COOKIE = "SOCS=CAI";
// Real pages are under 2 MB; past this a page is not one of the site's.
constexpr long long MAX_PAGE_BYTES = 32LL * 1024 * 1024;

// Only a redirect lands on the consent page: classification never asks for it (a consent link is
// read through the link it continues to), so the URL is parsed only when the site moved us.
bool is_consent_page(const std::string& requested, const std::string& effective_url) {
  if (effective_url == requested) return false;
  const std::optional<url::Url> parsed = url::parse(effective_url);
  if (!parsed) return false;
  return ascii::to_lower(parsed->host_text()) == CONSENT_HOST;
}

std::string status_text(const std::string& url, long status) {
  std::string_view phrase = http::reason_phrase(status);
  if (phrase.empty()) phrase = "<unknown status code>";
  std::string code = std::to_string(status);
  while (code.size() < 3) code.insert(code.begin(), '0');
  return url + " returned HTTP " + code + " " + std::string(phrase);
}

}  // namespace

// The page's declared charset is ignored: text is read as UTF-8, ill-formed bytes replaced.
std::string decode_utf8_lossy(std::string_view bytes) { return utf8::decode_lossy(bytes); }

Result<std::string, ResolveError> fetch_page_text(const std::string& url, std::string_view shown,
                                                  const LookupOptions& options) {
  const std::string page(shown.empty() ? std::string_view(url) : shown);
  http::Request request;
  request.method = "GET";
  request.url = url;
  request.shown = page;
  request.user_agent = USER_AGENT;
  request.cookie = CONSENT_COOKIE;
  request.total_timeout_ms = TOTAL_TIMEOUT_MS;
  request.roots = http::Roots::System;
  request.error_body = http::ErrorBody::Skip;  // a failed status is reported without its body
  request.max_redirects = MAX_REDIRECTS;
  request.send_referer = true;
  request.redirect_hosts = {std::string(MAIN_HOST), std::string(WWW_HOST), std::string(MOBILE_HOST),
                            std::string(SHORT_HOST), std::string(CONSENT_HOST)};
  // A page is 5-10 times smaller compressed: on a slow link that decides whether it arrives
  // within the time-out. The limit below also holds for the decoded body.
  request.compression = http::Compression::Offered;
  request.max_body_bytes = MAX_PAGE_BYTES;
  request.abandon = options.cancel;
  if (options.batch != nullptr) request.share = &options.batch->share();

  auto response = http::perform(request);
  if (!response) {
    http::Error& error = response.error();
    if (error.abandoned) return Err(ResolveError{ErrorKind::Cancelled, {}});
    switch (error.failure) {
      case http::Failure::RedirectRefused:
        return Err(ResolveError{ErrorKind::Network,
                                "redirected away from the site to " + error.redirect_host});
      case http::Failure::BodyTooLarge:
        return Err(ResolveError{ErrorKind::Network, "page larger than 32 MiB: " + page});
      case http::Failure::Transfer:
        break;
    }
    return Err(ResolveError{ErrorKind::Network, std::move(error.text)});
  }
  const long status = response->status;
  if (status < 200 || status > 299) {
    // Only "does not exist" is final; any other status may pass (a busy or blocked site).
    const ErrorKind kind =
        status == 404 || status == 410 ? ErrorKind::NotFound : ErrorKind::Network;
    return Err(ResolveError{kind, status_text(page, status)});
  }
  if (is_consent_page(url, response->effective_url)) {
    return Err(ResolveError{ErrorKind::Parse,
                            "the site answered with its cookie-consent page for " + page});
  }
  return std::move(response->body);
}

}  // namespace velqor::local_resolver
