/*
 * Turns a press, a menu request or a key into handler calls on a picture control, a popup menu or
 * the form. ButtonDown finds its target through ImageAt and returns it, which is the kind of
 * pointer ContextMenu takes. The handlers run inside Application.Guard, and no state is kept here
 * between calls.
 */
#include "platform/FormsInput.h"

namespace FormsInput {

TImage* ImageAt(const TForm& Form, int X, int Y) {
    const auto& Images = Form.Images();
    for (auto It = Images.rbegin(); It != Images.rend(); ++It) {
        TImage* Image = *It;
        // The right and bottom edges lie outside: Left 10 and Width 5 cover X from 10 to 14, and a
        // control of zero width is never hit.
        if (X >= Image->Left() && X < Image->Left() + Image->Width() && Y >= Image->Top() &&
            Y < Image->Top() + Image->Height())
            return Image;
    }
    return nullptr;
}

namespace {

TShiftState ButtonFlag(TMouseButton Button) {
    switch (Button) {
    case mbLeft: return ssLeft;
    case mbRight: return ssRight;
    case mbMiddle: return ssMiddle;
    }
    return 0;
}

}  // namespace

TImage* ButtonDown(TForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, bool Double) {
    TImage* Image = ImageAt(Form, X, Y);
    if (!Image) return nullptr;
    Shift |= ButtonFlag(Button) | (Double ? ssDouble : 0u);
    if (Double && Button == mbLeft && Image->OnDblClick)
        Application.Guard([&] { Image->OnDblClick(Image); });
    if (Image->OnMouseDown) {
        const int ImageX = X - Image->Left(), ImageY = Y - Image->Top();
        Application.Guard([&] { Image->OnMouseDown(Image, Button, Shift, ImageX, ImageY); });
    }
    return Image;
}

bool ContextMenu(TForm& Form, TImage* Image, int ScreenX, int ScreenY) {
    TPopupMenu* Menu = nullptr;
    // A control's menu with AutoPopup off does not block the form's: the second test still runs.
    if (Image && Image->PopupMenu && Image->PopupMenu->AutoPopup)
        Menu = Image->PopupMenu;
    else if (Form.PopupMenu() && Form.PopupMenu()->AutoPopup)
        Menu = Form.PopupMenu();
    if (!Menu) return false;
    Application.Guard([&] { Menu->Popup(ScreenX, ScreenY); });
    return true;
}

bool KeyDown(TForm& Form, std::uint16_t& Key, TShiftState Shift) {
    if (TPopupMenu* Menu = Form.PopupMenu()) {
        bool Ran = false;
        Application.Guard([&] { Ran = Menu->IsShortCut(Key, Shift); });
        if (Ran) return true;
    }
    if (Form.OnKeyDown) Application.Guard([&] { Form.OnKeyDown(&Form, Key, Shift); });
    return false;
}

}  // namespace FormsInput
