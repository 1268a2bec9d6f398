// What an input to a form means, decided once for every platform. Each backend turns its native
// events (window messages, GDK events, the tests' scripted input) into these calls and decides
// nothing itself; the rules are those of the Windows program.
#pragma once

#include <cstdint>

#include "platform/Forms.h"

namespace FormsInput {

// The picture control under client point (X, Y): the one made last wins; null when none is.
TImage* ImageAt(const TForm& Form, int X, int Y);

// A mouse button went down at client point (X, Y). Only a picture control reacts. Double is
// Windows' double-click: the second press of a quick pair, reported instead of a plain press.
// Then a double-click of the left button runs OnDblClick first; every button's press runs
// OnMouseDown, with the button's own flag and, for a double-click, ssDouble added to Shift, at
// the point in the control's coordinates. Returns the control (null: none was there).
TImage* ButtonDown(TForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, bool Double);

// The context menu asked for over Image (null: over the form itself) opens at screen point
// (ScreenX, ScreenY): the control's own popup menu when it has one that pops up automatically,
// else the form's. True when a menu was shown.
bool ContextMenu(TForm& Form, TImage* Image, int ScreenX, int ScreenY);

// A key went down on the form: a shortcut of the form's popup menu runs first (the exact
// combination only); else OnKeyDown is told, and may clear Key. True when a shortcut ran.
bool KeyDown(TForm& Form, std::uint16_t& Key, TShiftState Shift);

}  // namespace FormsInput
