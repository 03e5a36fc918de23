// The trusted roots, parsed once per process into immutable OpenSSL stores that every fresh
// handle verifies against. Parsing the system bundle costs about 20 ms; each fetch used to pay it.
#pragma once

#include <string>
#include <string_view>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace velqor::http::trust {

// libcurl's own default trust (its compiled-in CA bundle, else its CA folder).
[[nodiscard]] X509_STORE* system_store();
// Only the certificates of one PEM text (the roots the program carries); one store per text.
[[nodiscard]] X509_STORE* pem_store(std::string_view pem);
// Only the certificates of one PEM file (the test seam's authority); one store per path.
[[nodiscard]] X509_STORE* file_store(const std::string& path);

// A CURLOPT_SSL_CTX_FUNCTION: makes the X509_STORE passed as its data the handshake's trust.
// With a null store nothing is trusted, so verification fails as with an empty bundle.
CURLcode install_store(CURL* curl, void* ssl_ctx, void* store);

}  // namespace velqor::http::trust
