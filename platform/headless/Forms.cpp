// The window classes in memory: state is kept, nothing is displayed, and every request is
// recorded for the tests (see Headless.h).
#include <algorithm>

#include "platform/Forms.h"
#include "platform/headless/HeadlessState.h"

using Headless::PlatformState;

// ---- form ----

TForm::TForm() : Impl_(std::make_unique<Impl>()) {}
// Defaulted in this source, where Impl is a complete type, because the unique_ptr holding it needs
// the full definition to delete it.
TForm::~TForm() = default;

void TForm::CaptionChanged() {}
int TForm::ClientWidth() const { return ClientWidth_; }
int TForm::ClientHeight() const { return ClientHeight_; }
void TForm::ClientSizeChanged() {}

int TForm::Left() const { return Impl_->Left; }
void TForm::SetLeft(int Value) { Impl_->Left = Value; }
int TForm::Top() const { return Impl_->Top; }
void TForm::SetTop(int Value) { Impl_->Top = Value; }
// The outer size is derived, not stored: with the default frame of 16, a client width of 200 gives
// 216, and a later change of the frame shows at once.
int TForm::Width() const { return ClientWidth_ + PlatformState().FrameWidth; }
int TForm::Height() const { return ClientHeight_ + PlatformState().FrameHeight; }

void TForm::ColorChanged() {}
void TForm::AlphaChanged() { ++Impl_->AlphaChanges; }
void TForm::FormStyleChanged() { ++Impl_->FormStyleChanges; }

// The first call makes the handle and overwrites Left and Top with the default position, so a
// position set earlier is lost: SetLeft(300) followed by the first Handle() leaves Left at 26 by
// default. Later calls move nothing.
WindowHandle TForm::Handle() {
    if (!Impl_->HandleCreated) {
        // The system chooses where a new window goes.
        Impl_->HandleCreated = true;
        Impl_->Left = PlatformState().DefaultLeft;
        Impl_->Top = PlatformState().DefaultTop;
    }
    return this;
}

bool TForm::Visible() const { return Impl_->Visible; }
bool TForm::Minimized() const { return Impl_->Minimized; }

// The handle comes first, so a position that OnShow sets is not overwritten by the default one.
// Visible turns true only after the handler has run, and showing a visible form does nothing.
void TForm::Show() {
    if (Impl_->Visible) return;
    Handle();
    Impl_->VisibleWhenShown = Impl_->Visible;
    if (OnShow) Application.Guard([this] { OnShow(this); });
    Impl_->Visible = true;
    ++Impl_->ShowCount;
}

void TForm::Hide() { Impl_->Visible = false; }

void TForm::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    PlatformState().PerformCalls.push_back({this, Msg, WParam, LParam});
    // The low four bits of a system command are masked off before the comparison, so 0xF012, a
    // move started by dragging, counts as SC_MOVE (0xF010).
    if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_MOVE) {
        Impl_->Left += PlatformState().DragX;
        Impl_->Top += PlatformState().DragY;
    }
}

void Platform::ReleaseCapture() { ++PlatformState().ReleaseCaptures; }

// ---- image ----

int TImage::ScaleFactor() const { return PlatformState().ScaleFactor; }

// The request is counted even when it fails. A prepared failure serves once: its message is copied
// out before the reset destroys it, and the reset comes before the throw, so the following repaint
// succeeds.
void TImage::Invalidate() {
    ++PlatformState().Invalidations;
    if (PlatformState().InvalidateFailure) {
        const std::string Message = *PlatformState().InvalidateFailure;
        PlatformState().InvalidateFailure.reset();
        throw EOutOfResources(Message);
    }
}

void TImage::InvalidateArea(const TRect& Area) {
    // Goes first because it may throw; an area whose repaint failed is then not recorded.
    Invalidate();
    PlatformState().InvalidatedAreas.push_back(Area);
}

// ---- timer ----

struct TTimer::Impl {};

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {
    PlatformState().Timers.push_back(this);
    PlatformState().TimerStates[this] = {};
}

// Both registrations must go: FireTimers works from a copy of the list and skips a timer freed
// meanwhile because its address is no longer found in TimerStates.
TTimer::~TTimer() {
    auto& Timers = PlatformState().Timers;
    Timers.erase(std::remove(Timers.begin(), Timers.end(), this), Timers.end());
    PlatformState().TimerStates.erase(this);
}

// A timer runs only when it is enabled, has an interval above zero and has a handler. Each
// successful pass with all three adds a start, even if the timer was already running.
void TTimer::Update() {
    Headless::TimerState& State = PlatformState().TimerStates[this];
    State.Running = Enabled_ && Interval_ > 0 && OnTimer_;
    if (State.Running && PlatformState().TimerStartsFail) {
        // Cleared before the throw, so a timer that failed to start is not reported as running.
        // Stopping a timer never gets here.
        State.Running = false;
        throw EOutOfResources("Not enough timers available");
    }
    if (State.Running) ++State.Starts;
}

std::vector<TRect> TScreen::MonitorWorkAreas() const {
    if (PlatformState().Monitors.empty()) return {PlatformState().WorkArea};
    return PlatformState().Monitors;
}

// Each call uses up one queued area: with A and B queued, three calls return A, B and then
// WorkArea.
TRect TScreen::WorkAreaRect() const {
    ++PlatformState().WorkAreaQueries;
    if (!PlatformState().QueuedWorkAreas.empty()) {
        const TRect Area = PlatformState().QueuedWorkAreas.front();
        PlatformState().QueuedWorkAreas.pop_front();
        return Area;
    }
    return PlatformState().WorkArea;
}

// ---- the test-control API ----

namespace Headless {

void Reset() {
    // Forms go first, while the old record still stands, so whatever their OnDestroy handlers
    // record is wiped by ResetState at the end.
    Application.DestroyForms();
    // Clears the terminated flag; left set, it would end the next Run before its first scripted
    // action.
    Application.Initialize();
    Application.SetTitle(u"");
    Application.MainFormOnTaskBar = false;
    ResetState();
}

void SetWorkArea(TRect Area) { PlatformState().WorkArea = Area; }
void SetMonitorWorkAreas(std::vector<TRect> Areas) { PlatformState().Monitors = std::move(Areas); }
void QueueWorkAreas(std::vector<TRect> Areas) {
    // Replaces the areas still waiting instead of adding to them.
    PlatformState().QueuedWorkAreas.assign(Areas.begin(), Areas.end());
}
int WorkAreaQueries() { return PlatformState().WorkAreaQueries; }
void SetFrame(int ExtraWidth, int ExtraHeight) {
    PlatformState().FrameWidth = ExtraWidth;
    PlatformState().FrameHeight = ExtraHeight;
}
void SetDefaultPosition(int Left, int Top) {
    PlatformState().DefaultLeft = Left;
    PlatformState().DefaultTop = Top;
}
void SetScaleFactor(int Factor) {
    if (Factor == PlatformState().ScaleFactor) return;
    // Stored before the handlers run, so an image asking for ScaleFactor inside OnScaleChange gets
    // the new value.
    PlatformState().ScaleFactor = Factor;
    if (TForm* Main = Application.MainForm())
        for (TImage* Image : Main->Images())
            if (Image->OnScaleChange) Application.Guard([Image] { Image->OnScaleChange(Image); });
}

void SetMinimized(TForm& Form, bool Minimized) {
    // Worked out before the state is overwritten; OnRestore runs only on the step from minimised
    // to not minimised, and already sees the new state.
    const bool Restored = Form.Native().Minimized && !Minimized;
    Form.Native().Minimized = Minimized;
    if (Restored && Form.OnRestore) Application.Guard([&Form] { Form.OnRestore(&Form); });
}

void SetDragOffset(int DX, int DY) {
    PlatformState().DragX = DX;
    PlatformState().DragY = DY;
}

const std::vector<PerformCall>& PerformCalls() { return PlatformState().PerformCalls; }
int ReleaseCaptureCount() { return PlatformState().ReleaseCaptures; }
const std::vector<std::string>& ShownErrors() { return PlatformState().Errors; }
int ImageInvalidations() { return PlatformState().Invalidations; }
void FailTimerStarts(bool Fail) { PlatformState().TimerStartsFail = Fail; }
const std::vector<TRect>& InvalidatedAreas() { return PlatformState().InvalidatedAreas; }
void FailNextInvalidate(const std::string& Message) { PlatformState().InvalidateFailure = Message; }

bool TimerRunning(const TTimer& Timer) {
    // Looked up with find, since operator[] would add an entry for an unknown timer. Only the
    // address is used as the key.
    const auto It = PlatformState().TimerStates.find(&Timer);
    return It != PlatformState().TimerStates.end() && It->second.Running;
}

int TimerStarts(const TTimer& Timer) {
    const auto It = PlatformState().TimerStates.find(&Timer);
    return It == PlatformState().TimerStates.end() ? 0 : It->second.Starts;
}

}  // namespace Headless
