// Xlib calls of the forms: frame extents, pixels put straight into a window and the end of the X
// connection.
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

// Set by OnXConnectionLost before OnIoError is installed, so it must not be null by the time Xlib
// can report a loss.
void (*GLostHandler)() = nullptr;

// Xlib ends the process itself if an I/O error handler returns, so any shutdown work has to finish
// inside GLostHandler.
int OnIoError(Display*) {
    GLostHandler();
    return 0;  // not reached: the handler ends the process
}
}  // namespace

// Out is written only when the result is true; on false the caller's earlier extents stay as they
// were.
bool ReadNetFrameExtents(GdkWindow* Window, FrameExtents& Out) {
    if (!GDK_IS_X11_WINDOW(Window)) return false;
    GdkDisplay* Display = gdk_window_get_display(Window);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    // The window can vanish on the server at any moment; without the trap, the X error this raises
    // would end the program.
    gdk_x11_display_error_trap_push(Display);
    const int Result = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(Display), GDK_WINDOW_XID(Window),
                                          XAtom(Display, "_NET_FRAME_EXTENTS"), 0, 4, False,
                                          XA_CARDINAL, &Type, &Format, &Count, &After, &Data);
    gdk_x11_display_error_trap_pop_ignored(Display);
    bool Found = false;
    // Success alone proves little: Xlib also returns it for a property that is absent or of
    // another type, so type, format and count are checked too.
    if (Result == Success && Data && Type == XA_CARDINAL && Format == 32 && Count == 4) {
        const auto* Values =
            reinterpret_cast<const long*>(Data);  // Xlib hands 32-bit items as longs
        // The window manager counts device pixels; the forms count GDK's logical ones, and GDK
        // divides the frame's geometry the same way.
        const int Scale = std::max(gdk_window_get_scale_factor(Window), 1);
        // The property's order is left, right, top, bottom. At scale 2, the values 2, 2, 59, 2
        // become 1, 1, 29, 1, as the division drops the remainder.
        Out.Left = static_cast<int>(Values[0]) / Scale;
        Out.Right = static_cast<int>(Values[1]) / Scale;
        Out.Top = static_cast<int>(Values[2]) / Scale;
        Out.Bottom = static_cast<int>(Values[3]) / Scale;
        Found = true;
    }
    if (Data) XFree(Data);
    return Found;
}

// Only asks: the answer comes later as a property on the window, to be read with
// ReadNetFrameExtents.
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

WindowPixels::~WindowPixels() {
    if (Gc_) XFreeGC(Display_, Gc_);
}

bool WindowPixels::Attach(GdkWindow* Window) {
    // Once a context exists, further calls return true without repeating the checks; after a
    // failure the next call tries again.
    if (Gc_ || !Window || !GDK_IS_X11_WINDOW(Window) || !gdk_window_has_native(Window))
        return Gc_ != nullptr;
    ::Display* X = GDK_WINDOW_XDISPLAY(Window);
    const Visual* V = gdk_x11_visual_get_xvisual(gdk_window_get_visual(Window));
    if (gdk_visual_get_depth(gdk_window_get_visual(Window)) != 24 || !V ||
        V->red_mask != 0xFF0000 || V->green_mask != 0xFF00 || V->blue_mask != 0xFF)
        return false;
    // A depth-24 image must travel as 32 bits a pixel, as Cairo keeps it.
    int Count = 0;
    XPixmapFormatValues* Formats = XListPixmapFormats(X, &Count);
    bool ThirtyTwo = false;
    for (int I = 0; I < Count; ++I)
        if (Formats[I].depth == 24) ThirtyTwo = Formats[I].bits_per_pixel == 32;
    if (Formats) XFree(Formats);
    if (!ThirtyTwo) return false;
    Display_ = X;
    Window_ = GDK_WINDOW_XID(Window);
    Gc_ = XCreateGC(X, Window_, 0, nullptr);
    return Gc_ != nullptr;
}

// Stride counts pixels, not bytes: with a stride of 128, rows start 512 bytes apart even if Width
// is 100. X and Y are the target in the window; the source starts at Pixels itself.
void WindowPixels::Put(const std::uint32_t* Pixels, int Stride, int X, int Y, int Width,
                       int Height) {
    if (!Gc_ || Width <= 0 || Height <= 0) return;
    // The image lives on the stack and borrows the caller's pixels, so it must not go to
    // XDestroyImage, which would free both.
    XImage Image{};
    Image.width = Width;
    Image.height = Height;
    Image.format = ZPixmap;
    Image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(Pixels));
    Image.byte_order = LSBFirst;  // the pixels' own order; the server swaps if it must
    Image.bitmap_unit = 32;
    Image.bitmap_bit_order = LSBFirst;
    Image.bitmap_pad = 32;
    Image.depth = 24;
    Image.bytes_per_line = Stride * 4;
    Image.bits_per_pixel = 32;
    Image.red_mask = 0xFF0000;
    Image.green_mask = 0xFF00;
    Image.blue_mask = 0xFF;
    if (!XInitImage(&Image)) return;
    // The pixels are copied into the request before this returns, so the caller may reuse its
    // buffer at once.
    XPutImage(Display_, Window_, Gc_, &Image, 0, 0, X, Y, static_cast<unsigned>(Width),
              static_cast<unsigned>(Height));
}

void OnXConnectionLost(void (*Handler)()) {
    GLostHandler = Handler;
    XSetIOErrorHandler(OnIoError);
}

}  // namespace GtkForms
