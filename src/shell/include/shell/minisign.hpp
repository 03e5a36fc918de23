// Verification of minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash for the
// prehashed form, plus a global signature over the signature and its trusted comment).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velqor/common/result.hpp"

namespace velqor::shell::minisign {

enum class Error {
  MalformedKey,
  MalformedSignature,
  UnsupportedAlgorithm,
  KeyIdMismatch,
  InvalidSignature,
  InvalidTrustedComment,
};

// One line of text for each error.
[[nodiscard]] std::string_view error_text(Error error);

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the bare Base64 line (56 characters, 42 bytes: "Ed", key id, key) or a whole public
// key file (untrusted comment line, then that line).
[[nodiscard]] Result<PublicKey, Error> parse_public_key(std::string_view text);

// Checks a signature file's text against `data`; returns the trusted comment on success.
[[nodiscard]] Result<std::string, Error> verify(const PublicKey& key,
                                                std::string_view signature_file,
                                                std::span<const unsigned char> data);

}  // namespace velqor::shell::minisign
