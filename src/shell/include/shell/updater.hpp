// The update component's pure parts: the feed address, the feed's answer and the check of a
// downloaded update against the signing key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velqor/common/result.hpp"

namespace velqor::shell::updater {

// The running system as the feed names it.
inline constexpr std::string_view TARGET = "linux";
inline constexpr std::string_view ARCH = "x86_64";

// Replaces every {{target}}, {{arch}} and {{current_version}} in an endpoint.
[[nodiscard]] std::string feed_url(std::string_view endpoint, std::string_view target,
                                   std::string_view arch, std::string_view current_version);

struct Release {
  std::string version;
  std::string url;
  std::string signature;  // the minisign signature file, as text
  std::string notes;
  std::string date;
};

// Reads a feed answer: either {"version", "url", "signature", ...} or {"version", "platforms":
// {"<target>-<arch>": {"url", "signature"}}, ...}. The signature may be the file's text or its
// Base64. Errors are one line.
[[nodiscard]] Result<Release, std::string> parse_feed(std::string_view body,
                                                      std::string_view platform_key);

// Compares two semantic versions (major.minor.patch, a leading "v" allowed, pre-release lower
// than release); nullopt when either is not a version.
[[nodiscard]] std::optional<int> compare_versions(std::string_view a, std::string_view b);

// Verifies `data` against `signature` with the Base64 minisign public key; one-line error.
[[nodiscard]] Result<std::monostate, std::string> verify_update(std::string_view public_key,
                                                                std::string_view signature,
                                                                std::string_view data);

}  // namespace velqor::shell::updater
