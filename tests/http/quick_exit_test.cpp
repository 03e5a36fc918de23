// An abandoned exchange does not wait for a slow name resolution. The system resolver is replaced
// in this program (and only here) by one that holds a single test host's answer until the test
// lets it go, so "slow" is a state the test controls rather than a duration.
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "http/http.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view SLOW_HOST = "slow-dns.velqor.test";

struct HeldResolver {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool released = false;
};
HeldResolver g_resolver;

}  // namespace

// libcurl's resolver thread calls this definition: the program's own symbols come first.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  if (node != nullptr && node == SLOW_HOST) {
    std::unique_lock lock(g_resolver.mutex);
    g_resolver.entered = true;
    g_resolver.changed.notify_all();
    // Bounded, so that a failing test still ends.
    g_resolver.changed.wait_for(lock, 30s, [] { return g_resolver.released; });
    return EAI_NONAME;
  }
  using Function = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto system = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return system(node, service, hints, result);
}

namespace {

TEST(QuickExit, AbandonDuringNameResolutionReturnsWithoutWaitingForIt) {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  std::atomic<bool> abandon{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  velqor::http::Error error;
  std::thread exchange([&] {
    velqor::http::Request request;
    request.url = "https://" + std::string(SLOW_HOST) + "/";
    request.abandon = &abandon;
    auto result = velqor::http::perform(request);
    std::lock_guard lock(mutex);
    if (!result.ok()) error = result.error();
    done = true;
    finished.notify_all();
  });

  {
    std::unique_lock lock(g_resolver.mutex);
    ASSERT_TRUE(g_resolver.changed.wait_for(lock, 10s, [] { return g_resolver.entered; }));
  }
  abandon = true;
  bool returned_while_resolving = false;
  {
    std::unique_lock lock(mutex);
    returned_while_resolving = finished.wait_for(lock, 5s, [&] { return done; });
  }
  {
    std::lock_guard lock(g_resolver.mutex);
    g_resolver.released = true;
  }
  g_resolver.changed.notify_all();
  exchange.join();
  EXPECT_TRUE(returned_while_resolving) << "the exchange waited for the name resolution";
  EXPECT_TRUE(error.abandoned) << error.text;
}

}  // namespace
