// One HTTP exchange over libcurl: a fresh easy handle per call, HTTPS only, the answer in memory.
// This file and the trust store beside it are the only ones of the program that include curl.
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/http.hpp"
#include "trust_store.hpp"
#include "velqor/common/ascii.hpp"

namespace velqor::http {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// How often an abandonable exchange looks at its flag while it waits for the network.
constexpr int ABANDON_POLL_MS = 25;
// The longest wait between two looks at an exchange that nobody can abandon; libcurl's own
// timers (the total time-out) still end the wait earlier.
constexpr int IDLE_POLL_MS = 1000;

// A body's declared length is only a hint for the first allocation; a lying server must not make
// us allocate gigabytes before a byte has arrived.
constexpr curl_off_t MAX_RESERVE = curl_off_t{64} * 1024 * 1024;

// libcurl's global set-up, once per process before the first handle of any kind.
CURLcode global_init() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
  return result;
}

std::mutex g_overrides_mutex;
testing::Overrides g_overrides;

testing::Overrides current_overrides() {
  std::lock_guard lock(g_overrides_mutex);
  return g_overrides;
}

// Appends each entry to a curl_slist; false when libcurl could not allocate.
bool append_all(Slist& list, const std::vector<std::string>& entries) {
  for (const auto& entry : entries) {
    curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
  }
  return true;
}

// The state one transfer's callbacks share.
struct Transfer {
  CURL* handle = nullptr;
  ErrorBody error_body = ErrorBody::Read;
  const std::vector<std::string>* redirect_hosts = nullptr;  // empty: any host
  curl_off_t max_body = 0;  // 0: no limit; holds for the bytes received and the decoded body
  std::string body;
  std::string location;      // the first non-empty Location of the response head being read
  long final_status = 0;     // set once the head of the answer that is not followed ends
  std::string refused_host;  // a redirect's host outside redirect_hosts
  bool stopped_at_head = false;
  bool too_large = false;
  bool out_of_memory = false;
};

// The host a Location leads to, resolved against the current URL as libcurl resolves it when it
// follows (same parser, same flags); nothing when libcurl could not follow it either.
std::optional<std::string> redirect_target_host(CURL* handle, const std::string& location) {
  char* current = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current) != CURLE_OK || !current) {
    return std::nullopt;
  }
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, current, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host) return std::nullopt;
  std::string text = ascii::to_lower(host);
  curl_free(host);
  return text;
}

bool redirect_allowed(const Transfer& transfer, std::string_view host) {
  if (transfer.redirect_hosts == nullptr || transfer.redirect_hosts->empty()) return true;
  return std::any_of(transfer.redirect_hosts->begin(), transfer.redirect_hosts->end(),
                     [&](const std::string& allowed) { return ascii::iequals(host, allowed); });
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (ascii::istarts_with(line, "http/")) {
    transfer->location.clear();
    return length;
  }
  if (ascii::istarts_with(line, "location:")) {
    const std::string_view value = ascii::trim_space(line.substr(9));
    if (transfer->location.empty()) transfer->location = value;
    return length;
  }
  if (line != "\r\n" && line != "\n") return length;

  // End of a response head.
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return length;  // an interim answer; the real one follows
  // libcurl follows a 3xx with a Location (or fails on the redirect limit or a refused scheme);
  // either way this head is not the final answer's. A host we may not go to is refused here,
  // before libcurl connects to it (or sends it a Referer).
  if (status >= 300 && status < 400 && !transfer->location.empty()) {
    const auto host = redirect_target_host(transfer->handle, transfer->location);
    if (host && !redirect_allowed(*transfer, *host)) {
      transfer->refused_host = *host;
      return 0;
    }
    return length;
  }

  transfer->final_status = status;
  const bool success = status >= 200 && status <= 299;
  if (!success && transfer->error_body == ErrorBody::Skip) {
    transfer->stopped_at_head = true;
    return 0;  // aborts the transfer before any body byte is read
  }
  curl_off_t declared = -1;
  if (curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) ==
          CURLE_OK &&
      declared > 0) {
    try {
      const curl_off_t limit = transfer->max_body > 0 ? transfer->max_body : MAX_RESERVE;
      transfer->body.reserve(static_cast<size_t>(std::min({declared, MAX_RESERVE, limit})));
    } catch (const std::bad_alloc&) {
      transfer->out_of_memory = true;
      return 0;
    }
  }
  return length;
}

// Receives the body as decoded from its content coding (the bytes themselves when there is none).
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // A chunked body declares no length, so CURLOPT_MAXFILESIZE_LARGE cannot stop it, and a small
  // compressed body can decode to any size: count what is decoded here.
  if (transfer->max_body > 0 &&
      static_cast<curl_off_t>(transfer->body.size() + length) > transfer->max_body) {
    transfer->too_large = true;
    return 0;
  }
  try {
    transfer->body.append(data, length);
  } catch (const std::exception&) {
    transfer->out_of_memory = true;
    return 0;
  }
  return length;
}

// libcurl's progress callback: `received` counts body bytes as they came off the wire, before
// any content decoding, so the limit holds for them as well as for the decoded body.
int on_progress(void* user, curl_off_t /*download_total*/, curl_off_t received,
                curl_off_t /*upload_total*/, curl_off_t /*sent*/) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->max_body > 0 && received > transfer->max_body) {
    transfer->too_large = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

std::string describe(std::string_view what, const std::string& url) {
  std::string text(ascii::trim_space(what));
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text + " for url (" + url + ")";
}

// "32 MiB", or a count of bytes when the size is no whole number of MiB.
std::string size_text(long long bytes) {
  constexpr long long MIB = 1024 * 1024;
  if (bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// How error texts name the request's URL.
const std::string& shown_url(const Request& request) {
  return request.shown.empty() ? request.url : request.shown;
}

long long info_us(CURL* handle, CURLINFO info) {
  curl_off_t value = 0;
  if (curl_easy_getinfo(handle, info, &value) != CURLE_OK) return 0;
  return static_cast<long long>(value);
}

// Collects the first failing curl_easy_setopt, so that one check after all of them suffices.
class Options {
 public:
  explicit Options(CURL* handle) : m_handle(handle) {}
  template <class V>
  void set(CURLoption option, V value) {
    const CURLcode rc = curl_easy_setopt(m_handle, option, value);
    if (m_first_error == CURLE_OK) m_first_error = rc;
  }
  [[nodiscard]] CURLcode first_error() const { return m_first_error; }

 private:
  CURL* m_handle;
  CURLcode m_first_error = CURLE_OK;
};

}  // namespace

// A batch: one share handle for DNS answers and TLS sessions, with one lock per kind of data,
// and one connection cache per thread. libcurl does not support a connection cache used by
// several threads at once, so connections live in a multi handle of each thread's own, which
// every exchange of that thread runs in.
struct ConnectionShare::State {
  struct ShareDeleter {
    void operator()(CURLSH* share) const noexcept { curl_share_cleanup(share); }
  };
  std::unique_ptr<CURLSH, ShareDeleter> share;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::mutex caches_mutex;
  // Declared after the share so that the connections close before it goes.
  std::map<std::thread::id, MultiHandle> caches;

  // The calling thread's connection cache; null when libcurl could not make one.
  CURLM* thread_cache() {
    std::lock_guard lock(caches_mutex);
    MultiHandle& cache = caches[std::this_thread::get_id()];
    if (!cache) cache.reset(curl_multi_init());
    return cache.get();
  }
};

namespace {

void lock_share(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
  static_cast<ConnectionShare::State*>(user)->locks[data].lock();
}
void unlock_share(CURL* /*handle*/, curl_lock_data data, void* user) {
  static_cast<ConnectionShare::State*>(user)->locks[data].unlock();
}

// Everything libcurl keeps a pointer to while one exchange runs; it lives until the handle is
// cleaned up, so nothing it points at can move or end early.
struct Exchange {
  CurlHandle handle;
  Slist headers;
  Slist connect_to;
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer;
};

// Scheme, redirect, protocol-version and verification rules that hold for every exchange.
void set_connection_options(Options& o, const Request& request) {
  o.set(CURLOPT_NOSIGNAL, 1L);  // thread-safe time-outs; several transfers run at once
  // An abandoned exchange does not wait for a name resolution still running: libcurl leaves its
  // resolver thread behind instead of joining it.
  o.set(CURLOPT_QUICK_EXIT, 1L);
  o.set(CURLOPT_URL, request.url.c_str());
  o.set(CURLOPT_PROTOCOLS_STR, "https");
  o.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  o.set(CURLOPT_FOLLOWLOCATION, 1L);
  o.set(CURLOPT_MAXREDIRS, request.max_redirects);
  o.set(CURLOPT_AUTOREFERER, request.send_referer ? 1L : 0L);
  // With 1.1 libcurl's OpenSSL back end offers only "http/1.1" in ALPN.
  o.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  o.set(CURLOPT_SSL_VERIFYPEER, 1L);
  o.set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.user_agent.empty()) o.set(CURLOPT_USERAGENT, request.user_agent.c_str());
  if (request.total_timeout_ms > 0) o.set(CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  // CURLOPT_COOKIE, unlike a Cookie line among the headers, is sent on every hop, also to
  // another host; it does not start the cookie engine.
  if (!request.cookie.empty()) o.set(CURLOPT_COOKIE, request.cookie.c_str());
  // "" offers every coding this libcurl decodes (gzip, deflate, br, zstd here); the body then
  // reaches on_body decoded.
  if (request.compression == Compression::Offered) o.set(CURLOPT_ACCEPT_ENCODING, "");
  if (request.max_body_bytes > 0) {
    o.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
}

// Which roots the server's chain must reach: the test seam's file, the request's built-in roots,
// or libcurl's default bundle. Each comes from a store parsed once per process; libcurl loads
// none of its own (neither its default bundle nor its default folder), so the handshake trusts
// exactly that store.
void set_trust_options(Options& o, const Request& request, const testing::Overrides& overrides) {
  X509_STORE* roots = nullptr;
  if (!overrides.ca_file.empty()) {
    roots = trust::file_store(overrides.ca_file);
  } else if (request.roots == Roots::Blob) {
    roots = trust::pem_store(request.ca_blob);  // the built-in roots replace the system's
  } else {
    roots = trust::system_store();
  }
  o.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  o.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  o.set(CURLOPT_SSL_CTX_FUNCTION, &trust::install_store);
  o.set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(roots));
}

void set_method_options(Options& o, const Request& request) {
  if (request.method == "GET") {
    o.set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    o.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    o.set(CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method == "HEAD") {
    o.set(CURLOPT_NOBODY, 1L);
  } else {
    o.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      o.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      o.set(CURLOPT_POSTFIELDS, request.body.data());
    }
  }
}

// Sets every option of the exchange; the first failure, or CURLE_OK.
CURLcode set_options(Exchange& exchange, const Request& request,
                     const testing::Overrides& overrides) {
  std::vector<std::string> header_lines = request.headers;
  const bool has_body = request.method != "GET" && request.method != "HEAD";
  // libcurl would add "Expect: 100-continue" to large bodies; we send only the caller's headers.
  if (has_body) header_lines.emplace_back("Expect:");
  if (!append_all(exchange.headers, header_lines) ||
      !append_all(exchange.connect_to, overrides.connect_to)) {
    return CURLE_OUT_OF_MEMORY;
  }

  Options o(exchange.handle.get());
  o.set(CURLOPT_ERRORBUFFER, exchange.error_buffer);
  set_connection_options(o, request);
  set_trust_options(o, request, overrides);
  if (overrides.total_timeout_ms > 0) o.set(CURLOPT_TIMEOUT_MS, overrides.total_timeout_ms);
  if (request.share != nullptr && request.share->state() != nullptr) {
    o.set(CURLOPT_SHARE, request.share->state()->share.get());
  }
  if (exchange.connect_to) o.set(CURLOPT_CONNECT_TO, exchange.connect_to.get());
  if (exchange.headers) o.set(CURLOPT_HTTPHEADER, exchange.headers.get());
  set_method_options(o, request);
  o.set(CURLOPT_HEADERFUNCTION, &on_header);
  o.set(CURLOPT_HEADERDATA, &exchange.transfer);
  o.set(CURLOPT_WRITEFUNCTION, &on_body);
  o.set(CURLOPT_WRITEDATA, &exchange.transfer);
  if (request.max_body_bytes > 0) {
    o.set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    o.set(CURLOPT_XFERINFODATA, &exchange.transfer);
    o.set(CURLOPT_NOPROGRESS, 0L);
  }
  return o.first_error();
}

Timings read_timings(CURL* handle) {
  Timings timings;
  timings.name_lookup_us = info_us(handle, CURLINFO_NAMELOOKUP_TIME_T);
  timings.connect_us = info_us(handle, CURLINFO_CONNECT_TIME_T);
  timings.tls_done_us = info_us(handle, CURLINFO_APPCONNECT_TIME_T);
  timings.first_byte_us = info_us(handle, CURLINFO_STARTTRANSFER_TIME_T);
  timings.total_us = info_us(handle, CURLINFO_TOTAL_TIME_T);
  return timings;
}

// Runs the exchange as curl_easy_perform does. It drives the handle itself in a multi handle:
// the calling thread's connection cache of a batch, else one of its own. With an abandon flag it
// looks at it every few tens of milliseconds, because libcurl's own wait lasts up to a second
// between looks at any callback.
CURLcode run_transfer(CURL* handle, CURLM* cache, const std::atomic<bool>* abandon,
                      bool& abandoned) {
  if (cache == nullptr && abandon == nullptr) return curl_easy_perform(handle);
  MultiHandle own;
  if (cache == nullptr) {
    own.reset(curl_multi_init());
    if (!own) return CURLE_OUT_OF_MEMORY;
    cache = own.get();
  }
  if (curl_multi_add_handle(cache, handle) != CURLM_OK) return CURLE_FAILED_INIT;
  const int poll_ms = abandon != nullptr ? ABANDON_POLL_MS : IDLE_POLL_MS;
  CURLcode result = CURLE_OK;
  for (;;) {
    if (abandon != nullptr && abandon->load()) {
      abandoned = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(cache, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(cache, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      }
      break;
    }
    if (curl_multi_poll(cache, nullptr, 0, poll_ms, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(cache, handle);
  return result;
}

// Runs the configured exchange and turns libcurl's outcome into a response or one error line.
Result<Response, Error> transfer(Exchange& exchange, const Request& request) {
  CURL* h = exchange.handle.get();
  bool abandoned = false;
  CURLM* cache = nullptr;
  if (request.share != nullptr && request.share->state() != nullptr) {
    cache = request.share->state()->thread_cache();
  }
  const CURLcode rc = run_transfer(h, cache, request.abandon, abandoned);

  Response response;
  response.timings = read_timings(h);
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    response.effective_url = effective;
  }

  const Transfer& state = exchange.transfer;
  const std::string& shown = shown_url(request);
  if (state.stopped_at_head) {
    response.status = state.final_status;
    response.body_read = false;
    return response;
  }
  if (!state.refused_host.empty()) {
    return Err(Error{describe("redirect to " + state.refused_host + " refused", shown),
                     Failure::RedirectRefused, state.refused_host});
  }
  if (state.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return Err(Error{describe("body larger than " + size_text(request.max_body_bytes), shown),
                     Failure::BodyTooLarge,
                     {},
                     state.final_status});
  }
  if (rc != CURLE_OK) {
    std::string_view what = exchange.error_buffer[0] != '\0'
                                ? std::string_view(exchange.error_buffer)
                                : std::string_view(curl_easy_strerror(rc));
    if (state.out_of_memory) what = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    if (abandoned) what = "the exchange was abandoned";
    return Err(Error{describe(what, shown), Failure::Transfer, {}, state.final_status, abandoned});
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(exchange.transfer.body);
  return response;
}

}  // namespace

ConnectionShare::ConnectionShare() {
  if (global_init() != CURLE_OK) return;
  auto state = std::make_unique<State>();
  state->share.reset(curl_share_init());
  if (!state->share) return;
  CURLSH* share = state->share.get();
  bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lock_share) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlock_share) == CURLSHE_OK &&
            curl_share_setopt(share, CURLSHOPT_USERDATA, state.get()) == CURLSHE_OK;
  // Not CURL_LOCK_DATA_CONNECT: connections stay with each thread's own cache (State).
  for (curl_lock_data data : {CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
    ok = ok && curl_share_setopt(share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  }
  if (ok) m_state = std::move(state);
}

ConnectionShare::~ConnectionShare() = default;

Result<Response, Error> perform(const Request& request) {
  if (const CURLcode init = global_init(); init != CURLE_OK) {
    return Err(Error{describe(curl_easy_strerror(init), shown_url(request))});
  }
  Exchange exchange;
  exchange.handle.reset(curl_easy_init());
  if (!exchange.handle)
    return Err(Error{describe("could not create an HTTP client", shown_url(request))});
  exchange.transfer.handle = exchange.handle.get();
  exchange.transfer.error_body = request.error_body;
  exchange.transfer.redirect_hosts = &request.redirect_hosts;
  exchange.transfer.max_body = static_cast<curl_off_t>(request.max_body_bytes);

  if (const CURLcode rc = set_options(exchange, request, current_overrides()); rc != CURLE_OK) {
    return Err(Error{describe(curl_easy_strerror(rc), shown_url(request))});
  }
  return transfer(exchange, request);
}

namespace testing {

void set_overrides(Overrides overrides) {
  std::lock_guard lock(g_overrides_mutex);
  g_overrides = std::move(overrides);
}

void clear_overrides() {
  std::lock_guard lock(g_overrides_mutex);
  g_overrides = Overrides{};
}

#ifdef VELQOR_TEST_BUILD
void apply_test_environment() {
  Overrides overrides;
  if (const char* list = std::getenv("VELQOR_TEST_CONNECT_TO"); list != nullptr) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view entry = rest.substr(0, comma);
      if (!entry.empty()) overrides.connect_to.emplace_back(entry);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (const char* file = std::getenv("VELQOR_TEST_CA_FILE"); file != nullptr) {
    overrides.ca_file = file;
  }
  if (const char* ms = std::getenv("VELQOR_TEST_TIMEOUT_MS"); ms != nullptr) {
    overrides.total_timeout_ms = std::strtol(ms, nullptr, 10);
  }
  set_overrides(std::move(overrides));
}
#endif

}  // namespace testing

}  // namespace velqor::http
