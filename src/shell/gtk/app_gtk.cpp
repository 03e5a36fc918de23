// The shell on GTK 3 and WebKitGTK 4.1: the window, the app:// scheme with the embedded assets,
// the invoke bridge over a script-message handler with reply, navigation and download policy.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "gtk/gobject_ptr.hpp"
#include "shell/assets.hpp"
#include "shell/downloads.hpp"
#include "shell/shell.hpp"
#include "velqor/common/version.hpp"

namespace velqor::shell {

namespace {

using gtk::GCharsPtr;
using gtk::GObjectPtr;

// Where a call's events and answer go: the window's web view, and the number of page loads it has
// committed, so that what a call made by an earlier page sends never reaches the page shown now.
// Used on the main thread only.
struct PageChannel {
  WebKitWebView* view = nullptr;  // null once the window is gone
  PageLoad load = NO_PAGE;
};

// The name of the script world in which answers become values: a world of its own, so that nothing
// the page defines can touch the evaluation.
constexpr const char* REPLY_WORLD = "velqor-replies";

// One answer travelling from any thread to the main thread, where the reply is made and released.
//
// The reply's value must be a JSCValue of the JSC context in which WebKit reads and writes script
// messages. WebKit owns that context and replaces it after ten seconds without use; a value of
// the replaced context, or a reference to it kept across the wait, outlives the context's
// virtual machine as WebKit knows it, and releasing that reference later tears the machine down
// under WebKit's feet (the crash of a lookup whose page and service both stalled). So no JSC
// object is kept across the wait: the envelope is handed to WebKit as a script, and the value
// WebKit makes of it, in its context of the moment, is the reply.
struct ReplyJob {
  WebKitScriptMessageReply* reply;  // one reference, released on the main thread
  PageChannel* channel;
  PageLoad load;  // the page load that made the call
  std::string envelope;
};

void finish_reply(std::unique_ptr<ReplyJob> job, JSCValue* value) {
  if (value != nullptr) {
    webkit_script_message_reply_return_value(job->reply, value);
  } else {
    webkit_script_message_reply_return_error_message(job->reply, "the page that asked is gone");
  }
  webkit_script_message_reply_unref(job->reply);
}

void on_reply_value(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReplyJob> job(static_cast<ReplyJob*>(data));
  GObjectPtr<JSCValue> value(
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  finish_reply(std::move(job), value.get());
}

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<ReplyJob> job(static_cast<ReplyJob*>(data));
  if (job->channel->view == nullptr || job->channel->load != job->load) {
    finish_reply(std::move(job), nullptr);
    return G_SOURCE_REMOVE;
  }
  // ASCII-only JSON in parentheses: an expression whose value is the envelope, in every engine.
  const std::string script = "(" +
                             nlohmann::json::parse(job->envelope)
                                 .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                             ")";
  WebKitWebView* view = job->channel->view;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      REPLY_WORLD, nullptr, nullptr, &on_reply_value,
                                      job.release());
  return G_SOURCE_REMOVE;
}

struct EventJob {
  PageChannel* channel;
  PageLoad load;  // the page load that made the call
  std::string script;
};

gboolean deliver_event(gpointer data) {
  std::unique_ptr<EventJob> job(static_cast<EventJob*>(data));
  if (job->channel->view == nullptr || job->channel->load != job->load) return G_SOURCE_REMOVE;
  webkit_web_view_evaluate_javascript(job->channel->view, job->script.c_str(),
                                      static_cast<gssize>(job->script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

std::string text_envelope(std::string_view text) {
  return nlohmann::json{{"ok", false}, {"error", std::string(text)}}.dump();
}

// The window's end of one call: the answer and the events go to the main thread, where they
// reach the page that made the call (the Responder in front sees to once and order).
class GtkReply final : public ReplySink {
 public:
  GtkReply(WebKitScriptMessageReply* reply, PageChannel& channel)
      : m_reply(webkit_script_message_reply_ref(reply)), m_channel(channel), m_load(channel.load) {}
  GtkReply(const GtkReply&) = delete;
  GtkReply& operator=(const GtkReply&) = delete;
  ~GtkReply() override = default;

  void resolve(std::string json_text) override {
    post(nlohmann::json::accept(json_text) ? "{\"ok\":true,\"value\":" + json_text + "}"
                                           : text_envelope("the answer is not JSON"));
  }
  void reject(std::string json_value) override {
    post(nlohmann::json::accept(json_value) ? "{\"ok\":false,\"error\":" + json_value + "}"
                                            : text_envelope("the failure is not JSON"));
  }
  // Queued on the main thread like the answer, so events arrive in order and before it.
  void emit(std::string_view event, std::string json_payload) override {
    std::string script = event_script(event, json_payload);
    if (script.empty()) return;
    g_idle_add(deliver_event, new EventJob{&m_channel, m_load, std::move(script)});
  }

 private:
  void post(std::string envelope) {
    // g_idle_add, not g_main_context_invoke: the latter may run inline on a worker.
    g_idle_add(deliver_reply, new ReplyJob{std::exchange(m_reply, nullptr), &m_channel, m_load,
                                           std::move(envelope)});
  }

  WebKitScriptMessageReply* m_reply;  // handed on with the answer
  PageChannel& m_channel;
  const PageLoad m_load;
};

std::string origin_of(const char* uri) {
  if (!uri) return "null";
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "null";
  std::string origin = g_uri_get_scheme(parsed);
  origin += "://";
  if (const char* host = g_uri_get_host(parsed)) origin += host;
  if (g_uri_get_port(parsed) != -1) {
    // Two steps: GCC 12 warns falsely (-Wrestrict) on ":" + std::to_string() at -O3.
    origin += ':';
    origin += std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

bool is_app_uri(const char* uri) {
  return uri && std::string_view(uri).starts_with(std::string(APP_ORIGIN) + "/");
}

std::filesystem::path download_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace

class App::Impl final : public Host {
 public:
  Impl(Config config, std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler handler,
       std::function<void(PageLoad)> page_ended)
      : m_config(std::move(config)),
        m_plugins(std::move(plugins)),
        m_dispatcher(m_config, std::move(handler), m_plugins, *this),
        m_page_ended(std::move(page_ended)) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() override = default;

  // Three steps: the web context (data folders, the app:// scheme), the view (bridge, wrapper
  // script, settings) inside it, the window around the view; then the page is loaded.
  Result<std::monostate, std::string> create() {
    const WindowConfig& wc = m_config.windows.front();
    for (auto& plugin : m_plugins) plugin->setup(m_config, *this);
    if (!create_context(wc)) return Err(std::string("the web view engine cannot be started"));
    create_view();
    create_window(wc);

    const std::string start = std::string(APP_ORIGIN) + "/" + wc.url;
    webkit_web_view_load_uri(m_view, start.c_str());
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    if (wc.visible) {
      gtk_widget_show_all(GTK_WIDGET(m_window));
      if (wc.focused) gtk_window_present(m_window);
    }
    return std::monostate{};
  }

  void run() { gtk_main(); }

 private:
  bool create_context(const WindowConfig& wc) {
    // Persistent (not private) web data, under the user's XDG folders.
    GCharsPtr data_dir(
        g_build_filename(g_get_user_data_dir(), m_config.identity.identifier.c_str(), nullptr));
    GCharsPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), m_config.identity.identifier.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> data_manager(
        wc.incognito
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                              "base-cache-directory", cache_dir.get(), nullptr));
    m_context.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    if (!m_context) return false;
    // One local page and nothing worth caching: the smallest memory caches.
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(m_context.get(), "app", &Impl::on_app_scheme, this,
                                           nullptr);
    g_signal_connect(m_context.get(), "download-started", G_CALLBACK(&Impl::on_download_started),
                     this);
#ifdef VELQOR_TEST_BUILD
    webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
    g_signal_connect(m_context.get(), "automation-started",
                     G_CALLBACK(&Impl::on_automation_started), this);
#endif
    return true;
  }

  void create_view() {
#ifdef VELQOR_TEST_BUILD
    constexpr gboolean automated = TRUE;
#else
    constexpr gboolean automated = FALSE;
#endif
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script(wrapper_script());
    WebKitUserScript* user_script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    g_signal_connect(content, "script-message-with-reply-received::invoke",
                     G_CALLBACK(&Impl::on_invoke), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke",
                                                                           nullptr);

    // The view takes over the floating content manager reference.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
                                          "user-content-manager", content,
                                          "is-controlled-by-automation", automated, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // A static form page gains nothing from GPU compositing, which costs about 60 MiB (a GL
    // context per process, software-rendered where there is no GPU).
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&Impl::on_create), this);
    g_signal_connect(m_view, "close", G_CALLBACK(&Impl::on_close), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&Impl::on_load_changed), this);
    m_channel.view = m_view;
  }

  void create_window(const WindowConfig& wc) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, wc.title.c_str());
    gtk_window_set_default_size(m_window, wc.width, wc.height);
    if (wc.min_width > 0 || wc.min_height > 0) {
      // Geometry hints hold even where no window manager enforces them.
      GdkGeometry geometry{};
      geometry.min_width = wc.min_width;
      geometry.min_height = wc.min_height;
      gtk_window_set_geometry_hints(m_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(m_window, wc.resizable);
    gtk_window_set_decorated(m_window, wc.decorations);
    gtk_window_set_deletable(m_window, wc.closable);
    gtk_window_set_keep_above(m_window, wc.always_on_top);
    gtk_window_set_keep_below(m_window, wc.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(m_window, wc.skip_taskbar);
    gtk_window_set_focus_on_map(m_window, wc.focused);
    gtk_window_set_accept_focus(m_window, TRUE);
    if (wc.center) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);
    if (wc.visible_on_all_workspaces) gtk_window_stick(m_window);
    if (wc.maximized) gtk_window_maximize(m_window);
    if (wc.fullscreen) gtk_window_fullscreen(m_window);
    if (!wc.icon_rgba.empty() && wc.icon_width > 0 &&
        wc.icon_rgba.size() == static_cast<std::size_t>(wc.icon_width) * wc.icon_height * 4) {
      GBytes* bytes = g_bytes_new_static(wc.icon_rgba.data(), wc.icon_rgba.size());
      GObjectPtr<GdkPixbuf> icon(gdk_pixbuf_new_from_bytes(
          bytes, GDK_COLORSPACE_RGB, TRUE, 8, wc.icon_width, wc.icon_height, wc.icon_width * 4));
      g_bytes_unref(bytes);
      gtk_window_set_icon(m_window, icon.get());
    }
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "destroy", G_CALLBACK(&Impl::on_destroy), this);
  }

 public:
  // Host
  std::string shell_version() const override {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
  }
  std::string window_title() const override {
    const char* title = gtk_window_get_title(m_window);
    return title ? title : "";
  }
  std::pair<int, int> window_inner_size() const override {
    return {gtk_widget_get_allocated_width(GTK_WIDGET(m_view)),
            gtk_widget_get_allocated_height(GTK_WIDGET(m_view))};
  }
  double window_scale_factor() const override {
    return gtk_widget_get_scale_factor(GTK_WIDGET(m_window));
  }
  bool window_is_maximized() const override { return gtk_window_is_maximized(m_window); }
  void window_toggle_maximize() override {
    if (gtk_window_is_maximized(m_window)) {
      gtk_window_unmaximize(m_window);
    } else {
      gtk_window_maximize(m_window);
    }
  }
  void window_set_title(const std::string& title) override {
    gtk_window_set_title(m_window, title.c_str());
  }
  void window_set_size(int width, int height) override {
    gtk_window_resize(m_window, width, height);
  }
  void window_close() override { gtk_window_close(m_window); }
  void* native_window() const override { return m_window; }

 private:
  static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    auto responder =
        make_responder(std::make_unique<GtkReply>(reply, impl->m_channel), impl->m_channel.load);
    try {
      GCharsPtr json(jsc_value_to_json(message, 0));
      const std::string origin = origin_of(webkit_web_view_get_uri(impl->m_view));
      impl->m_dispatcher.dispatch(impl->m_config.windows.front().label, origin,
                                  json ? json.get() : "", responder);
    } catch (const std::exception& e) {
      reject_with_text(*responder, std::string("invoke failed: ") + e.what());
    }
    return TRUE;
  }

  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = nullptr;
    if (origin_of(uri) == APP_ORIGIN && path) asset = find_asset(impl->m_config.assets, path);
    std::string body;
    if (asset) {
      auto decompressed = decompress_brotli(asset->brotli);
      if (decompressed) {
        body = std::move(decompressed).value();
      } else {
        asset = nullptr;
      }
    }
    const gsize size = body.size();
    GBytes* bytes = g_bytes_new(body.data(), size);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset) {
      webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
      webkit_uri_scheme_response_set_content_type(response.get(),
                                                  std::string(asset->content_type).c_str());
      const std::string csp = content_security_policy_header(impl->m_config.content_security_policy,
                                                             impl->m_config.assets, asset->path);
      soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
      soup_message_headers_append(headers, "Content-Type",
                                  std::string(asset->content_type).c_str());
    } else {
      webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
      webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (is_app_uri(uri)) return FALSE;
    // Files the page makes (object URLs, data URLs) are saved, never shown in place of the page.
    const std::string_view target = uri ? uri : "";
    if (target.starts_with("blob:app://main/") || target.starts_with("data:")) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_close(WebKitWebView*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->m_window) gtk_widget_destroy(GTK_WIDGET(impl->m_window));
  }

  // A committed load replaces the page: the page before it (a reload, for one) is gone.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* impl = static_cast<Impl*>(self);
    const PageLoad ended = impl->m_channel.load++;
    if (ended != NO_PAGE) impl->end_page(ended);
  }

  static void on_destroy(GtkWidget*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->m_window = nullptr;
    impl->m_channel.view = nullptr;
    impl->end_page(impl->m_channel.load);
    gtk_main_quit();
  }

  void end_page(PageLoad load) {
    if (m_page_ended) m_page_ended(load);
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(&Impl::on_decide_destination),
                     nullptr);
  }

  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested,
                                        gpointer) {
    const std::filesystem::path folder = download_folder();
    g_mkdir_with_parents(folder.c_str(), 0700);
    const auto target = reserve_download_path(folder, suggested ? suggested : "");
    GCharsPtr uri(target ? g_filename_to_uri(target->c_str(), nullptr, nullptr) : nullptr);
    if (!uri) {
      webkit_download_cancel(download);
      return TRUE;
    }
    // The empty file just made is ours to replace; nothing else is ever overwritten.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
  }

#ifdef VELQOR_TEST_BUILD
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, impl->m_config.identity.product_name.c_str());
    webkit_application_info_set_version(info, VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Impl::on_create_web_view), self);
  }

  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<Impl*>(self)->m_view;
  }
#endif

  Config m_config;
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  Dispatcher m_dispatcher;
  std::function<void(PageLoad)> m_page_ended;
  GObjectPtr<WebKitWebContext> m_context;
  WebKitWebView* m_view = nullptr;  // owned by the window
  PageChannel m_channel;
  GtkWindow* m_window = nullptr;  // owned by GTK until destroyed
};

App::App(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;
void App::run() { m_impl->run(); }

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  m_plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  m_handler = std::move(handler);
  return *this;
}

Builder& Builder::page_ended(std::function<void(PageLoad)> handler) {
  m_page_ended = std::move(handler);
  return *this;
}

Result<App, std::string> Builder::build(Config config) && {
  if (config.windows.size() != 1) return Err(std::string("exactly one window is supported"));
  // The identifier names the program to the desktop: it becomes the window's WM_CLASS (and the
  // Wayland app id), which the desktop entry's StartupWMClass matches so the dock groups the window
  // under the installed launcher.
  g_set_prgname(config.identity.identifier.c_str());
  g_set_application_name(config.identity.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Err(std::string("cannot open the display"));
  auto impl = std::make_unique<App::Impl>(std::move(config), std::move(m_plugins),
                                          std::move(m_handler), std::move(m_page_ended));
  auto created = impl->create();
  if (!created) return Err(std::move(created).error());
  return App(std::move(impl));
}

}  // namespace velqor::shell
