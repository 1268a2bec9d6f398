// The one way this layer holds what GTK, GDK and GLib hand out: an owner for each kind of object,
// so none is freed by hand. Cairo's owners are in CairoPtr.h, included here.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/CairoPtr.h"

namespace Gtk {

using MainLoopPtr = std::unique_ptr<GMainLoop, FreeWith<g_main_loop_unref>>;
using EventPtr = std::unique_ptr<GdkEvent, FreeWith<gdk_event_free>>;
using ListPtr = std::unique_ptr<GList, FreeWith<g_list_free>>;
using TextPtr = std::unique_ptr<gchar, FreeWith<g_free>>;
// A toplevel window, dialog or popup menu this program made (no parent owns it).
using WidgetPtr = std::unique_ptr<GtkWidget, FreeWith<gtk_widget_destroy>>;

}  // namespace Gtk
