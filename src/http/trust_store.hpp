// The trusted roots, read once per process into OpenSSL stores that every fresh handle verifies
// against: the built-in and test roots parsed whole, the system roots looked up in their hashed
// folder as handshakes need them (so no fetch pays for parsing roots it does not use).
#pragma once

#include <string>
#include <string_view>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace velqor::http::trust {

// libcurl's own default trust: its CA folder (hashed), else its CA bundle.
[[nodiscard]] X509_STORE* system_store();
// Only the certificates of one PEM text (the roots the program carries); one store per text.
[[nodiscard]] X509_STORE* pem_store(std::string_view pem);
// Only the certificates of one PEM file (the test seam's authority); one store per path.
[[nodiscard]] X509_STORE* file_store(const std::string& path);

// A CURLOPT_SSL_CTX_FUNCTION: makes the X509_STORE passed as its data the handshake's trust.
// With a null store nothing is trusted, so verification fails as with an empty bundle.
CURLcode install_store(CURL* curl, void* ssl_ctx, void* store);

}  // namespace velqor::http::trust
