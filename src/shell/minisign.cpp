// minisign signature verification with libsodium. Format (minisign's own documentation):
//   untrusted comment: <text>
//   Base64(<"Ed" or "ED"> <key id, 8 bytes> <Ed25519 signature, 64 bytes>)
//   trusted comment: <text>
//   Base64(<Ed25519 signature of (signature || trusted comment text), 64 bytes>)
// "Ed" signs the file itself; "ED" signs its BLAKE2b-512 hash.
#include "shell/minisign.hpp"
#include "velqor/common/unreachable.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace velqor::shell::minisign {

namespace {

// Both prefixes end with their space; the trusted comment's text, which is what gets signed,
// starts right after TRUSTED_PREFIX.
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

// Decodes padded standard Base64 and ignores no characters, so a line with a trailing space or
// stray byte fails as a whole. The decoded bytes never outnumber the characters, so a buffer of
// text.size() bytes is enough and is trimmed to `length`.
std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits on LF and drops one CR from each line, so CRLF files read the same. A final newline adds
// no empty line, but blank lines inside stay: "a\n\nb" gives three lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

std::string_view error_text(Error error) {
  switch (error) {
    case Error::MalformedKey:
      return "the public key is malformed";
    case Error::MalformedSignature:
      return "the signature is malformed";
    case Error::UnsupportedAlgorithm:
      return "the signature algorithm is not supported";
    case Error::KeyIdMismatch:
      return "the signature was made with another key";
    case Error::InvalidSignature:
      return "the signature does not match the file";
    case Error::InvalidTrustedComment:
      return "the trusted comment does not match its signature";
  }
  unreachable();
}

Result<PublicKey, Error> parse_public_key(std::string_view text) {
  // libsodium needs sodium_init before any other call; a failure is reported as a malformed key
  // because the enum has no other case for it.
  if (sodium_init() < 0) return Err(Error::MalformedKey);
  auto lines = split_lines(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // A key file is its untrusted comment line followed by the key line, so dropping that comment
  // leaves the same single line the bare form gives.
  if (lines.size() == 2 && lines[0].starts_with(UNTRUSTED_PREFIX)) lines.erase(lines.begin());
  if (lines.size() != 1) return Err(Error::MalformedKey);
  const auto bytes = from_base64(lines[0]);
  // 42 bytes = 2 algorithm bytes + 8-byte key id + 32-byte Ed25519 key, matching the offsets
  // copied below.
  if (!bytes || bytes->size() != 42) return Err(Error::MalformedKey);
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return Err(Error::UnsupportedAlgorithm);
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<std::string, Error> verify(const PublicKey& key, std::string_view signature_file,
                                  std::span<const unsigned char> data) {
  if (sodium_init() < 0) return Err(Error::MalformedSignature);
  auto lines = split_lines(signature_file);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Trailing blank lines were removed above, so a file ending in extra newlines still counts
  // exactly four lines.
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
      !lines[2].starts_with(TRUSTED_PREFIX)) {
    return Err(Error::MalformedSignature);
  }
  const auto signature = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // 74 bytes = 2 algorithm bytes + 8-byte key id + 64-byte signature; the global line holds a bare
  // 64-byte signature.
  if (!signature || signature->size() != 74 || !global || global->size() != 64) {
    return Err(Error::MalformedSignature);
  }
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  if (!prehashed && !((*signature)[0] == 'E' && (*signature)[1] == 'd')) {
    return Err(Error::UnsupportedAlgorithm);
  }
  // Checked before any cryptography, so a file signed with another key reports that instead of a
  // mismatch.
  if (std::memcmp(signature->data() + 2, key.key_id.data(), 8) != 0) {
    return Err(Error::KeyIdMismatch);
  }
  const unsigned char* sig = signature->data() + 10;
  int verified = -1;
  if (prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is the unkeyed BLAKE2b-512 hash that the "ED"
    // form signs.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return Err(Error::InvalidSignature);

  const std::string_view trusted = lines[2].substr(TRUSTED_PREFIX.size());
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its prefix, so editing either fails this check.
  std::vector<unsigned char> signed_comment(sig, sig + 64);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return Err(Error::InvalidTrustedComment);
  }
  // The trusted comment is returned only after both signatures have verified.
  return std::string(trusted);
}

}  // namespace velqor::shell::minisign
