// The vendor-service client: posts one input to the service's /resolve endpoint over HTTPS and
// decodes its answer into the channel ID or a ServiceError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "http/http.hpp"
#include "velqor/common/result.hpp"
#include "velqor/common/version.hpp"

namespace velqor::api {

// The service's HTTPS origin followed by its path prefix; an endpoint's path is appended as is.
inline constexpr std::string_view API_BASE = VELQOR_SERVICE_ORIGIN_STRING "/api/v1";
inline constexpr std::string_view USER_AGENT = VELQOR_PRODUCT_NAME_STRING "/" VELQOR_VERSION_STRING;
// A service that accepts the connection and never answers would otherwise leave the call pending
// for ever; the expiry is reported as Network like any other failure to get an answer.
inline constexpr long TOTAL_TIMEOUT_MS = 30'000;
inline constexpr long MAX_REDIRECTS = 10;
// The service answers with a few hundred bytes; a longer answer is not its own.
inline constexpr long long MAX_ANSWER_BYTES = 1024 * 1024;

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

// User-Agent "Velqor/" and the version, HTTPS only, HTTP/1.1 only, built-in roots, up to 10
// redirects, the proxy environment honoured, a total time-out of TOTAL_TIMEOUT_MS.
[[nodiscard]] ServiceClient build_service_client();

// What the service answers for one input: its channel ID, as sent (the value is not checked).
struct ResolvedChannel {
  std::string channel_id;
  bool operator==(const ResolvedChannel&) const = default;
};

// The service's channel ID for the input, sent exactly as given.
[[nodiscard]] Result<ResolvedChannel, ServiceError> resolve_remote(std::string_view input);

}  // namespace velqor::api
