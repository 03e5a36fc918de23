// The invoke bridge's routing: origin check, shell operations under the window's permissions,
// and the program's commands through the one invoke handler.
#include "shell/bridge.hpp"

#include <optional>
#include <string>

#include "shell/permissions.hpp"

namespace velqor::shell {

namespace {

// Arguments may nest this deep (the argument object itself is level 1). Real calls use two
// levels; the limit only has to stop a message before nlohmann's recursive copy and comparison
// overflow the stack (about 60,000 levels).
constexpr std::size_t MAX_ARGUMENT_DEPTH = 64;

// The verdict of ShapeCheck. Json means the syntax is valid and no container opened deeper than
// MAX_DEPTH.
enum class Shape { Json, NotJson, TooDeep };

// A pass over the message that builds nothing: it checks the JSON syntax and the nesting depth,
// and notes the command name on the way for the rejection text.
class ShapeCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // The message object is one level above the arguments.
  static constexpr std::size_t MAX_DEPTH = MAX_ARGUMENT_DEPTH + 1;

  // Every scalar event goes through value(), which clears the pending "cmd" key flag so that only
  // the value directly after that key counts.
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    // Only a string directly under the top-level object, right after a "cmd" key, is taken, and
    // only the first one. The name is used only for the TooDeep rejection text.
    if (m_depth == 1 && m_key_is_cmd && !m_command) m_command = text;
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    m_key_is_cmd = m_depth == 1 && name == "cmd";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  // Returning false stops the parse at the first syntax error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    m_shape = Shape::NotJson;
    return false;
  }

  [[nodiscard]] Shape shape() const { return m_shape; }
  [[nodiscard]] const std::optional<std::string>& command() const { return m_command; }

 private:
  bool value() {
    m_key_is_cmd = false;
    return true;
  }
  // Depth counts open containers. In {"cmd":"x","args":{"a":[1]}}, the message is 1, args is 2 and
  // the array is 3. With MAX_DEPTH 65, the 66th nested opening stops the pass.
  bool open() {
    m_key_is_cmd = false;
    if (++m_depth <= MAX_DEPTH) return true;
    m_shape = Shape::TooDeep;
    return false;
  }
  bool close() {
    --m_depth;
    return true;
  }

  std::size_t m_depth = 0;
  bool m_key_is_cmd = false;
  std::optional<std::string> m_command;
  Shape m_shape = Shape::Json;
};

// Returns null when the key is absent or the value has another type. An integer request accepts
// both signed and unsigned JSON integers, because nlohmann stores a non-negative literal as
// number_unsigned; floats are refused.
const nlohmann::json* typed_arg(const nlohmann::json& args, const char* key,
                                nlohmann::json::value_t type) {
  const auto it = args.find(key);
  if (it == args.end()) return nullptr;
  if (type == nlohmann::json::value_t::number_integer) {
    return it->is_number_integer() ? &*it : nullptr;
  }
  return it->type() == type ? &*it : nullptr;
}

}  // namespace

// Returns an empty string when the payload is not JSON. The caller then sends no event. Both the
// name and the payload are re-serialized as ASCII-escaped JSON, and bytes in the name that are not
// UTF-8 become U+FFFD.
std::string event_script(std::string_view event, std::string_view json_payload) {
  if (!nlohmann::json::accept(json_payload)) return {};
  // ASCII-only JSON is a valid script literal in every engine.
  const std::string name = nlohmann::json(std::string(event))
                               .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  const std::string payload = nlohmann::json::parse(json_payload)
                                  .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  return "window.dispatchEvent(new CustomEvent(\"" + std::string(EVENT_DOM_NAME) +
         "\",{detail:{event:" + name + ",payload:" + payload + "}}));";
}

Dispatcher::Dispatcher(const Config& config, InvokeHandler handler,
                       std::vector<std::unique_ptr<Plugin>>& plugins, Host& host)
    : m_config(config), m_handler(std::move(handler)), m_plugins(plugins), m_host(host) {}

// Order matters. The origin is checked first, then the SAX pass, which builds nothing, so a
// message nested too deep is refused before parse() builds its tree recursively. Only then come
// the parse, the "cmd" and "args" checks and the routing.
void Dispatcher::dispatch(std::string_view window, std::string_view origin,
                          std::string_view message, const std::shared_ptr<Responder>& responder) {
  // Only the program's own page may reach native code.
  if (origin != APP_ORIGIN) {
    return reject_with_text(*responder, "invoke is not allowed from origin " + std::string(origin));
  }
  ShapeCheck check;
  nlohmann::json::sax_parse(message, &check);
  if (check.shape() == Shape::NotJson) {
    return reject_with_text(*responder, "invoke: the message is not JSON");
  }
  if (check.shape() == Shape::TooDeep) {
    const std::string name = check.command() ? " " + *check.command() : "";
    return reject_with_text(*responder, "invoke" + name +
                                            ": the arguments are nested deeper than " +
                                            std::to_string(MAX_ARGUMENT_DEPTH) + " levels");
  }
  nlohmann::json parsed;
  // The catch turns any parse exception into the same not-JSON rejection.
  try {
    parsed = nlohmann::json::parse(message);
  } catch (const nlohmann::json::exception&) {
    return reject_with_text(*responder, "invoke: the message is not JSON");
  }
  if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    return reject_with_text(*responder, "invoke: the command name must be a string");
  }
  const std::string command = parsed["cmd"].get<std::string>();
  // An absent or null "args" becomes an empty object, so every handler receives an object.
  nlohmann::json args = nlohmann::json::object();
  if (const auto it = parsed.find("args"); it != parsed.end() && !it->is_null()) {
    if (!it->is_object()) {
      return reject_with_text(*responder,
                              "invoke " + command + ": the arguments must be an object");
    }
    args = *it;
  }
  try {
    // A name containing '|' is a shell operation of the form "group|name"; any other name goes to
    // the program's handler. If no handler is set, or it returns NotHandled, the command is
    // rejected as unknown.
    if (command.find('|') != std::string::npos) {
      return shell_operation(window, command, args, responder);
    }
    if (!m_handler || m_handler(command, args, responder) == Dispatch::NotHandled) {
      return reject_with_text(*responder, "unknown command: " + command);
    }
  } catch (const std::exception& e) {
    reject_with_text(*responder, "command " + command + " failed: " + e.what());
  } catch (...) {
    reject_with_text(*responder, "command " + command + " failed");
  }
}

// The permission check covers the whole operation string before any lookup. The split is at the
// first bar: "window|set_title" gives the group "window" and the name "set_title".
void Dispatcher::shell_operation(std::string_view window, const std::string& operation,
                                 const nlohmann::json& args,
                                 const std::shared_ptr<Responder>& responder) {
  if (!is_allowed(m_config.permissions, window, operation)) {
    return reject_with_text(*responder,
                            operation + " is not allowed in window " + std::string(window));
  }
  const auto bar = operation.find('|');
  const std::string_view group = std::string_view(operation).substr(0, bar);
  const std::string_view name = std::string_view(operation).substr(bar + 1);
  if (group == "app" || group == "window") {
    if (builtin(operation, args, *responder)) return;
  } else {
    // The first plugin whose name equals the group and which reports Handled ends the search.
    // Plugins of that name that decline let the search go on.
    for (auto& plugin : m_plugins) {
      if (plugin->name() == group && plugin->call(name, args, responder) == Dispatch::Handled) {
        return;
      }
    }
  }
  reject_with_text(*responder, "unknown command: " + operation);
}

// Returns true when the operation is one of its own names, whether it was answered or rejected for
// a bad argument. False lets shell_operation reject it as unknown.
bool Dispatcher::builtin(std::string_view operation, const nlohmann::json& args,
                         Responder& responder) {
  using nlohmann::json;
  // Each answer is the value serialized as JSON text; answer(nullptr) resolves with null.
  const auto answer = [&](const json& value) { responder.resolve(value.dump()); };
  const auto missing = [&](const char* key) {
    reject_with_text(responder, std::string(operation) + ": missing or ill-typed argument " + key);
  };
  const Identity& id = m_config.identity;
  if (operation == "app|name") {
    answer(id.product_name);
  } else if (operation == "app|version") {
    answer(id.version);
  } else if (operation == "app|identifier") {
    answer(id.identifier);
  } else if (operation == "app|shell_version") {
    answer(m_host.shell_version());
  } else if (operation == "window|title") {
    answer(m_host.window_title());
  } else if (operation == "window|inner_size") {
    const auto [width, height] = m_host.window_inner_size();
    answer(json{{"width", width}, {"height", height}});
  } else if (operation == "window|scale_factor") {
    answer(m_host.window_scale_factor());
  } else if (operation == "window|is_maximized") {
    answer(m_host.window_is_maximized());
  } else if (operation == "window|toggle_maximize") {
    m_host.window_toggle_maximize();
    answer(nullptr);
  } else if (operation == "window|set_title") {
    const json* title = typed_arg(args, "title", json::value_t::string);
    if (!title) {
      missing("title");
      return true;
    }
    m_host.window_set_title(title->get<std::string>());
    answer(nullptr);
  } else if (operation == "window|set_size") {
    const json* width = typed_arg(args, "width", json::value_t::number_integer);
    const json* height = typed_arg(args, "height", json::value_t::number_integer);
    // The comma expression rejects and then returns true. Width is checked before height, so when
    // both are missing only width is reported.
    if (!width) return missing("width"), true;
    if (!height) return missing("height"), true;
    m_host.window_set_size(width->get<int>(), height->get<int>());
    answer(nullptr);
  } else if (operation == "window|close") {
    // The answer is sent before the window is closed.
    answer(nullptr);
    m_host.window_close();
  } else {
    return false;
  }
  return true;
}

}  // namespace velqor::shell
