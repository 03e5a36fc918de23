// The stores of trust_store.hpp. Each is built on first use under a lock; OpenSSL counts
// references on a store, so every handshake shares the same one. Only the system store grows
// afterwards, by the roots it reads from its folder on demand (under OpenSSL's own lock).
#include "trust_store.hpp"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <map>
#include <memory>
#include <mutex>

namespace velqor::http::trust {
namespace {

struct StoreDeleter {
  void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreDeleter>;
struct BioDeleter {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};

// Every certificate of a PEM text, as libcurl's CAINFO_BLOB reads it; nullptr when there is none.
Store store_from_pem(std::string_view pem) {
  Store store(X509_STORE_new());
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!store || !bio) return nullptr;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
  if (infos == nullptr) return nullptr;
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store.get(), info->x509) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return added > 0 ? std::move(store) : nullptr;
}

Store store_from_file(const char* file) {
  Store store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), file) != 1) return nullptr;
  return store;
}

Store store_from_folder(const char* folder) {
  Store store(X509_STORE_new());
  if (!store || X509_STORE_load_path(store.get(), folder) != 1) return nullptr;
  return store;
}

std::mutex g_mutex;

}  // namespace

// libcurl's default trust is its CA bundle and its CA folder. Debian's folder is a hashed
// directory (c_rehash links) holding the same certificates as the bundle: OpenSSL then reads only
// the root a chain asks for, by issuer, when the handshake needs it (under a millisecond), where
// parsing the whole bundle costs 45-50 ms before the first byte could go out. A root once read
// stays in the store for every later handshake of the process. Without a folder the bundle is
// parsed.
X509_STORE* system_store() {
  static const Store store = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info->capath != nullptr) {
      if (Store from_folder = store_from_folder(info->capath)) return from_folder;
    }
    if (info->cainfo != nullptr) return store_from_file(info->cainfo);
    return Store();
  }();
  return store.get();
}

X509_STORE* pem_store(std::string_view pem) {
  static std::map<std::string, Store, std::less<>> stores;
  std::lock_guard lock(g_mutex);
  auto found = stores.find(pem);
  if (found == stores.end()) found = stores.emplace(std::string(pem), store_from_pem(pem)).first;
  return found->second.get();
}

X509_STORE* file_store(const std::string& path) {
  static std::map<std::string, Store, std::less<>> stores;
  std::lock_guard lock(g_mutex);
  auto found = stores.find(path);
  if (found == stores.end()) found = stores.emplace(path, store_from_file(path.c_str())).first;
  return found->second.get();
}

CURLcode install_store(CURL* /*curl*/, void* ssl_ctx, void* store) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  if (store == nullptr) {
    X509_STORE* empty = X509_STORE_new();
    if (empty == nullptr) return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_cert_store(context, empty);  // takes the only reference
    return CURLE_OK;
  }
  SSL_CTX_set1_cert_store(context, static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace velqor::http::trust
