// How the service client's records cross the wire, and the generic POST behind each endpoint.
// Private to the client and its tests: callers see only the endpoints in api/api.hpp.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "velqor/common/json_text.hpp"
#include "velqor/common/result.hpp"

namespace velqor::api {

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
struct JsonRecord<ResolvedChannel> {
  // A JSON object with a string `channel_id`; other members ignored, the value not checked.
  static Result<ResolvedChannel, std::string> read(const nlohmann::json& value);
};

// An answer whose status line and headers have arrived, with the outcome of reading its body.
struct Answer {
  std::uint16_t status = 0;
  Result<std::string, std::string> body;  // the bytes, or the client's description of the failure
};

namespace detail {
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
  auto answer =
      detail::send_post(client, std::move(url), compact_json(JsonRecord<Body>::write(body)));
  if (!answer) return Err(std::move(answer).error());
  return decode_response<Expected>(answer.value());
}

// POST the body to API_BASE + path with a new client built for this call.
template <ExpectedRecord Expected, JsonBody Body>
[[nodiscard]] Result<Expected, ServiceError> post_json(std::string_view path, const Body& body) {
  return post_json<Expected>(build_service_client(), path, body);
}

}  // namespace velqor::api
