// The decoding of the service's answer, and the CommandError the page then receives, on any
// bytes. Input: two bytes of HTTP status (big-endian), one flag byte (bit 0: the body could not be
// read and the rest is the client's failure text), then the body.
// Properties: a 2xx answer succeeds exactly when its body is one JSON object with a string
// `channel_id`, and then carries that string; any other status is Rejected with that status and
// the service's code; the rejection the page gets is JSON with exactly two string members.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/service_json.hpp"
#include "velqor/commands/commands.hpp"

namespace {

using namespace velqor;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

// What the body says, read independently of the client: the string `channel_id` of a JSON object.
std::optional<std::string> expected_channel_id(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // the client refuses a BOM
  const auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const auto it = value.find("channel_id");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void check_command_error(const api::ServiceError& error) {
  const std::string text = commands::to_json_value(commands::to_command_error(error));
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object() || value.size() != 2 || !value.contains("code") ||
      !value["code"].is_string() || !value.contains("message") || !value["message"].is_string()) {
    fail("the rejection sent to the page is not {code, message}");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto status = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  const bool unreadable = (data[2] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  api::Answer answer{status, unreadable ? Result<std::string, std::string>(Err(rest))
                                        : Result<std::string, std::string>(rest)};

  const auto decoded = api::decode_response<api::ResolvedChannel>(answer);
  if (status >= 200 && status <= 299) {
    const auto expected = unreadable ? std::nullopt : expected_channel_id(rest);
    if (decoded.ok() != expected.has_value()) fail("2xx: success differs from the body's shape");
    if (decoded.ok() && decoded->channel_id != *expected) fail("2xx: another channel ID");
    if (!decoded.ok() && !std::holds_alternative<api::NetworkFailure>(decoded.error().value)) {
      fail("2xx: a failure other than Network");
    }
  } else {
    if (decoded.ok()) fail("a non-2xx answer succeeded");
    const auto* rejection = std::get_if<api::Rejection>(&decoded.error().value);
    if (rejection == nullptr || rejection->status != status) fail("non-2xx: not Rejected");
  }
  if (!decoded.ok()) check_command_error(decoded.error());
  return 0;
}
