// Input as the platform delivers it, scripted by the tests.
#include <algorithm>

#include "platform/Forms.h"
#include "platform/headless/HeadlessState.h"

using Headless::PlatformState;

namespace Headless {

void KeyDown(TForm& Form, std::uint16_t Key, TShiftState Shift) {
    if (Form.PopupMenu() && Form.PopupMenu()->IsShortCut(Key, Shift)) return;
    if (Form.OnKeyDown) Application.Guard([&] { Form.OnKeyDown(&Form, Key, Shift); });
}

void MouseDown(TImage& Image, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Image.OnMouseDown) Application.Guard([&] { Image.OnMouseDown(&Image, Button, Shift, X, Y); });
}

void DoubleClick(TImage& Image) {
    if (Image.OnDblClick) Application.Guard([&] { Image.OnDblClick(&Image); });
    MouseDown(Image, mbLeft, ssLeft | ssDouble);
}

void RightClick(TForm& Form, TImage* Image, int X, int Y) {
    TPopupMenu* Menu = Image && Image->PopupMenu ? Image->PopupMenu : Form.PopupMenu();
    if (Menu && Menu->AutoPopup) {
        const int OffsetX = Image ? Image->Left() : 0;
        const int OffsetY = Image ? Image->Top() : 0;
        Menu->Popup(Form.Left() + OffsetX + X, Form.Top() + OffsetY + Y);
    }
}

}  // namespace Headless
