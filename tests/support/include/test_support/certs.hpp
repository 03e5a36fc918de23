// Test certificates, made once per test process by scripts/make-test-certs.sh in a temporary
// folder that is removed when the process exits.
#pragma once

#include <string>

namespace velqor::test {

struct TestCerts {
  std::string dir;
  std::string ca_file;    // the test authority: trusted through the seam
  std::string leaf_cert;  // production hosts, localhost, 127.0.0.1 and ::1, from the test authority
  std::string leaf_key;
  std::string wrong_cert;  // wrong.example only, from the test authority
  std::string wrong_key;
  std::string other_ca_file;  // a second authority that nothing trusts
  std::string other_cert;     // api.velqor.app, from the second authority
  std::string other_key;
};

// Aborts the test process (with a message) when the certificates cannot be made.
const TestCerts& test_certs();

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace velqor::test
