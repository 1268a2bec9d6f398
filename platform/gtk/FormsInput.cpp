// Input over GTK: the button and key events of a form's window, turned into what the program's
// handlers are told.
#include <gtk/gtk.h>

#include <cstdint>

#include "platform/Forms.h"
#include "platform/FormsInput.h"
#include "platform/gtk/FormsImpl.h"
#include "platform/gtk/FormsInput.h"

namespace {

// GDK follows the second press of a double-click with a 2BUTTON_PRESS event at once; Windows
// reports that press only as the double-click, so the plain press is left out.
bool DoubleClickFollows(const GdkEventButton& Press) {
    const Gtk::EventPtr Next(gdk_event_peek());
    return Next && Next->type == GDK_2BUTTON_PRESS && Next->button.window == Press.window &&
           Next->button.button == Press.button;
}

bool ButtonOf(guint Number, TMouseButton& Button) {
    switch (Number) {
    case 1: Button = mbLeft; return true;
    case 2: Button = mbMiddle; return true;
    case 3: Button = mbRight; return true;
    default: return false;
    }
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* Event, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    if (Event->type == GDK_3BUTTON_PRESS) return TRUE;  // its plain press was handled already
    const bool Double = Event->type == GDK_2BUTTON_PRESS;
    if (!Double && DoubleClickFollows(*Event)) return TRUE;

    F.PressButton = Event->button;
    F.PressRootX = static_cast<int>(Event->x_root);
    F.PressRootY = static_cast<int>(Event->y_root);
    F.PressTime = Event->time;
    F.HavePress = true;

    TMouseButton Button;
    if (!ButtonOf(Event->button, Button)) return TRUE;
    FormsInput::ButtonDown(F.Owner, Button, GtkInput::ShiftStateOf(Event->state),
                           static_cast<int>(Event->x), static_cast<int>(Event->y), Double);
    return TRUE;
}

// As on Windows, the context menu comes with the release of the right button.
gboolean OnButtonRelease(GtkWidget*, GdkEventButton* Event, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    if (Event->button != 3) return FALSE;
    TImage* Image =
        FormsInput::ImageAt(F.Owner, static_cast<int>(Event->x), static_cast<int>(Event->y));
    FormsInput::ContextMenu(F.Owner, Image, static_cast<int>(Event->x_root),
                            static_cast<int>(Event->y_root));
    return TRUE;
}

// The virtual key of a key press: taken from the key's unshifted meaning, as Windows names the
// key rather than the character it types.
std::uint16_t VirtualKeyOfEvent(const GdkEventKey& Event) {
    guint Keyval = 0;
    GdkKeymap* Keymap = gdk_keymap_get_for_display(gdk_window_get_display(Event.window));
    if (!gdk_keymap_translate_keyboard_state(Keymap, Event.hardware_keycode, GdkModifierType(0),
                                             Event.group, &Keyval, nullptr, nullptr, nullptr))
        Keyval = Event.keyval;
    std::uint16_t Key = GtkInput::VirtualKeyOf(Keyval);
    if (!Key) Key = GtkInput::VirtualKeyOf(Event.keyval);
    return Key;
}

// The key as the program knows it; then, unless a handler took it, the context-menu keys, which
// Windows itself turns into the form's context menu.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* Event, gpointer Data) {
    auto& F = *static_cast<TForm::Impl*>(Data);
    const std::uint16_t Key = VirtualKeyOfEvent(*Event);
    if (!Key) return FALSE;
    const TShiftState Shift = GtkInput::ShiftStateOf(Event->state) & (ssShift | ssCtrl | ssAlt);
    std::uint16_t Passed = Key;
    if (FormsInput::KeyDown(F.Owner, Passed, Shift)) return TRUE;
    if (Passed != 0 && GtkInput::IsContextMenuKey(Key, Shift) && F.Window &&
        !GtkForms::DisplayLost) {
        gint X = 0, Y = 0;
        gdk_window_get_origin(gtk_widget_get_window(F.Area), &X, &Y);
        FormsInput::ContextMenu(F.Owner, nullptr, X, Y);
    }
    return TRUE;
}

}  // namespace

void GtkForms::ConnectInput(TForm::Impl& Form) {
    g_signal_connect(Form.Area, "button-press-event", G_CALLBACK(OnButtonPress), &Form);
    g_signal_connect(Form.Area, "button-release-event", G_CALLBACK(OnButtonRelease), &Form);
    g_signal_connect(Form.Window.get(), "key-press-event", G_CALLBACK(OnKeyPress), &Form);
}
