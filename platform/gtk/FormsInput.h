// Translations between GDK's input and menu vocabulary and the program's (Windows) one: virtual
// keys, shift states, mnemonic labels, shortcut labels. Pure functions, so they are tested alone.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string>

#include "platform/Menus.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace GtkInput {

constexpr std::uint16_t VK_APPS = 0x5D;  // the context-menu key
constexpr std::uint16_t VK_F10 = 0x79;

// The Windows virtual-key code of an unshifted keyval: letters (either case), digits, F1-F24 and
// the context-menu key; 0 for keys the program has no use for.
inline std::uint16_t VirtualKeyOf(guint Keyval) {
    if (Keyval >= GDK_KEY_a && Keyval <= GDK_KEY_z)
        return static_cast<std::uint16_t>('A' + (Keyval - GDK_KEY_a));
    if (Keyval >= GDK_KEY_A && Keyval <= GDK_KEY_Z)
        return static_cast<std::uint16_t>('A' + (Keyval - GDK_KEY_A));
    if (Keyval >= GDK_KEY_0 && Keyval <= GDK_KEY_9)
        return static_cast<std::uint16_t>('0' + (Keyval - GDK_KEY_0));
    if (Keyval >= GDK_KEY_KP_0 && Keyval <= GDK_KEY_KP_9)
        return static_cast<std::uint16_t>(0x60 + (Keyval - GDK_KEY_KP_0));  // VK_NUMPAD0..9
    if (Keyval >= GDK_KEY_F1 && Keyval <= GDK_KEY_F24)
        return static_cast<std::uint16_t>(VK_F1 + (Keyval - GDK_KEY_F1));
    if (Keyval == GDK_KEY_Menu) return VK_APPS;
    return 0;
}

// The keyval that shows a shortcut's key beside a menu item (the inverse of VirtualKeyOf for
// letters, digits and function keys); 0 when there is none.
inline guint KeyvalOfVirtualKey(std::uint16_t Key) {
    if (Key >= 'A' && Key <= 'Z') return GDK_KEY_a + (Key - 'A');
    if (Key >= '0' && Key <= '9') return GDK_KEY_0 + (Key - '0');
    if (Key >= VK_F1 && Key < VK_F1 + 24) return GDK_KEY_F1 + (Key - VK_F1);
    return 0;
}

// Modifier keys and mouse buttons of an event state. Num Lock, Caps Lock and the like are not
// part of a shortcut, so they are dropped.
inline TShiftState ShiftStateOf(guint State) {
    TShiftState Shift = 0;
    if (State & GDK_SHIFT_MASK) Shift |= ssShift;
    if (State & GDK_CONTROL_MASK) Shift |= ssCtrl;
    if (State & GDK_MOD1_MASK) Shift |= ssAlt;
    if (State & GDK_BUTTON1_MASK) Shift |= ssLeft;
    if (State & GDK_BUTTON2_MASK) Shift |= ssMiddle;
    if (State & GDK_BUTTON3_MASK) Shift |= ssRight;
    return Shift;
}

// The context menu opens on its own key and on Shift+F10, as on Windows.
inline bool IsContextMenuKey(std::uint16_t Key, TShiftState Shift) {
    const TShiftState Modifiers = Shift & (ssShift | ssCtrl | ssAlt);
    return (Key == VK_APPS) || (Key == VK_F10 && Modifiers == ssShift);
}

// The key and modifiers GTK shows beside a menu item for a shortcut.
struct AccelLabel {
    guint Keyval = 0;
    GdkModifierType Mods = GdkModifierType(0);
};
inline AccelLabel AccelOf(TShortCut Short) {
    AccelLabel A;
    A.Keyval = KeyvalOfVirtualKey(static_cast<std::uint16_t>(Short & 0xFF));
    unsigned Mods = 0;
    if (Short & scShift) Mods |= GDK_SHIFT_MASK;
    if (Short & scCtrl) Mods |= GDK_CONTROL_MASK;
    if (Short & scAlt) Mods |= GDK_MOD1_MASK;
    A.Mods = GdkModifierType(Mods);
    return A;
}

// A menu caption as a GTK mnemonic label: "&x" marks x ("_x"), "&&" is a literal "&", a
// literal "_" is doubled so GTK does not take it for a mnemonic, and a lone trailing "&" is
// dropped.
inline std::string MnemonicLabel(const UnicodeString& Caption) {
    UnicodeString Label;
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        const char16_t C = Caption[I];
        if (C == u'&') {
            if (I + 1 < Caption.size() && Caption[I + 1] == u'&') {
                Label += u'&';
                ++I;
            } else if (I + 1 < Caption.size()) {
                Label += u'_';
            }
        } else if (C == u'_') {
            Label += u"__";
        } else {
            Label += C;
        }
    }
    return ToUtf8(Label);
}

// The text of the error box for an escaped error, as the Windows program words it: a full stop
// is added when the last character sorts after "." ("Out of memory" gets one; "Failed." and
// "Failed!" do not).
inline UnicodeString ErrorBoxText(const UnicodeString& Message) {
    if (!Message.empty() && Message.back() > u'.') return Message + u'.';
    return Message;
}

}  // namespace GtkInput
