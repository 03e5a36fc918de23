// Installs and clears the HTTP layer's loopback seam for tests.
#include "test_support/seam.hpp"

#include <array>
#include <string_view>

#include "http/http.hpp"

namespace velqor::test {
namespace {

constexpr std::array<std::string_view, 5> PRODUCTION_HOSTS = {
    "youtube.com", "www.youtube.com", "m.youtube.com", "youtu.be", "api.velqor.app"};

}  // namespace

std::vector<std::string> connect_to_entries(int https_port, int plain_port) {
  std::vector<std::string> entries;
  const std::string https_target = ":127.0.0.1:" + std::to_string(https_port);
  for (std::string_view host : PRODUCTION_HOSTS) {
    entries.push_back(std::string(host) + ":443" + https_target);
    if (plain_port != 0) {
      entries.push_back(std::string(host) + ":80:127.0.0.1:" + std::to_string(plain_port));
    }
  }
  // Anything else must not leave the machine either.
  entries.push_back(":" + https_target);
  return entries;
}

SeamGuard::SeamGuard(int https_port, int plain_port, const std::string& ca_file) {
  // Hands the entries and ca_file to the HTTP layer until the guard is destroyed.
  http::testing::set_overrides({connect_to_entries(https_port, plain_port), ca_file});
}

SeamGuard::~SeamGuard() { http::testing::clear_overrides(); }

// Joins the same entries with commas. The CA is always the test authority, unlike SeamGuard, which
// takes ca_file as a parameter.
std::vector<std::pair<std::string, std::string>> seam_environment(int https_port, int plain_port) {
  std::string joined;
  for (const auto& entry : connect_to_entries(https_port, plain_port)) {
    if (!joined.empty()) joined += ',';
    joined += entry;
  }
  return {{"VELQOR_TEST_CONNECT_TO", joined}, {"VELQOR_TEST_CA_FILE", test_certs().ca_file}};
}

}  // namespace velqor::test
