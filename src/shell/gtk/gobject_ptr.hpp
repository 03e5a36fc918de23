// Owning pointers for GLib/GObject handles used by the GTK back end.
#pragma once

#include <glib-object.h>

#include <memory>

namespace velqor::shell::gtk {

struct GObjectDeleter {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GFreeDeleter {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharsPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace velqor::shell::gtk
