// The few things the forms need from Xlib beneath GDK. Kept apart: Xlib's macros (Status, None,
// Screen...) clash with the program's names.
#pragma once

#include <gdk/gdk.h>

namespace GtkForms {

// Decoration sizes of the window manager's frame around the client area.
struct FrameExtents {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// The window manager's _NET_FRAME_EXTENTS of a toplevel; false while it has set none.
bool ReadNetFrameExtents(GdkWindow* Window, FrameExtents& Out);
// Asks the window manager to set _NET_FRAME_EXTENTS for a window that is not mapped yet.
void RequestFrameExtents(GdkWindow* Window);
// Calls Handler when the connection to the X server is lost (the session has ended). Handler
// must not return.
void OnXConnectionLost(void (*Handler)());

}  // namespace GtkForms
