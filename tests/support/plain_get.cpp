// The plain libcurl GET of plain_get.hpp.
#include "test_support/plain_get.hpp"

#include <curl/curl.h>

#include <cstdlib>

namespace velqor::test {
namespace {

// Appends size × count bytes and returns that same count, which tells libcurl every byte was
// taken.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string plain_get(const std::string& url, const std::string& ca_file,
                      const std::vector<std::string>& connect_to) {
  CURL* curl = curl_easy_init();
  curl_slist* hosts = nullptr;
  // The list is freed only after perform, because libcurl reads it during the transfer.
  for (const auto& entry : connect_to) hosts = curl_slist_append(hosts, entry.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECT_TO, hosts);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(hosts);
  curl_easy_cleanup(curl);
  // Any transfer error, or an empty body, ends the process instead of returning.
  if (rc != CURLE_OK || body.empty()) std::abort();
  return body;
}

}  // namespace velqor::test
