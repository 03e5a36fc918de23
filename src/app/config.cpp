// The shell configuration's values: identity, the window `main`, the embedded page, the policy,
// what the page may call and where updates come from.
#include "velqor/app/config.hpp"

#include "generated_assets.hpp"
#include "velqor/common/version.hpp"

namespace velqor::app {

namespace {

shell::WindowConfig main_window() {
  shell::WindowConfig window;
  window.label = std::string(MAIN_WINDOW);
  window.url = "index.html";
  window.title = std::string(velqor::PRODUCT_NAME);
  window.width = 720;
  window.height = 640;
  window.min_width = 520;
  window.min_height = 480;
  window.resizable = true;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.decorations = true;
  window.visible = true;
  window.focused = true;
  window.center = false;
  window.fullscreen = false;
  window.maximized = false;
  window.always_on_top = false;
  window.always_on_bottom = false;
  window.visible_on_all_workspaces = false;
  window.transparent = false;
  window.shadow = true;
  window.skip_taskbar = false;
  window.content_protected = false;
  window.zoom_hotkeys_enabled = false;
  window.incognito = false;
  window.icon_rgba = generated::ICON_RGBA;
  window.icon_width = generated::ICON_WIDTH;
  window.icon_height = generated::ICON_HEIGHT;
  return window;
}

// The shell's standard grant for its default, dialog and update groups: information and queries,
// the maximize toggle, dialogs and updates; nothing that changes or closes the window.
std::vector<std::string> main_window_operations() {
  return {
      // application information
      "app|*",
      // events
      "event|emit",
      "event|emit_to",
      "event|listen",
      "event|unlisten",
      // window queries and the title bar's maximize toggle
      "window|title",
      "window|theme",
      "window|scale_factor",
      "window|inner_position",
      "window|outer_position",
      "window|inner_size",
      "window|outer_size",
      "window|current_monitor",
      "window|primary_monitor",
      "window|available_monitors",
      "window|monitor_from_point",
      "window|cursor_position",
      "window|get_all_windows",
      "window|activity_name",
      "window|scene_identifier",
      "window|is_always_on_top",
      "window|is_closable",
      "window|is_decorated",
      "window|is_enabled",
      "window|is_focused",
      "window|is_fullscreen",
      "window|is_maximizable",
      "window|is_maximized",
      "window|is_minimizable",
      "window|is_minimized",
      "window|is_resizable",
      "window|is_visible",
      "window|toggle_maximize",
      // web-view queries
      "webview|get_all_webviews",
      "webview|webview_position",
      "webview|webview_size",
      "webview|internal_toggle_devtools",
      // paths
      "path|basename",
      "path|dirname",
      "path|extname",
      "path|is_absolute",
      "path|join",
      "path|normalize",
      "path|resolve",
      "path|resolve_directory",
      // images
      "image|from_bytes",
      "image|from_path",
      "image|new",
      "image|rgba",
      "image|size",
      // menus and tray
      "menu|*",
      "tray|*",
      // resources
      "resources|close",
      // dialogs and updates
      "dialog|*",
      "updater|*",
  };
}

}  // namespace

shell::Config make_config() {
  shell::Config config;
  config.identity = {std::string(velqor::PRODUCT_NAME), std::string(velqor::VERSION),
                     std::string(velqor::APP_ID)};
  config.windows.push_back(main_window());
  for (const auto& asset : generated::ASSETS) config.assets.assets.push_back(asset);
  config.assets.global_script_hashes.push_back(std::string(generated::WRAPPER_SCRIPT_HASH));
  config.assets.page_script_hashes.push_back({"/index.html", {}});
  config.content_security_policy = std::string(CONTENT_SECURITY_POLICY);
  config.permissions.push_back({std::string(MAIN_WINDOW), main_window_operations()});
  config.updater.endpoints.push_back(std::string(UPDATE_ENDPOINT));
  config.updater.public_key = std::string(UPDATE_PUBLIC_KEY);
  return config;
}

}  // namespace velqor::app
