// The application object and its message loop in memory: waiting messages and the user's
// scripted actions, dispatched in turn.
#include <algorithm>

#include "platform/Forms.h"
#include "platform/headless/HeadlessState.h"

using Headless::PlatformState;

// ---- application ----

void TApplication::Initialize() { Terminated_ = false; }

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    // The scripted actions stand in for the user, one at a time once the messages waiting have
    // been dispatched; the loop ends when they run out.
    for (;;) {
        ProcessMessages();
        if (Terminated_ || PlatformState().Script.empty()) break;
        auto Action = std::move(PlatformState().Script.front());
        PlatformState().Script.pop_front();
        Guard(Action);
    }
    DestroyForms();
}

void TApplication::ProcessMessages() {
    while (!PlatformState().Queue.empty()) {
        auto Message = std::move(PlatformState().Queue.front());
        PlatformState().Queue.pop_front();
        ++PlatformState().Dispatched;
        Guard(Message);
    }
}

void TApplication::Terminate() { Terminated_ = true; }

void TApplication::ShowException(const std::exception& E) {
    PlatformState().Errors.emplace_back(E.what());
    if (const auto Loop = PlatformState().ErrorBoxLoop) Loop();
}

namespace Headless {

void FireTimers() {
    // A handler may stop or free timers: work from a copy and check each one again.
    const std::vector<TTimer*> Timers = PlatformState().Timers;
    for (TTimer* Timer : Timers)
        if (TimerRunning(*Timer)) Timer->Fire();
}

void PostTimerTick() { Post(FireTimers); }

void WhileErrorBoxOpen(std::function<void()> Loop) {
    PlatformState().ErrorBoxLoop = std::move(Loop);
}

void Script(std::function<void()> Action) { PlatformState().Script.push_back(std::move(Action)); }

void Post(std::function<void()> Message) { PlatformState().Queue.push_back(std::move(Message)); }
std::size_t PendingMessages() { return PlatformState().Queue.size(); }
int DispatchedMessages() { return PlatformState().Dispatched; }

}  // namespace Headless
