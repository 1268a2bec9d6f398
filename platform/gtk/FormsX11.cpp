// Xlib calls of the forms: frame extents and the end of the X connection.
#include "platform/gtk/FormsX11.h"

#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace GtkForms {

namespace {
Atom XAtom(GdkDisplay* Display, const char* Name) {
    return gdk_x11_get_xatom_by_name_for_display(Display, Name);
}

void (*GLostHandler)() = nullptr;

int OnIoError(Display*) {
    GLostHandler();
    return 0;  // not reached: the handler ends the process
}
}  // namespace

bool ReadNetFrameExtents(GdkWindow* Window, FrameExtents& Out) {
    if (!GDK_IS_X11_WINDOW(Window)) return false;
    GdkDisplay* Display = gdk_window_get_display(Window);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    gdk_x11_display_error_trap_push(Display);
    const int Result = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(Display), GDK_WINDOW_XID(Window),
                                          XAtom(Display, "_NET_FRAME_EXTENTS"), 0, 4, False,
                                          XA_CARDINAL, &Type, &Format, &Count, &After, &Data);
    gdk_x11_display_error_trap_pop_ignored(Display);
    bool Found = false;
    if (Result == Success && Data && Type == XA_CARDINAL && Format == 32 && Count == 4) {
        const auto* Values =
            reinterpret_cast<const long*>(Data);  // Xlib hands 32-bit items as longs
        // The window manager counts device pixels; the forms count GDK's logical ones, and GDK
        // divides the frame's geometry the same way.
        const int Scale = std::max(gdk_window_get_scale_factor(Window), 1);
        Out.Left = static_cast<int>(Values[0]) / Scale;
        Out.Right = static_cast<int>(Values[1]) / Scale;
        Out.Top = static_cast<int>(Values[2]) / Scale;
        Out.Bottom = static_cast<int>(Values[3]) / Scale;
        Found = true;
    }
    if (Data) XFree(Data);
    return Found;
}

void RequestFrameExtents(GdkWindow* Window) {
    if (!GDK_IS_X11_WINDOW(Window)) return;
    GdkDisplay* Display = gdk_window_get_display(Window);
    ::Display* X = GDK_DISPLAY_XDISPLAY(Display);
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = GDK_WINDOW_XID(Window);
    Event.xclient.message_type = XAtom(Display, "_NET_REQUEST_FRAME_EXTENTS");
    Event.xclient.format = 32;
    XSendEvent(X, DefaultRootWindow(X), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &Event);
    XFlush(X);
}

void OnXConnectionLost(void (*Handler)()) {
    GLostHandler = Handler;
    XSetIOErrorHandler(OnIoError);
}

}  // namespace GtkForms
