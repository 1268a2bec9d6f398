// The application object over the Win32 message loop.
#include <algorithm>
#include <utility>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsImpl.h"

using namespace Win32Forms;

// Pumps the thread's Win32 messages, in Run until the program ends and in ProcessMessages until
// the queue is empty, and shows exceptions in an error box. Both loops flush waiting repaints
// before each look for a message and turn WM_QUIT into Terminated_. While an ErrorBoxStandIn
// exists, GStandIn points to it and ShowException calls it instead of opening a modal box.
void TApplication::Initialize() { RegisterWindowClasses(); }

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    MSG Msg;
    while (!Terminated_ && MainForm_) {
        FlushRepaints();
        // The result has three cases: 0 for WM_QUIT, -1 for an error, anything else for a message.
        // A plain truth test would dispatch Msg after an error.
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
    for (;;) {
        FlushRepaints();
        if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) break;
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
    if (ErrorBoxStandIn* StandIn = ErrorBoxStandIn::Current()) {
        StandIn->Show(E.what());
        return;
    }
    HWND Owner = MainForm_ ? static_cast<HWND>(MainForm_->Native().Wnd()) : nullptr;
    UnicodeString Text = FromUtf8(E.what());
    MessageBoxW(Owner, Wide(Text), Wide(Title_), MB_OK | MB_ICONERROR);
}

// ---- the error box's test seam ----

namespace {
// Only the user-interface thread shows boxes.
Win32Forms::ErrorBoxStandIn* GStandIn = nullptr;
}  // namespace

Win32Forms::ErrorBoxStandIn::ErrorBoxStandIn(std::function<void()> WhileOpen)
    : WhileOpen_(std::move(WhileOpen)) {
    GStandIn = this;
}

Win32Forms::ErrorBoxStandIn::~ErrorBoxStandIn() { GStandIn = nullptr; }

Win32Forms::ErrorBoxStandIn* Win32Forms::ErrorBoxStandIn::Current() { return GStandIn; }

void Win32Forms::ErrorBoxStandIn::Show(const std::string& Text) {
    Shown_.push_back(Text);
    // A box opened from within WhileOpen_ raises Open_ from 1 to 2, so MostOpen_ becomes 2.
    MostOpen_ = std::max(MostOpen_, ++Open_);
    // The destructor lowers the count even when WhileOpen_ throws.
    struct Closed {
        int& Open;
        ~Closed() { --Open; }
    } Closing{Open_};
    if (WhileOpen_) WhileOpen_();
}
