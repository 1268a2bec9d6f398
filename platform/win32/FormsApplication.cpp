// The application object over the Win32 message loop.
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsImpl.h"

using namespace Win32Forms;

void TApplication::Initialize() { RegisterWindowClasses(); }

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    MSG Msg;
    while (!Terminated_ && MainForm_) {
        BOOL Got = GetMessageW(&Msg, nullptr, 0, 0);
        if (Got == 0 || Got == -1) {
            Terminated_ = true;
            break;
        }
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    DestroyForms();
}

void TApplication::ProcessMessages() {
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            Terminated_ = true;
            continue;
        }
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
}

void TApplication::Terminate() {
    if (Terminated_) return;
    Terminated_ = true;
    PostQuitMessage(0);  // wakes the message loop
}

void TApplication::ShowException(const std::exception& E) {
    HWND Owner = MainForm_ ? static_cast<HWND>(MainForm_->Native().Wnd()) : nullptr;
    UnicodeString Text = FromUtf8(E.what());
    MessageBoxW(Owner, Wide(Text), Wide(Title_), MB_OK | MB_ICONERROR);
}
