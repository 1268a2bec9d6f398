// The few things the forms need from Xlib beneath GDK. Kept apart: Xlib's macros (Status, None,
// Screen...) clash with the program's names.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

struct _XDisplay;
struct _XGC;

namespace GtkForms {

// Decoration sizes of the window manager's frame around the client area.
struct FrameExtents {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// The window manager's _NET_FRAME_EXTENTS of a toplevel; false while it has set none.
bool ReadNetFrameExtents(GdkWindow* Window, FrameExtents& Out);
// Asks the window manager to set _NET_FRAME_EXTENTS for a window that is not mapped yet.
void RequestFrameExtents(GdkWindow* Window);
// Puts pixels straight into a toplevel's X window, past GTK's drawing: a redraw of a few small
// rectangles then costs one request each, instead of GTK's frame (an offscreen pixmap of the
// region, the window's background painted into it, the picture composited on it and the result
// copied to the window).
class WindowPixels {
public:
    WindowPixels() = default;
    ~WindowPixels();
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

    // Ready for Window (realized, native) when its visual takes Cairo's RGB24 pixels as they are:
    // depth 24, bytes blue, green, red in 32 bits. False otherwise, and Put then does nothing.
    bool Attach(GdkWindow* Window);
    bool Attached() const { return Gc_ != nullptr; }
    // Lets go without a word to the X server (the connection is gone).
    void Abandon() { Gc_ = nullptr; }

    // Puts Width x Height pixels (native 32-bit 0x00RRGGBB, rows Stride pixels apart) at (X, Y)
    // of the window, in device pixels. Sent at the latest with the next flush of the connection
    // (the main loop's next look for events).
    void Put(const std::uint32_t* Pixels, int Stride, int X, int Y, int Width, int Height);

private:
    _XDisplay* Display_ = nullptr;
    unsigned long Window_ = 0;
    _XGC* Gc_ = nullptr;
};

// Calls Handler when the connection to the X server is lost (the session has ended). Handler
// must not return.
void OnXConnectionLost(void (*Handler)());

}  // namespace GtkForms
