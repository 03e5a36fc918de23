// The values a shell is started with: identity, windows, embedded assets and their security
// policy, what each window's page may call, and where updates come from. Platform-neutral.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::shell {

struct Identity {
  std::string product_name;
  std::string version;     // a semantic version
  std::string identifier;  // reverse-domain, three labels
};

struct WindowConfig {
  std::string label;
  std::string url;  // an asset path of the page, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool transparent = false;
  bool shadow = true;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  // Non-premultiplied RGBA, row after row; empty for none.
  std::span<const unsigned char> icon_rgba;
  int icon_width = 0;
  int icon_height = 0;
};

struct Asset {
  std::string_view path;  // "/index.html"
  std::string_view content_type;
  std::span<const unsigned char> brotli;  // the file, Brotli-compressed
};

struct PageScriptHashes {
  std::string path;
  std::vector<std::string> hashes;
};

struct AssetTable {
  std::vector<Asset> assets;
  // Source expressions ('sha256-...') allowed on every page the shell serves: its own scripts.
  std::vector<std::string> global_script_hashes;
  // Extra hashes of inline scripts, per page.
  std::vector<PageScriptHashes> page_script_hashes;
};

// One window's grant: operation names ("group|operation"), or "group|*" for a whole group.
struct PermissionEntry {
  std::string window;
  std::vector<std::string> operations;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // may hold {{target}}, {{arch}}, {{current_version}}
  std::string public_key;              // minisign public key: Base64 of 42 bytes
};

struct Config {
  Identity identity;
  std::vector<WindowConfig> windows;
  AssetTable assets;
  std::string content_security_policy;
  std::vector<PermissionEntry> permissions;
  UpdaterConfig updater;
};

}  // namespace velqor::shell
