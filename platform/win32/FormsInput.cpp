// Input over the Win32 user interface: the form's window procedure turns each message into what
// the program's handlers are told.
#include <cstdint>

#include "platform/Forms.h"
#include "platform/FormsInput.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsImpl.h"

using namespace Win32Forms;

namespace {

TShiftState KeyboardShift() {
    TShiftState Shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) Shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) Shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) Shift |= ssAlt;
    return Shift;
}

TShiftState MouseShift(WPARAM Keys) {
    TShiftState Shift = 0;
    if (Keys & MK_SHIFT) Shift |= ssShift;
    if (Keys & MK_CONTROL) Shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) Shift |= ssAlt;
    if (Keys & MK_LBUTTON) Shift |= ssLeft;
    if (Keys & MK_RBUTTON) Shift |= ssRight;
    if (Keys & MK_MBUTTON) Shift |= ssMiddle;
    return Shift;
}

// The left button as it is now, not as it was when the current message was queued. Peeking
// first takes in input that has arrived meanwhile.
bool LeftButtonDown() {
    MSG Pending;
    PeekMessageW(&Pending, nullptr, 0, 0, PM_NOREMOVE | PM_QS_INPUT);
    int Button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(Button) & 0x8000) != 0;
}

TMouseButton ButtonOf(UINT Msg) {
    if (Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONDBLCLK) return mbRight;
    if (Msg == WM_MBUTTONDOWN || Msg == WM_MBUTTONDBLCLK) return mbMiddle;
    return mbLeft;
}

int PointX(LPARAM LParam) { return static_cast<short>(LOWORD(LParam)); }
int PointY(LPARAM LParam) { return static_cast<short>(HIWORD(LParam)); }

UINT TaskbarCreatedMessage() {
    static const UINT Msg = RegisterWindowMessageW(L"TaskbarCreated");
    return Msg;
}

}  // namespace

LRESULT CALLBACK Win32Forms::FormWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE) {
        auto* Create = reinterpret_cast<CREATESTRUCTW*>(LParam);
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
    }
    auto* Form = reinterpret_cast<TForm::Impl*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (!Form || !Form->Wnd()) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    // No error may unwind through the system's code that called us (a failed paint, a menu that
    // cannot be built): it is shown like any handler's, and the message counts as handled.
    LRESULT Result = 0;
    Application.Guard([&] { Result = Form->HandleMessage(Msg, WParam, LParam); });
    return Result;
}

LRESULT TForm::Impl::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
    HWND Self = Wnd();
    switch (Msg) {
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT: Paint(); return 0;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        const bool Double =
            Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
        const TMouseButton Button = ButtonOf(Msg);
        // The picture holds the mouse while a button is down on it; a drag handler lets go.
        if (Button == mbLeft && FormsInput::ImageAt(Owner, PointX(LParam), PointY(LParam)))
            SetCapture(Self);
        if (!FormsInput::ButtonDown(Owner, Button, MouseShift(WParam), PointX(LParam),
                                    PointY(LParam), Double))
            break;
        return 0;
    }
    case WM_LBUTTONUP:
        if (GetCapture() == Self) ReleaseCapture();
        return 0;

    case WM_CONTEXTMENU: {
        POINT At{PointX(LParam), PointY(LParam)};
        TImage* Image = nullptr;
        if (LParam == -1) {
            GetCursorPos(&At);  // the menu key: at the pointer
        } else {
            // Right clicks on the caption bar keep the system menu.
            POINT InClient = At;
            ScreenToClient(Self, &InClient);
            RECT Client{};
            GetClientRect(Self, &Client);
            if (!PtInRect(&Client, InClient)) break;
            Image = FormsInput::ImageAt(Owner, InClient.x, InClient.y);
        }
        if (FormsInput::ContextMenu(Owner, Image, At.x, At.y)) return 0;
        break;
    }

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        std::uint16_t Key = static_cast<std::uint16_t>(WParam);
        if (FormsInput::KeyDown(Owner, Key, KeyboardShift())) return 0;
        if (Msg == WM_SYSKEYDOWN && Key != 0) break;  // Alt+F4, Alt+Space: the system's
        return 0;
    }

    case WM_SYSCOMMAND:
        // A move with the mouse lasts while the left button is down. When it is already up (a
        // plain click on the picture), starting one would leave an X11 window manager moving the
        // window until the next click, under Wine.
        if ((WParam & 0xFFF0) == SC_MOVE && (WParam & 0x000F) == HTCAPTION && !LeftButtonDown())
            return 0;
        break;
    case WM_SIZE:
        if (WParam == SIZE_MINIMIZED) {
            WasMinimized = true;
        } else if (WasMinimized) {
            WasMinimized = false;
            if (Owner.OnRestore) Owner.OnRestore(&Owner);
        }
        break;
    case WM_CLOSE: Owner.Close(); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        if (WParam) {
            // The process may end as soon as this returns: store the position now. The form is
            // freed only when the loops running further up the stack have returned.
            Application.EndSession();
        }
        return 0;
    case WM_SETTINGCHANGE: RefreshThreadLocale(); break;
    default:
        if (Msg == TaskbarCreatedMessage() && Msg != 0) RefreshThreadLocale();
        break;
    }
    return DefWindowProcW(Self, Msg, WParam, LParam);
}
