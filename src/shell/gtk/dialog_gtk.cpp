// The "dialog" facility on GTK: message (also ask and confirm), open-file and save-file dialogs,
// shown without blocking the main loop and answered from their response.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "velqor/common/json_text.hpp"

namespace velqor::shell {

namespace {

// Reads an optional string argument. If it is absent or null, it returns nullptr and leaves `bad`
// alone; any other non-string value sets `bad`. The pointer points into `args`. `bad` is only ever
// set, so one flag can gather errors across several calls.
const std::string* optional_string(const nlohmann::json& args, const char* key, bool& bad) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  if (!it->is_string()) {
    bad = true;
    return nullptr;
  }
  return it->get_ptr<const std::string*>();
}

// Works like optional_string, but for booleans: absent, null and ill-typed all read as false, and
// only the ill-typed case sets `bad`.
bool optional_bool(const nlohmann::json& args, const char* key, bool& bad) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    bad = true;
    return false;
  }
  return it->get<bool>();
}

// filters: [{"name": string, "extensions": [string, ...]}, ...]
bool add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  // A missing or null "filters" key is fine and adds nothing. Any malformed entry returns false,
  // though earlier filters stay on the chooser; the caller then destroys the whole dialog.
  const auto it = args.find("filters");
  if (it == args.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& filter : *it) {
    if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
        !filter.contains("extensions") || !filter["extensions"].is_array()) {
      return false;
    }
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter["name"].get<std::string>().c_str());
    for (const auto& extension : filter["extensions"]) {
      if (!extension.is_string()) {
        // This filter was never handed to the chooser, so it is still floating; it is sunk and
        // then unreferenced to free it.
        g_object_unref(g_object_ref_sink(gtk_filter));
        return false;
      }
      // Each extension becomes a glob, e.g. "png" gives "*.png".
      const std::string pattern = "*." + extension.get<std::string>();
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  return true;
}

// One is heap-allocated per shown dialog and passed as the response signal's user data. `multiple`
// tells on_file_response whether to answer with an array or a single path.
struct Pending {
  std::shared_ptr<Responder> responder;
  bool multiple = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the Pending passed at connect time, so it is freed when this handler
  // returns.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // OK and Yes answer true; every other response, including Cancel, No or closing the window,
  // answers false.
  const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  pending->responder->resolve(yes ? "true" : "false");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Any response other than Accept, such as Cancel or closing, answers JSON null.
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and its strings belong to the caller, hence the g_slist_free_full with g_free
    // below.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* item = files; item; item = item->next) {
      paths.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(files, g_free);
    // With `multiple` the answer is an array, which may be empty; otherwise it is the first path,
    // or null when none was chosen.
    if (pending->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  pending->responder->resolve(compact_json(answer));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  void setup(const Config&, Host& host) override { m_host = &host; }

  // "open" and "save" share file() through its flag. Other operations return NotHandled and leave
  // the responder unanswered for the dispatcher.
  Dispatch call(std::string_view operation, const nlohmann::json& args,
                std::shared_ptr<Responder> responder) override {
    if (operation == "message") return message(args, std::move(responder));
    if (operation == "open") return file(args, std::move(responder), false);
    if (operation == "save") return file(args, std::move(responder), true);
    return Dispatch::NotHandled;
  }

 private:
  // Stays null before setup(), so dialogs then open with no parent window.
  GtkWindow* parent() const { return m_host ? GTK_WINDOW(m_host->native_window()) : nullptr; }

  Dispatch message(const nlohmann::json& args, std::shared_ptr<Responder> responder) {
    bool bad = false;
    const auto it = args.find("message");
    const std::string* title = optional_string(args, "title", bad);
    const std::string* kind = optional_string(args, "kind", bad);
    const std::string* buttons = optional_string(args, "buttons", bad);
    // Every rejection still returns Handled, since the responder has been answered.
    if (it == args.end() || !it->is_string() || bad) {
      reject_with_text(*responder, "dialog|message: missing or ill-typed argument");
      return Dispatch::Handled;
    }
    // An unknown `kind` falls back to info, and unknown `buttons` to a single OK.
    GtkMessageType type = GTK_MESSAGE_INFO;
    if (kind && *kind == "warning") type = GTK_MESSAGE_WARNING;
    if (kind && *kind == "error") type = GTK_MESSAGE_ERROR;
    GtkButtonsType button_set = GTK_BUTTONS_OK;
    if (buttons && *buttons == "ok_cancel") button_set = GTK_BUTTONS_OK_CANCEL;
    if (buttons && *buttons == "yes_no") button_set = GTK_BUTTONS_YES_NO;
    // Passing the text through "%s" keeps any '%' in the message from being read as a format
    // directive.
    GtkWidget* dialog = gtk_message_dialog_new(parent(), GTK_DIALOG_MODAL, type, button_set, "%s",
                                               it->get<std::string>().c_str());
    if (title) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* pending = new Pending{std::move(responder), false};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    // The dialog is shown without a nested main loop, so the call returns at once and the answer
    // comes later from on_message_response.
    gtk_widget_show(dialog);
    return Dispatch::Handled;
  }

  Dispatch file(const nlohmann::json& args, std::shared_ptr<Responder> responder, bool save) {
    bool bad = false;
    const std::string* title = optional_string(args, "title", bad);
    const std::string* default_path = optional_string(args, "default_path", bad);
    // For save, `directory` and `multiple` are never read, thanks to short-circuiting, so
    // ill-typed values there are not rejected.
    const bool directory = !save && optional_bool(args, "directory", bad);
    const bool multiple = !save && optional_bool(args, "multiple", bad);
    const char* op = save ? "dialog|save" : "dialog|open";
    if (bad) {
      reject_with_text(*responder, std::string(op) + ": ill-typed argument");
      return Dispatch::Handled;
    }
    const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title ? title->c_str() : (save ? "Save File" : "Open File"), parent(), action, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!add_filters(chooser, args)) {
      // The dialog already exists at this point, so it is destroyed before rejecting.
      gtk_widget_destroy(dialog);
      reject_with_text(*responder, std::string(op) + ": ill-typed argument filters");
      return Dispatch::Handled;
    }
    if (default_path) {
      // For save, a bare name with no '/', e.g. "notes.txt", fills the name field. An existing
      // directory becomes the current folder, and anything else is preselected as a file path.
      if (save && default_path->find('/') == std::string::npos) {
        gtk_file_chooser_set_current_name(chooser, default_path->c_str());
      } else if (g_file_test(default_path->c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, default_path->c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, default_path->c_str());
      }
    }
    // `multiple` is always false for save, so a save answers with one path or null.
    auto* pending = new Pending{std::move(responder), multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_widget_show(dialog);
    return Dispatch::Handled;
  }

  Host* m_host = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace velqor::shell
