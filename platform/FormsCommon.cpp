// The parts of the form classes that are the same on every platform.
#include "platform/Forms.h"

TApplication Application;
TScreen Screen;

// ---- image ----

TImage::TImage(TForm& Parent) : Parent_(Parent) {}
TImage::~TImage() = default;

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
    if (Value == Interval_) return;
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
    Created->AfterConstruction();
    Created->Handle();
    if (!MainForm_) MainForm_ = Created;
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
    // Hidden first, then OnDestroy: the handler sees the position the window had.
    Hide();
    if (OnDestroy) Application.Guard([this] { OnDestroy(this); });
}

// ---- menus ----

void TMenuItem::Click() {
    if (Enabled && OnClick) Application.Guard([this] { OnClick(this); });
}
