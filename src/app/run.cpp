// Start-up: the shell builder with its defaults, the "dialog" and "updater" facilities, the
// command handler as the one invoke handler (whose bulk runs end with the page that made them), the
// configuration made on a thread with an 8 MiB stack, then the shell and its event loop on the main
// thread.
#include "velqor/app/run.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "velqor/app/config.hpp"
#include "velqor/commands/commands.hpp"
#include "velqor/common/task_pool.hpp"
#ifdef VELQOR_TEST_BUILD
#include "http/http.hpp"
#endif

namespace velqor {

namespace {

constexpr std::size_t CONFIG_THREAD_STACK = 8'388'608;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

shell::Dispatch invoke_commands(std::string_view command, const nlohmann::json& args,
                                std::shared_ptr<Responder> responder) {
  const auto handled =
      commands::handle_invoke(command, args, std::move(responder), task_pool::executor());
  return handled == commands::Dispatch::Handled ? shell::Dispatch::Handled
                                                : shell::Dispatch::NotHandled;
}

void* produce_config(void* out) {
  try {
    *static_cast<std::optional<shell::Config>*>(out) = app::make_config();
  } catch (...) {
    std::fputs(
        "error while running application: the generated configuration failed during its "
        "creation\n",
        stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

shell::Config config_on_large_stack() {
  std::optional<shell::Config> config;
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0) fatal("unable to create thread with 8MiB stack");
  const bool created = pthread_attr_setstacksize(&attributes, CONFIG_THREAD_STACK) == 0 &&
                       pthread_create(&thread, &attributes, produce_config, &config) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!config) fatal("unable to produce the configuration");
  return std::move(*config);
}

}  // namespace

void run() {
#ifdef VELQOR_TEST_BUILD
  // The test build only: reach the tests' loopback servers through the HTTP layer's seam.
  http::testing::apply_test_environment();
#endif
  shell::Builder builder;
  builder.plugin(shell::dialog_plugin());
  builder.plugin(shell::updater_plugin(task_pool::executor()));
  builder.invoke_handler(&invoke_commands);
  builder.page_ended(&commands::cancel_page_runs);
  shell::Config config = config_on_large_stack();
  auto app = std::move(builder).build(std::move(config));
  if (!app) fatal("error while running application: " + app.error());
  app->run();
  // The window is gone: end now, abandoning any command still running.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace velqor
