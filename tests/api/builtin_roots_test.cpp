// The root authorities carried inside the program: Mozilla's list as shipped by Debian, valid PEM,
// and the only roots the service client hands to the HTTP layer.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api.hpp"
#include "test_support/certs.hpp"
#include "velqor/common/version.hpp"

namespace velqor::api {
namespace {

// Deleters that let unique_ptr free OpenSSL objects with the library's own free functions.
struct BioFree {
  void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const noexcept { X509_free(cert); }
};

// Lists the .crt files in the system CA directory in sorted path order, the order the blob is
// expected to concatenate them in; a missing directory sets ec and yields an empty list instead of
// throwing.
std::vector<std::string> mozilla_files() {
  std::vector<std::string> files;
  const std::filesystem::path dir = "/usr/share/ca-certificates/mozilla";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".crt") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BuiltinRoots, ParseAsPemCertificatesOneForEachMozillaRoot) {
  const std::string_view blob = builtin_roots();
  ASSERT_GT(blob.size(), 10'000u);
  // The memory BIO reads the blob in place; the cast is there because BIO_new_mem_buf takes an int
  // length.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(blob.data(), static_cast<int>(blob.size())));
  ASSERT_TRUE(bio);
  int count = 0;
  while (true) {
    // Reads one PEM certificate per pass; a null result ends the loop, and the BIO_pending check
    // below separates a clean end from unparsable input.
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    ++count;
  }
  // Nothing but certificates: the reader stopped at the end of the blob, not at garbage.
  EXPECT_EQ(BIO_pending(bio.get()), 0);

  const auto files = mozilla_files();
  // Only the comparison with the files is skipped; the parse checks above have already run.
  if (files.empty()) GTEST_SKIP() << "no /usr/share/ca-certificates/mozilla on this machine";
  EXPECT_EQ(count, static_cast<int>(files.size()));
  std::string expected;
  for (const auto& file : files) {
    std::string text = test::read_file(file);
    // A file without a final newline gets one, so concatenated PEM blocks stay on separate lines,
    // as they are in the blob.
    if (!text.empty() && text.back() != '\n') text += '\n';
    expected += text;
  }
  EXPECT_TRUE(blob == expected) << "the blob is not the sorted concatenation of the Mozilla roots";
}

TEST(BuiltinRoots, ServiceClientUsesOnlyTheBuiltInRoots) {
  const ServiceClient client = build_service_client();
  EXPECT_EQ(client.settings.roots, http::Roots::Blob);
  // Comparing data() pointers checks that the client refers to the built-in blob itself, not to a
  // copy of it.
  EXPECT_EQ(client.settings.ca_blob.data(), builtin_roots().data());
  EXPECT_EQ(client.settings.ca_blob.size(), builtin_roots().size());
  // The page client's default trusts the system store instead.
  EXPECT_EQ(http::Request{}.roots, http::Roots::System);
}

TEST(ServiceClientSettings, FixedValues) {
  const ServiceClient client = build_service_client();
  EXPECT_EQ(API_BASE, "https://api.velqor.app/api/v1");
  EXPECT_EQ(client.settings.user_agent, "Velqor/" VELQOR_VERSION_STRING);
  EXPECT_EQ(client.settings.headers, std::vector<std::string>{"Content-Type: application/json"});
  EXPECT_EQ(client.settings.max_redirects, 10);
  EXPECT_EQ(client.settings.total_timeout_ms, 30'000);
  EXPECT_EQ(client.settings.error_body, http::ErrorBody::Read);
  EXPECT_FALSE(client.settings.send_referer);
}

}  // namespace
}  // namespace velqor::api
