// The one way this layer holds what GTK, GDK, GLib and Cairo hand out: an owner for each kind of
// object, so none is freed by hand, and the few conversions every source needs.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

namespace Gtk {

// Frees with the library's own function when the owner goes.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* Object) const noexcept {
        Free(Object);
    }
};

using CairoPtr = std::unique_ptr<cairo_t, FreeWith<cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
using FontFacePtr = std::unique_ptr<cairo_font_face_t, FreeWith<cairo_font_face_destroy>>;
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, FreeWith<cairo_scaled_font_destroy>>;
using MainLoopPtr = std::unique_ptr<GMainLoop, FreeWith<g_main_loop_unref>>;
using EventPtr = std::unique_ptr<GdkEvent, FreeWith<gdk_event_free>>;
using ListPtr = std::unique_ptr<GList, FreeWith<g_list_free>>;
// A toplevel window, dialog or popup menu this program made (no parent owns it).
using WidgetPtr = std::unique_ptr<GtkWidget, FreeWith<gtk_widget_destroy>>;

// Sets Cr's source to a 0x00BBGGRR colour (a TColor resolved to RGB).
inline void SetSourceColor(cairo_t* Cr, std::uint32_t Rgb) {
    cairo_set_source_rgb(Cr, (Rgb & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, ((Rgb >> 16) & 0xFF) / 255.0);
}

}  // namespace Gtk
