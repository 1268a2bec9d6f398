// Input as the platform delivers it, scripted by the tests.
#include "platform/Forms.h"
#include "platform/FormsInput.h"
#include "platform/headless/HeadlessState.h"

namespace Headless {

// The scripted input goes through the same dispatch as the platforms' events, at the point in
// the form that the control's coordinates give.
void KeyDown(TForm& Form, std::uint16_t Key, TShiftState Shift) {
    FormsInput::KeyDown(Form, Key, Shift);
}

void MouseDown(TImage& Image, TMouseButton Button, TShiftState Shift, int X, int Y) {
    FormsInput::ButtonDown(Image.Parent(), Button, Shift, Image.Left() + X, Image.Top() + Y, false);
}

void DoubleClick(TImage& Image, TMouseButton Button) {
    FormsInput::ButtonDown(Image.Parent(), Button, 0, Image.Left() + 10, Image.Top() + 10, true);
}

void RightClick(TForm& Form, TImage* Image, int X, int Y) {
    const int OffsetX = Image ? Image->Left() : 0;
    const int OffsetY = Image ? Image->Top() : 0;
    FormsInput::ContextMenu(Form, Image, Form.Left() + OffsetX + X, Form.Top() + OffsetY + Y);
}

}  // namespace Headless
