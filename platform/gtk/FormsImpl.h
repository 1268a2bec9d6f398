// Private to the GTK forms: the native state of a form and the helpers the form, menu and
// application sources share.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "platform/Forms.h"
#include "platform/gtk/FormsX11.h"
#include "platform/gtk/GtkPtr.h"

namespace GtkForms {

// Set once the X connection is gone: from then on nothing may touch the display, only the
// program's own shutdown (which writes the settings file) still runs.
extern bool DisplayLost;

// Closes the popup menu that is open, if any (the application is ending).
void CloseActiveMenu();

// A form's first frame is drawn: the start-up work that waited for it (the window icon) runs
// next, once the main loop is idle.
void FirstFrameDrawn();

}  // namespace GtkForms

struct TForm::Impl {
    explicit Impl(TForm& Owner) : Owner(Owner) {}

    TForm& Owner;
    Gtk::WidgetPtr Window;      // GtkWindow
    GtkWidget* Area = nullptr;  // GtkDrawingArea: the client area

    // The outer frame's top-left corner: as last asked for, or as the window manager last
    // reported it while the window was shown in its normal state.
    int Left = 0;
    int Top = 0;
    GtkForms::FrameExtents Frame;
    bool FrameKnown = false;
    bool FrameRequested = false;

    bool Visible = false;
    bool Mapped = false;
    bool Iconified = false;

    // The button press that may start a move by the window manager.
    guint PressButton = 0;
    int PressRootX = 0;
    int PressRootY = 0;
    guint32 PressTime = GDK_CURRENT_TIME;
    bool HavePress = false;

    // Ticks put the changed parts of a picture straight into the window (when its visual allows),
    // through Band: a few rows at a time, so it stays small whatever the picture's size.
    GtkForms::WindowPixels Direct;
    std::vector<std::uint32_t> Band;

    void EnsureWindow();
    void ApplyClientSize();
    void ApplyOpacity();
    void ApplyPosition();
    // Frame extents for a window that is not mapped yet: the last known ones, else the window
    // manager's _NET_FRAME_EXTENTS (asked for with _NET_REQUEST_FRAME_EXTENTS).
    void EnsureFrameExtents();
    // Reads position and frame extents back from the server after the window manager moved,
    // sized or mapped the window.
    void UpdateFromServer();
    // Whether pixels put straight into the window are seen now.
    bool CanPutDirect() const;
};

namespace GtkForms {

// Connects the button and key events of the form's window to the program's handlers.
void ConnectInput(TForm::Impl& Form);

}  // namespace GtkForms
