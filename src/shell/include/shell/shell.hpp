// The desktop shell: built from a configuration with registered facilities and one invoke
// handler, it opens the configured window, serves the embedded page and runs the event loop.
#pragma once

#include <memory>
#include <string>

#include "shell/bridge.hpp"
#include "shell/config.hpp"
#include "velqor/common/result.hpp"
#include "velqor/common/task_pool.hpp"

namespace velqor::shell {

// The native message, open-file and save-file dialogs.
[[nodiscard]] std::unique_ptr<Plugin> dialog_plugin();
// Checks the update feed, downloads an update and verifies its signature.
[[nodiscard]] std::unique_ptr<Plugin> updater_plugin(Executor executor);

class App {
 public:
  class Impl;
  explicit App(std::unique_ptr<Impl> impl);
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Runs the event loop on the calling (main) thread until the last window is closed.
  void run();

 private:
  std::unique_ptr<Impl> m_impl;
};

class Builder {
 public:
  Builder() = default;
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(InvokeHandler handler);
  // Told on the main thread when a page load has ended (its page was replaced, by a reload for
  // one, or the window closed), so that whatever its calls started can stop.
  Builder& page_ended(std::function<void(PageLoad)> handler);
  // Creates the windows of the configuration; the error is the shell's one-line description.
  [[nodiscard]] Result<App, std::string> build(Config config) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  InvokeHandler m_handler;
  std::function<void(PageLoad)> m_page_ended;
};

}  // namespace velqor::shell
