// The vendor-service client: posts one input to the service's /resolve endpoint over HTTPS and
// decodes its answer into a ResolveResponse or a ServiceError.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "http/http.hpp"
#include "velqor/command_types.hpp"
#include "velqor/result.hpp"

namespace velqor::api {

// The service's HTTPS origin followed by its path prefix; an endpoint's path is appended as is.
inline constexpr std::string_view API_BASE = "https://api.velqor.app/api/v1";
inline constexpr std::string_view USER_AGENT = "Velqor/0.2.2";
// A service that accepts the connection and never answers would otherwise leave the call pending
// for ever; the expiry is reported as Network like any other failure to get an answer.
inline constexpr long TOTAL_TIMEOUT_MS = 30'000;
inline constexpr long MAX_REDIRECTS = 10;

// The service could not be reached, or its successful answer could not be read or decoded.
struct NetworkFailure {
  std::string text;  // the HTTP client's one-line description
  bool operator==(const NetworkFailure&) const = default;
};

// The service answered with a status outside 200-299.
struct Rejection {
  std::string code;                   // the service's `error` exactly as sent, or "UNKNOWN"
  std::optional<std::string> detail;  // the service's `detail`; never shown to the user
  std::uint16_t status = 0;
  bool operator==(const Rejection&) const = default;
};

struct ServiceError {
  std::variant<NetworkFailure, Rejection> value;
  bool operator==(const ServiceError&) const = default;
};

// The PEM root certificates carried inside the program (Mozilla's list as Debian ships it, taken
// at build time); the only authorities the service's certificate may chain to.
[[nodiscard]] std::string_view builtin_roots();

// The fixed settings of one exchange with the service. Built anew for every call.
struct ServiceClient {
  http::Request settings;
};

// User-Agent "Velqor/0.2.2", HTTPS only, HTTP/1.1 only, built-in roots, up to 10 redirects, the
// proxy environment honoured, a total time-out of TOTAL_TIMEOUT_MS.
[[nodiscard]] ServiceClient build_service_client();

// How a record crosses the wire. A body specialises write (a JSON object); an expected record
// specialises read (the record, or a one-line description of what is wrong with the value).
template <class T>
struct JsonRecord;

template <class T>
concept JsonBody = requires(const T& body) {
  { JsonRecord<T>::write(body) } -> std::same_as<nlohmann::json>;
};
template <class T>
concept ExpectedRecord = requires(const nlohmann::json& value) {
  { JsonRecord<T>::read(value) } -> std::same_as<Result<T, std::string>>;
};

// The body of POST /resolve.
struct ResolveRequest {
  std::string url;
};

template <>
struct JsonRecord<ResolveRequest> {
  static nlohmann::json write(const ResolveRequest& body);
};
template <>
struct JsonRecord<commands::ResolveResponse> {
  // A JSON object with a string `channel_id`; other members ignored, the value not checked.
  static Result<commands::ResolveResponse, std::string> read(const nlohmann::json& value);
};

// An answer whose status line and headers have arrived, with the outcome of reading its body.
struct Answer {
  std::uint16_t status = 0;
  Result<std::string, std::string> body;  // the bytes, or the client's description of the failure
};

namespace detail {
// Compact JSON with strings as UTF-8; invalid UTF-8 is replaced by U+FFFD, so this never throws.
[[nodiscard]] std::string write_compact(const nlohmann::json& value);
// The JSON value of a 2xx body: white space may surround it, nothing else (no byte-order mark).
[[nodiscard]] Result<nlohmann::json, std::string> parse_body(std::string_view body);
[[nodiscard]] Rejection decode_error_body(std::uint16_t status,
                                          const Result<std::string, std::string>& body);
// Sends one POST with a compact JSON body; the answer, or Network when none arrived.
[[nodiscard]] Result<Answer, ServiceError> send_post(const ServiceClient& client, std::string url,
                                                     std::string body);
}  // namespace detail

// 2xx: the body decoded as Expected, else Network. Any other status: Rejected with the error
// body's code ("UNKNOWN" when it has none or cannot be read), its detail and the status.
template <ExpectedRecord Expected>
[[nodiscard]] Result<Expected, ServiceError> decode_response(const Answer& answer) {
  if (answer.status < 200 || answer.status > 299) {
    return Err(ServiceError{detail::decode_error_body(answer.status, answer.body)});
  }
  if (!answer.body) return Err(ServiceError{NetworkFailure{answer.body.error()}});
  auto value = detail::parse_body(answer.body.value());
  if (!value) return Err(ServiceError{NetworkFailure{std::move(value).error()}});
  auto record = JsonRecord<Expected>::read(value.value());
  if (!record) {
    return Err(
        ServiceError{NetworkFailure{"error decoding response body: " + std::move(record).error()}});
  }
  return std::move(record).value();
}

// POST the body to API_BASE + path (plain concatenation) with the given client's settings.
template <ExpectedRecord Expected, JsonBody Body>
[[nodiscard]] Result<Expected, ServiceError> post_json(const ServiceClient& client,
                                                       std::string_view path, const Body& body) {
  std::string url{API_BASE};
  url += path;
  auto answer = detail::send_post(client, std::move(url),
                                  detail::write_compact(JsonRecord<Body>::write(body)));
  if (!answer) return Err(std::move(answer).error());
  return decode_response<Expected>(answer.value());
}

// POST the body to API_BASE + path with a new client built for this call.
template <ExpectedRecord Expected, JsonBody Body>
[[nodiscard]] Result<Expected, ServiceError> post_json(std::string_view path, const Body& body) {
  return post_json<Expected>(build_service_client(), path, body);
}

// The service's channel ID for the input, sent exactly as given.
[[nodiscard]] Result<commands::ResolveResponse, ServiceError> resolve_remote(
    std::string_view input);

}  // namespace velqor::api
