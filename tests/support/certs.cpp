// Makes the test certificates once per process with the project's script, in a temporary folder.
#include "test_support/certs.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velqor::test {
namespace {

// Removes the folder when the process ends normally.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs the string's own writable
    // buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "velqor-certs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot create a temporary folder for test certificates\n");
      std::abort();
    }
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

TestCerts make_certs() {
  // A function-local static: created on the first call and destroyed at normal exit, which removes
  // the folder. std::abort skips that destructor.
  static TempDir dir;
  const std::string script = std::string(VELQOR_SOURCE_DIR) + "/scripts/make-test-certs.sh";
  // The script's output is discarded; success or failure is judged by its exit status alone.
  const std::string command = "bash '" + script + "' '" + dir.path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "scripts/make-test-certs.sh failed; is openssl installed?\n");
    std::abort();
  }
  const std::string d = dir.path + "/";
  // The nine paths are listed in the order TestCerts declares its fields, and aggregate
  // initialisation depends on that order.
  return TestCerts{dir.path,           d + "ca.pem",    d + "leaf.pem",
                   d + "leaf.key",     d + "wrong.pem", d + "wrong.key",
                   d + "other-ca.pem", d + "other.pem", d + "other.key"};
}

}  // namespace

const TestCerts& test_certs() {
  // Initialised once, on first use, so the script runs at most once per process even when several
  // tests ask for the certificates.
  static const TestCerts certs = make_certs();
  return certs;
}

std::string read_file(const std::string& path) {
  // Read in binary mode so the file's bytes come back unchanged. A file that cannot be opened
  // yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace velqor::test
