// Serving the embedded page: look-up of an asset by path, Brotli decompression and the security
// policy header sent with each page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/config.hpp"
#include "velqor/common/result.hpp"

namespace velqor::shell {

enum class AssetError { Corrupt };

[[nodiscard]] Result<std::string, AssetError> decompress_brotli(
    std::span<const unsigned char> compressed);

// The asset for a request path ("/", "/index.html", "/assets/x.js?v=1"); "/" is the index page.
[[nodiscard]] const Asset* find_asset(const AssetTable& table, std::string_view request_path);

// The Content-Security-Policy header for a served page: the policy, then a script-src that allows
// the page's own origin and exactly the hashed scripts (global and of that page).
[[nodiscard]] std::string content_security_policy_header(std::string_view policy,
                                                         const AssetTable& table,
                                                         std::string_view asset_path);

// "'sha256-" + Base64 of the SHA-256 of `script` + "'".
[[nodiscard]] std::string script_hash_source(std::string_view script);

}  // namespace velqor::shell
