// Points the HTTP layer's test seam at loopback servers for the life of a guard: every production
// host (and, as a catch-all, any other host) connects to the test server, trusting the test
// authority only.
#pragma once

#include <string>
#include <vector>

#include "test_support/certs.hpp"

namespace velqor::test {

// CURLOPT_CONNECT_TO entries: the production hosts' port 443 to https_port, their port 80 to
// plain_port when it is not 0, and everything else to https_port.
std::vector<std::string> connect_to_entries(int https_port, int plain_port = 0);

// An empty ca_file sends the connections only: each request's own roots then decide.
class SeamGuard {
 public:
  explicit SeamGuard(int https_port, int plain_port = 0,
                     const std::string& ca_file = test_certs().ca_file);
  ~SeamGuard();
  SeamGuard(const SeamGuard&) = delete;
  SeamGuard& operator=(const SeamGuard&) = delete;
};

// The same seam as environment values for a subprocess of the test build:
// {"VELQOR_TEST_CONNECT_TO", "..."}, {"VELQOR_TEST_CA_FILE", "..."}.
std::vector<std::pair<std::string, std::string>> seam_environment(int https_port,
                                                                  int plain_port = 0);

}  // namespace velqor::test
