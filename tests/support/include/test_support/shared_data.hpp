// Third-party test data lives beside the checkout (../shared), never in it. Where it is absent a
// test skips with a message; in CI (CI=true) absence is a failure, so a conformance check can
// never pass without having run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace velqor::test {

[[nodiscard]] inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view{ci} == "true";
}

}  // namespace velqor::test

// Skips (or, in CI, fails) the current test when the data named by `what` is not present.
#define VELQOR_REQUIRE_SHARED_DATA(present, what)                                       \
  do {                                                                                  \
    if (!(present)) {                                                                   \
      if (::velqor::test::in_ci()) GTEST_FAIL() << "test data missing in CI: " << what; \
      GTEST_SKIP() << "test data not found: " << what;                                  \
    }                                                                                   \
  } while (0)
