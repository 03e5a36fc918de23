// The invoke bridge, platform-neutral: the invoke handler, facilities ("plugins") and the
// dispatcher that routes each call from the page to them; each call answers through its
// Responder (velqor/common/responder.hpp).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/config.hpp"
#include "velqor/common/responder.hpp"

namespace velqor::shell {

enum class Dispatch { Handled, NotHandled };
using InvokeHandler = std::function<Dispatch(std::string_view command, const nlohmann::json& args,
                                             std::shared_ptr<Responder> responder)>;

// What the built-in "app|" and "window|" operations need from the platform. Called on the
// thread that delivers calls (the main thread).
class Host {
 public:
  virtual ~Host() = default;
  [[nodiscard]] virtual std::string shell_version() const = 0;
  [[nodiscard]] virtual std::string window_title() const = 0;
  [[nodiscard]] virtual std::pair<int, int> window_inner_size() const = 0;  // logical pixels
  [[nodiscard]] virtual double window_scale_factor() const = 0;
  [[nodiscard]] virtual bool window_is_maximized() const = 0;
  virtual void window_toggle_maximize() = 0;
  virtual void window_set_title(const std::string& title) = 0;
  virtual void window_set_size(int width, int height) = 0;
  virtual void window_close() = 0;
  // The platform window, for facilities that open dialogs over it.
  [[nodiscard]] virtual void* native_window() const = 0;
};

// A facility registered under a name; its operations are called as "name|operation".
class Plugin {
 public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  virtual void setup(const Config& config, Host& host) = 0;
  // Handled, or NotHandled when `operation` is not one of its own (the responder is then unused).
  virtual Dispatch call(std::string_view operation, const nlohmann::json& args,
                        std::shared_ptr<Responder> responder) = 0;
};

class Dispatcher {
 public:
  Dispatcher(const Config& config, InvokeHandler handler,
             std::vector<std::unique_ptr<Plugin>>& plugins, Host& host);

  // One message from a page: `message` is {"cmd": string, "args": object}. `origin` is the
  // calling page's origin and `window` its window's label. Answers `responder` exactly once,
  // now or later, whatever happens.
  void dispatch(std::string_view window, std::string_view origin, std::string_view message,
                const std::shared_ptr<Responder>& responder);

 private:
  void shell_operation(std::string_view window, const std::string& operation,
                       const nlohmann::json& args, const std::shared_ptr<Responder>& responder);
  bool builtin(std::string_view operation, const nlohmann::json& args, Responder& responder);

  const Config& m_config;
  InvokeHandler m_handler;
  std::vector<std::unique_ptr<Plugin>>& m_plugins;
  Host& m_host;
};

// The script injected at document start of the top frame that defines window.__VELQOR__.
[[nodiscard]] std::string_view wrapper_script();

// The script that hands one event to the wrapper's listeners (evaluated in the page), or empty
// when the payload is not JSON.
[[nodiscard]] std::string event_script(std::string_view event, std::string_view json_payload);

// The DOM event on `window` through which the shell hands events to the wrapper (wrapper.js
// listens for the same name).
inline constexpr std::string_view EVENT_DOM_NAME = "velqor:event";

// The origin the page is served from.
inline constexpr std::string_view APP_ORIGIN = "app://main";

}  // namespace velqor::shell
