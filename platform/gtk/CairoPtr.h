// What Cairo hands out, held by owners so that none is freed by hand, and the one conversion of a
// colour value to a Cairo source. Cairo only: the drawing layer uses it without GTK.
#pragma once

#include <cairo.h>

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
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, FreeWith<cairo_font_options_destroy>>;
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, FreeWith<cairo_scaled_font_destroy>>;

// Sets Cr's source to a 0x00BBGGRR colour (a TColor resolved to RGB).
inline void SetSourceColor(cairo_t* Cr, std::uint32_t Rgb) {
    cairo_set_source_rgb(Cr, (Rgb & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0,
                         ((Rgb >> 16) & 0xFF) / 255.0);
}

}  // namespace Gtk
