// The vendor-service client: fixed client settings, the request body, strict decoding of a
// successful answer and lenient decoding of an error body.
#include "api/api.hpp"

#include "service_json.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace velqor::api {
namespace {

constexpr std::string_view UNKNOWN_CODE = "UNKNOWN";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// nlohmann's texts start with "[json.exception.parse_error.101] "; keep the sentence only.
std::string without_exception_tag(std::string_view what) {
  if (!what.empty() && what.front() == '[') {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string{what};
}

// A member of an error body: absent or null gives none, a string gives it, anything else makes
// the body unreadable.
bool read_optional_string(const nlohmann::json& object, const char* key,
                          std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

ServiceClient build_service_client() {
  ServiceClient client;
  http::Request& r = client.settings;
  r.method = "POST";
  // Our one header; the HTTP layer adds User-Agent and libcurl's Accept "*/*".
  r.headers = {"Content-Type: application/json"};
  r.user_agent = std::string{USER_AGENT};
  r.total_timeout_ms = TOTAL_TIMEOUT_MS;
  r.roots = http::Roots::Blob;
  r.ca_blob = builtin_roots();
  r.error_body = http::ErrorBody::Read;
  r.max_redirects = MAX_REDIRECTS;
  r.send_referer = false;
  return client;
}

nlohmann::json JsonRecord<ResolveRequest>::write(const ResolveRequest& body) {
  return nlohmann::json{{"url", body.url}};
}

Result<ResolvedChannel, std::string> JsonRecord<ResolvedChannel>::read(
    const nlohmann::json& value) {
  if (!value.is_object()) {
    return Err(std::string{"expected a JSON object, got "} + value.type_name());
  }
  auto it = value.find("channel_id");
  if (it == value.end()) return Err(std::string{"missing field `channel_id`"});
  if (!it->is_string()) {
    return Err(std::string{"field `channel_id`: expected a string, got "} + it->type_name());
  }
  return ResolvedChannel{it->get<std::string>()};
}

namespace detail {

Result<nlohmann::json, std::string> parse_body(std::string_view body) {
  // nlohmann skips a leading byte-order mark; JSON text may only be surrounded by white space.
  if (body.starts_with(UTF8_BOM)) {
    return Err(std::string{"error decoding response body: unexpected byte-order mark"});
  }
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return Err("error decoding response body: " + without_exception_tag(e.what()));
  }
}

Rejection decode_error_body(std::uint16_t status, const Result<std::string, std::string>& body) {
  Rejection unreadable{std::string{UNKNOWN_CODE}, std::nullopt, status};
  if (!body) return unreadable;
  auto value = parse_body(body.value());
  if (!value || !value.value().is_object()) return unreadable;
  std::optional<std::string> code;
  std::optional<std::string> detail;
  if (!read_optional_string(value.value(), "error", code) ||
      !read_optional_string(value.value(), "detail", detail)) {
    return unreadable;
  }
  return Rejection{code.value_or(std::string{UNKNOWN_CODE}), std::move(detail), status};
}

Result<Answer, ServiceError> send_post(const ServiceClient& client, std::string url,
                                       std::string body) {
  http::Request request = client.settings;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(body);
  auto exchange = http::perform(request);
  if (exchange) {
    auto& response = exchange.value();
    return Answer{static_cast<std::uint16_t>(response.status), std::move(response.body)};
  }
  auto& error = exchange.error();
  // The final answer's head arrived but its body did not: the answer still decides the outcome.
  if (error.status != 0) {
    return Answer{static_cast<std::uint16_t>(error.status), Err(std::move(error.text))};
  }
  return Err(ServiceError{NetworkFailure{std::move(error.text)}});
}

}  // namespace detail

Result<ResolvedChannel, ServiceError> resolve_remote(std::string_view input) {
  return post_json<ResolvedChannel>("/resolve", ResolveRequest{std::string{input}});
}

}  // namespace velqor::api
