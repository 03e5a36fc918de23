// Embedded assets: Brotli decompression, look-up by request path and the policy header.
#include "shell/assets.hpp"

#include <brotli/decode.h>
#include <sodium.h>

#include <memory>

namespace velqor::shell {

namespace {

// Lets the unique_ptr destroy the decoder on every return path of decompress_brotli, the error
// returns inside the loop included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

// The whole input is handed over at once, so the loop only drains output in 16 KiB rounds. A
// result asking for more input means the stream was cut short, and it is rejected like any other
// failure.
Result<std::string, AssetError> decompress_brotli(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return Err(AssetError::Corrupt);
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  unsigned char buffer[16384];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Each round appends only what it produced: the buffer size minus the unused space. A full
    // round adds 16384 bytes; a final round leaving 10000 unused adds 6384.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return Err(AssetError::Corrupt);  // trailing bytes
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return Err(AssetError::Corrupt);  // error, or input ended before the stream did
  }
}

// Query and fragment are cut first, so "/?x=1" becomes "/" and then "/index.html". The table is
// searched linearly, the first equal path wins, and null means no asset.
const Asset* find_asset(const AssetTable& table, std::string_view request_path) {
  const auto end = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, end);
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset& asset : table.assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

// Hashes for every page come first, then those listed for this asset's path. With policy
// "default-src 'self'" and one hash h, the result is "default-src 'self'; script-src 'self' h".
std::string content_security_policy_header(std::string_view policy, const AssetTable& table,
                                           std::string_view asset_path) {
  std::string header(policy);
  std::vector<std::string_view> hashes;
  for (const auto& hash : table.global_script_hashes) hashes.push_back(hash);
  for (const auto& page : table.page_script_hashes) {
    if (page.path == asset_path) {
      for (const auto& hash : page.hashes) hashes.push_back(hash);
    }
  }
  if (hashes.empty()) return header;
  header += "; script-src 'self'";
  for (auto hash : hashes) {
    header += ' ';
    header += hash;
  }
  return header;
}

// Returns a CSP hash source such as 'sha256-…' built from the SHA-256 of the exact script bytes,
// in standard padded base64. The buffer size from sodium_base64_ENCODED_LEN includes the
// terminating NUL.
std::string script_hash_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

}  // namespace velqor::shell
