// The window classes in memory: state is kept, nothing is displayed, and every request is
// recorded for the tests (see Headless.h).
#include <algorithm>

#include "platform/Forms.h"
#include "platform/headless/HeadlessState.h"

using Headless::S;

// ---- form ----

TForm::TForm() : Impl_(std::make_unique<Impl>()) {}
TForm::~TForm() = default;

UnicodeString TForm::Caption() const { return Impl_->Caption; }
void TForm::SetCaption(const UnicodeString& Value) { Impl_->Caption = Value; }

// Sizing a window needs the window: the handle is made first, as on the real platforms.
int TForm::ClientWidth() const { return Impl_->ClientWidth; }
void TForm::SetClientWidth(int Value) {
    Handle();
    Impl_->ClientWidth = Value;
}
int TForm::ClientHeight() const { return Impl_->ClientHeight; }
void TForm::SetClientHeight(int Value) {
    Handle();
    Impl_->ClientHeight = Value;
}

int TForm::Left() const { return Impl_->Left; }
void TForm::SetLeft(int Value) { Impl_->Left = Value; }
int TForm::Top() const { return Impl_->Top; }
void TForm::SetTop(int Value) { Impl_->Top = Value; }
int TForm::Width() const { return Impl_->ClientWidth + S().FrameWidth; }
int TForm::Height() const { return Impl_->ClientHeight + S().FrameHeight; }

TColor TForm::Color() const { return Impl_->Color; }
void TForm::SetColor(TColor Value) { Impl_->Color = Value; }

bool TForm::AlphaBlend() const { return Impl_->AlphaBlend; }
void TForm::SetAlphaBlend(bool Value) {
    if (Value == Impl_->AlphaBlend) return;
    Impl_->AlphaBlend = Value;
    ++Impl_->AlphaChanges;
}
std::uint8_t TForm::AlphaBlendValue() const { return Impl_->AlphaBlendValue; }
void TForm::SetAlphaBlendValue(std::uint8_t Value) {
    if (Value == Impl_->AlphaBlendValue) return;
    Impl_->AlphaBlendValue = Value;
    ++Impl_->AlphaChanges;
}

TFormStyle TForm::FormStyle() const { return Impl_->FormStyle; }
void TForm::SetFormStyle(TFormStyle Value) {
    if (Value == Impl_->FormStyle) return;
    Impl_->FormStyle = Value;
    ++Impl_->FormStyleChanges;
}

WindowHandle TForm::Handle() {
    if (!Impl_->HandleCreated) {
        // The system chooses where a new window goes.
        Impl_->HandleCreated = true;
        Impl_->Left = S().DefaultLeft;
        Impl_->Top = S().DefaultTop;
    }
    return this;
}

bool TForm::Visible() const { return Impl_->Visible; }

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
    S().PerformCalls.push_back({this, Msg, WParam, LParam});
    if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_MOVE) {
        Impl_->Left += S().DragX;
        Impl_->Top += S().DragY;
    }
}

void ReleaseCapture() { ++S().ReleaseCaptures; }

// ---- image ----

void TImage::Invalidate() {
    ++S().Invalidations;
    if (S().InvalidateFailure) {
        const std::string Message = *S().InvalidateFailure;
        S().InvalidateFailure.reset();
        throw EOutOfResources(Message);
    }
}

// ---- timer ----

struct TTimer::Impl {};

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {
    S().Timers.push_back(this);
    S().TimerStates[this] = {};
}

TTimer::~TTimer() {
    auto& Timers = S().Timers;
    Timers.erase(std::remove(Timers.begin(), Timers.end(), this), Timers.end());
    S().TimerStates.erase(this);
}

void TTimer::Update() {
    Headless::TimerState& State = S().TimerStates[this];
    State.Running = Enabled_ && Interval_ > 0 && OnTimer_;
    if (State.Running) ++State.Starts;
}

// ---- application ----

void TApplication::Initialize() { Terminated_ = false; }

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    // The scripted actions stand in for the user, one at a time once the messages waiting have
    // been dispatched; the loop ends when they run out.
    for (;;) {
        ProcessMessages();
        if (Terminated_ || S().Script.empty()) break;
        auto Action = std::move(S().Script.front());
        S().Script.pop_front();
        Guard(Action);
    }
    DestroyForms();
}

void TApplication::ProcessMessages() {
    while (!S().Queue.empty()) {
        auto Message = std::move(S().Queue.front());
        S().Queue.pop_front();
        ++S().Dispatched;
        Guard(Message);
    }
}

void TApplication::Terminate() { Terminated_ = true; }

void TApplication::ShowException(const std::exception& E) { S().Errors.emplace_back(E.what()); }

TRect TScreen::WorkAreaRect() const {
    ++S().WorkAreaQueries;
    if (!S().QueuedWorkAreas.empty()) {
        const TRect Area = S().QueuedWorkAreas.front();
        S().QueuedWorkAreas.pop_front();
        return Area;
    }
    return S().WorkArea;
}

// ---- popup menu ----

void TPopupMenu::Popup(int X, int Y) {
    std::vector<UnicodeString> Captions;
    for (const TMenuItem* Item : Items.Items()) Captions.push_back(Item->Caption);
    S().Popups.push_back({X, Y, AutoHotkeyCaptions(Captions)});
    if (TMenuItem* Chosen = S().NextChoice) {
        S().NextChoice = nullptr;
        Chosen->Click();
    }
}

// ---- the test-control API ----

namespace Headless {

void Reset() {
    Application.DestroyForms();
    Application.Initialize();
    Application.SetTitle(u"");
    Application.MainFormOnTaskBar = false;
    ResetState();
}

void SetWorkArea(TRect Area) { S().WorkArea = Area; }
void QueueWorkAreas(std::vector<TRect> Areas) {
    S().QueuedWorkAreas.assign(Areas.begin(), Areas.end());
}
int WorkAreaQueries() { return S().WorkAreaQueries; }
void SetFrame(int ExtraWidth, int ExtraHeight) {
    S().FrameWidth = ExtraWidth;
    S().FrameHeight = ExtraHeight;
}
void SetDefaultPosition(int Left, int Top) {
    S().DefaultLeft = Left;
    S().DefaultTop = Top;
}
void SetDragOffset(int DX, int DY) {
    S().DragX = DX;
    S().DragY = DY;
}

const std::vector<PerformCall>& PerformCalls() { return S().PerformCalls; }
int ReleaseCaptureCount() { return S().ReleaseCaptures; }
const std::vector<std::string>& ShownErrors() { return S().Errors; }
int ImageInvalidations() { return S().Invalidations; }
void FailNextInvalidate(const std::string& Message) { S().InvalidateFailure = Message; }

bool TimerRunning(const TTimer& Timer) {
    const auto It = S().TimerStates.find(&Timer);
    return It != S().TimerStates.end() && It->second.Running;
}

int TimerStarts(const TTimer& Timer) {
    const auto It = S().TimerStates.find(&Timer);
    return It == S().TimerStates.end() ? 0 : It->second.Starts;
}

void FireTimers() {
    // A handler may stop or free timers: work from a copy and check each one again.
    const std::vector<TTimer*> Timers = S().Timers;
    for (TTimer* Timer : Timers)
        if (TimerRunning(*Timer)) Timer->Fire();
}

void PostTimerTick() { Post(FireTimers); }

void Script(std::function<void()> Action) { S().Script.push_back(std::move(Action)); }

void Post(std::function<void()> Message) { S().Queue.push_back(std::move(Message)); }
std::size_t PendingMessages() { return S().Queue.size(); }
int DispatchedMessages() { return S().Dispatched; }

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

void ChooseOnNextPopup(TMenuItem& Item) { S().NextChoice = &Item; }
const std::vector<PopupRecord>& Popups() { return S().Popups; }

}  // namespace Headless
