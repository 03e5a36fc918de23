// velqor-cli's entry point.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "runner.hpp"
#ifdef VELQOR_TEST_BUILD
#include "http/http.hpp"
#endif

int main(int argc, char** argv) {
#ifdef VELQOR_TEST_BUILD
  // Only the test build: lets subprocess tests reach their loopback server.
  velqor::http::testing::apply_test_environment();
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return velqor::cli::run_cli(args, std::cin, stdout, stderr);
}
