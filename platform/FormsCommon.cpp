// The parts of the form classes that are the same on every platform.
#include "platform/Forms.h"

#include <algorithm>

TApplication Application;
TScreen Screen;

// ---- image ----

TImage::TImage(TForm& Parent) : Parent_(Parent) { Parent_.Images_.push_back(this); }

TImage::~TImage() {
    auto& Images = Parent_.Images_;
    Images.erase(std::find(Images.begin(), Images.end(), this));
}

void TImage::SetBounds(int Left, int Top, int Width, int Height) {
    if (Left == Left_ && Top == Top_ && Width == Width_ && Height == Height_) return;
    Invalidate();
    Left_ = Left;
    Top_ = Top;
    Width_ = Width;
    Height_ = Height;
    Invalidate();
}

TBitmap& TImage::PictureBitmap() {
    if (!Picture_) {
        Picture_ = std::make_unique<TBitmap>();
        Picture_->OnChange = [this](TObject*) { Invalidate(); };
    }
    return *Picture_;
}

// ---- timer ----

void TTimer::SetEnabled(bool Value) {
    if (Value == Enabled_) return;
    Enabled_ = Value;
    Update();
}

void TTimer::SetInterval(unsigned Value) {
    // Even at the same value the count starts afresh from this moment: the clock aims every tick
    // at the next second, and a timer that rearmed itself would carry its lateness forward.
    Interval_ = Value;
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent Handler) {
    OnTimer_ = std::move(Handler);
    Update();
}

void TTimer::Fire() {
    if (Enabled_ && OnTimer_) Application.Guard([this] { OnTimer_(this); });
}

// ---- application ----

void TApplication::SetTitle(const UnicodeString& Value) { Title_ = Value; }

void TApplication::Adopt(std::unique_ptr<TForm> Form) {
    TForm* Created = Form.get();
    Forms_.push_back(std::move(Form));
    try {
        Created->AfterConstruction();
        Created->Handle();
    } catch (...) {
        // Never shown: freed without OnDestroy, so no position of it is stored.
        Forms_.pop_back();
        throw;
    }
    if (!MainForm_) MainForm_ = Created;
}

void TApplication::EndSession() {
    for (auto It = Forms_.rbegin(); It != Forms_.rend(); ++It) {
        TForm* Form = It->get();
        Guard([Form] { Form->BeforeDestruction(); });
    }
    Terminate();
}

void TApplication::ShowExceptionOnce(const void* Site, const std::exception& E) {
    if (std::find(OpenErrorSites_.begin(), OpenErrorSites_.end(), Site) != OpenErrorSites_.end())
        return;
    OpenErrorSites_.push_back(Site);
    struct Closed {
        std::vector<const void*>& Sites;
        ~Closed() { Sites.pop_back(); }  // boxes close innermost first
    } Closing{OpenErrorSites_};
    ShowException(E);
}

void TApplication::DestroyForms() {
    // Newest first, as the application object frees the components it owns.
    while (!Forms_.empty()) {
        std::unique_ptr<TForm> Form = std::move(Forms_.back());
        Forms_.pop_back();
        Guard([&] { Form->BeforeDestruction(); });
        if (Form.get() == MainForm_) MainForm_ = nullptr;
        Form.reset();
    }
}

// ---- form state: kept here, shown by the platform ----

UnicodeString TForm::Caption() const { return Caption_; }

void TForm::SetCaption(const UnicodeString& Value) {
    Caption_ = Value;
    CaptionChanged();
}

// Sizing a window needs the window: the handle is made first.
void TForm::SetClientWidth(int Value) {
    Handle();
    ClientWidth_ = Value;
    ClientSizeChanged();
}

void TForm::SetClientHeight(int Value) {
    Handle();
    ClientHeight_ = Value;
    ClientSizeChanged();
}

TColor TForm::Color() const { return Color_; }

void TForm::SetColor(TColor Value) {
    if (Value == Color_) return;
    Color_ = Value;
    ColorChanged();
}

bool TForm::AlphaBlend() const { return AlphaBlend_; }

void TForm::SetAlphaBlend(bool Value) {
    if (Value == AlphaBlend_) return;
    AlphaBlend_ = Value;
    AlphaChanged();
}

std::uint8_t TForm::AlphaBlendValue() const { return AlphaBlendValue_; }

void TForm::SetAlphaBlendValue(std::uint8_t Value) {
    if (Value == AlphaBlendValue_) return;
    AlphaBlendValue_ = Value;
    AlphaChanged();
}

TFormStyle TForm::FormStyle() const { return FormStyle_; }

void TForm::SetFormStyle(TFormStyle Value) {
    if (Value == FormStyle_) return;
    FormStyle_ = Value;
    FormStyleChanged();
}

// Closing the main form ends the application; its forms are destroyed when the loop has ended.
void TForm::Close() {
    if (Application.MainForm() == this)
        Application.Terminate();
    else
        Hide();
}

void TForm::AfterConstruction() {
    if (OnCreate) Application.Guard([this] { OnCreate(this); });
}

void TForm::BeforeDestruction() {
    if (DestructionBegun_) return;
    DestructionBegun_ = true;
    // Hidden first, then OnDestroy: the handler sees the position the window had.
    Hide();
    if (OnDestroy) Application.Guard([this] { OnDestroy(this); });
}
