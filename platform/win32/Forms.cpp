// The window, its picture control, the timer and the screen over the Win32 user interface.
// Everything runs on the one user-interface thread.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/DrawingFaults.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsImpl.h"

using namespace Win32Forms;

namespace {

// Offset of workspace coordinates (window placement) from screen coordinates.
POINT WorkspaceOrigin(HWND Wnd) {
    if (GetWindowLongPtrW(Wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return {0, 0};
    RECT Work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0)) return {0, 0};
    return {Work.left, Work.top};
}

}  // namespace

// ---- window classes ----

void Win32Forms::RegisterWindowClasses() {
    static bool Registered = false;
    if (Registered) return;
    HINSTANCE Instance = GetModuleHandleW(nullptr);

    WNDCLASSEXW Form{};
    Form.cbSize = sizeof Form;
    Form.style = CS_DBLCLKS;  // the picture tells double-clicks from single presses
    Form.lpfnWndProc = FormWindowProc;
    Form.hInstance = Instance;
    Form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The window has no icon of its own: caption bar and taskbar show the program's icon.
    Form.hIcon = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON),
                                               GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    Form.hIconSm = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    Form.lpszClassName = FormClassName;
    if (!RegisterClassExW(&Form)) throw EOutOfResources("Cannot register the window class");

    WNDCLASSEXW Timer{};
    Timer.cbSize = sizeof Timer;
    Timer.lpfnWndProc = TimerWindowProc;
    Timer.hInstance = Instance;
    Timer.lpszClassName = TimerClassName;
    if (!RegisterClassExW(&Timer)) throw EOutOfResources("Cannot register the window class");
    Registered = true;
}

LRESULT CALLBACK Win32Forms::TimerWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_TIMER && WParam == TimerId) {
        if (auto* Timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA)))
            Timer->Fire();
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

// ---- form ----

void TForm::Impl::Create() {
    RegisterWindowClasses();
    RECT Outer{0, 0, Owner.ClientWidth_, Owner.ClientHeight_};
    AdjustWindowRectEx(&Outer, WindowStyle, FALSE, ExStyle());
    // Created hidden at a place the system chooses; the program places it before showing it.
    HWND Created =
        CreateWindowExW(ExStyle(), FormClassName, Wide(Owner.Caption()), WindowStyle, CW_USEDEFAULT,
                        CW_USEDEFAULT, Outer.right - Outer.left, Outer.bottom - Outer.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    if (!Created) throw EOutOfResources("Cannot create the window");
    Window.reset(Created);
    if (Owner.AlphaBlend())
        SetLayeredWindowAttributes(Created, 0, Owner.AlphaBlendValue(), LWA_ALPHA);
    if (Owner.FormStyle() == fsStayOnTop) ApplyStyle();
}

RECT TForm::Impl::OuterRect() const {
    RECT R{};
    if (IsIconic(Wnd())) {
        // The position the window returns to, not that of the minimised button.
        WINDOWPLACEMENT Placement{};
        Placement.length = sizeof Placement;
        GetWindowPlacement(Wnd(), &Placement);
        R = Placement.rcNormalPosition;
        POINT Origin = WorkspaceOrigin(Wnd());
        OffsetRect(&R, Origin.x, Origin.y);
    } else {
        GetWindowRect(Wnd(), &R);
    }
    return R;
}

void TForm::Impl::SetOuterRect(const RECT& R) {
    if (IsIconic(Wnd())) {
        WINDOWPLACEMENT Placement{};
        Placement.length = sizeof Placement;
        GetWindowPlacement(Wnd(), &Placement);
        Placement.rcNormalPosition = R;
        POINT Origin = WorkspaceOrigin(Wnd());
        OffsetRect(&Placement.rcNormalPosition, -Origin.x, -Origin.y);
        Placement.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(Wnd(), &Placement);
        return;
    }
    SetWindowPos(Wnd(), nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Impl::ApplyClientSize(int Width, int Height) {
    RECT Outer = OuterRect();
    RECT Frame{0, 0, Width, Height};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, ExStyle());
    SetOuterRect({Outer.left, Outer.top, Outer.left + Frame.right - Frame.left,
                  Outer.top + Frame.bottom - Frame.top});
    if (IsIconic(Wnd())) return;
    // Correct once by what the frame really took (a layered window's caption may differ).
    RECT Client{};
    GetClientRect(Wnd(), &Client);
    int Dx = Width - Client.right, Dy = Height - Client.bottom;
    if (Dx != 0 || Dy != 0) {
        RECT Now = OuterRect();
        SetOuterRect({Now.left, Now.top, Now.right + Dx, Now.bottom + Dy});
    }
}

void TForm::Impl::ApplyAlpha() {
    if (!Wnd()) return;
    LONG_PTR Ex = GetWindowLongPtrW(Wnd(), GWL_EXSTYLE);
    if (Owner.AlphaBlend()) {
        if (!(Ex & WS_EX_LAYERED)) SetWindowLongPtrW(Wnd(), GWL_EXSTYLE, Ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(Wnd(), 0, Owner.AlphaBlendValue(), LWA_ALPHA);
    } else if (Ex & WS_EX_LAYERED) {
        SetWindowLongPtrW(Wnd(), GWL_EXSTYLE, Ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
        RedrawWindow(Wnd(), nullptr, nullptr,
                     RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TForm::Impl::ApplyStyle() {
    if (!Wnd()) return;
    SetWindowPos(Wnd(), Owner.FormStyle() == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0,
                 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TForm::Impl::Paint() {
    Win32::ScopedPaint Painting(Wnd());
    HDC Dc = Painting.Dc();
    if (!Dc) return;

    for (TImage* Image : Owner.Images()) {
        if (!Image->HasPictureBitmap()) continue;
        TBitmap& Picture = Image->PictureBitmap();
        // Unscaled from the image's corner, cut to the image's size.
        int W = std::min(Image->Width(), Picture.Width());
        int H = std::min(Image->Height(), Picture.Height());
        if (W <= 0 || H <= 0) continue;
        // Only the part that needs painting: a tick repaints a few small rectangles.
        const RECT& Need = Painting.Area();
        const int X1 = std::max(0, int(Need.left) - Image->Left()),
                  Y1 = std::max(0, int(Need.top) - Image->Top());
        const int X2 = std::min(W, int(Need.right) - Image->Left()),
                  Y2 = std::min(H, int(Need.bottom) - Image->Top());
        if (X1 < X2 && Y1 < Y2) {
            const int PartW = X2 - X1, PartH = Y2 - Y1;
            const std::size_t Stride = (static_cast<std::size_t>(PartW) * 3 + 3) & ~std::size_t{3};
            const std::size_t Bytes = Stride * PartH;
            // Growing the rows is where a paint can run out of memory (a large face); the drawing
            // layer's seam lets tests reach that failure.
            if (Bytes > PaintRows.capacity() && DrawingLayer::AllocationRefused())
                throw std::bad_alloc();
            PaintRows.resize(Bytes);
            for (int Y = 0; Y < PartH; ++Y)
                std::memcpy(&PaintRows[Stride * Y], Picture.ScanLine(Y1 + Y) + 3 * std::size_t(X1),
                            std::size_t(PartW) * 3);

            const BITMAPINFO Info = Win32::TopDown24BitInfo(PartW, PartH);
            SetDIBitsToDevice(Dc, Image->Left() + X1, Image->Top() + Y1, PartW, PartH, 0, 0, 0,
                              PartH, PaintRows.data(), &Info, DIB_RGB_COLORS);
        }
        ExcludeClipRect(Dc, Image->Left(), Image->Top(), Image->Left() + W, Image->Top() + H);
    }

    // The rest of the client area in the window colour, resolved now for a system colour.
    RECT Client{};
    GetClientRect(Wnd(), &Client);
    Win32::GdiObject<HBRUSH> Background(CreateSolidBrush(ColorToRGB(Owner.Color())));
    if (Background) FillRect(Dc, &Client, Background.Get());
}

TForm::TForm() : Impl_(std::make_unique<Impl>(*this)) {}

TForm::~TForm() {
    // The window goes first, while the state its messages read is still here.
    if (Impl_->Wnd()) SetWindowLongPtrW(Impl_->Wnd(), GWLP_USERDATA, 0);
    Impl_->Window.reset();
}

void TForm::CaptionChanged() {
    if (Impl_->Wnd()) SetWindowTextW(Impl_->Wnd(), Wide(Caption_));
}

int TForm::ClientWidth() const {
    RECT Client{};
    if (Impl_->Wnd() && !IsIconic(Impl_->Wnd()) && GetClientRect(Impl_->Wnd(), &Client))
        return Client.right;
    return ClientWidth_;
}

int TForm::ClientHeight() const {
    RECT Client{};
    if (Impl_->Wnd() && !IsIconic(Impl_->Wnd()) && GetClientRect(Impl_->Wnd(), &Client))
        return Client.bottom;
    return ClientHeight_;
}

void TForm::ClientSizeChanged() { Impl_->ApplyClientSize(ClientWidth_, ClientHeight_); }

int TForm::Left() const { return Impl_->Wnd() ? Impl_->OuterRect().left : 0; }
int TForm::Top() const { return Impl_->Wnd() ? Impl_->OuterRect().top : 0; }

int TForm::Width() const {
    if (Impl_->Wnd()) {
        RECT R = Impl_->OuterRect();
        return R.right - R.left;
    }
    RECT Frame{0, 0, ClientWidth_, ClientHeight_};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, Impl_->ExStyle());
    return Frame.right - Frame.left;
}

int TForm::Height() const {
    if (Impl_->Wnd()) {
        RECT R = Impl_->OuterRect();
        return R.bottom - R.top;
    }
    RECT Frame{0, 0, ClientWidth_, ClientHeight_};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, Impl_->ExStyle());
    return Frame.bottom - Frame.top;
}

void TForm::SetLeft(int Value) {
    Handle();
    RECT R = Impl_->OuterRect();
    Impl_->SetOuterRect({Value, R.top, Value + (R.right - R.left), R.bottom});
}

void TForm::SetTop(int Value) {
    Handle();
    RECT R = Impl_->OuterRect();
    Impl_->SetOuterRect({R.left, Value, R.right, Value + (R.bottom - R.top)});
}

void TForm::ColorChanged() {
    if (Impl_->Wnd()) InvalidateRect(Impl_->Wnd(), nullptr, FALSE);
}

void TForm::AlphaChanged() { Impl_->ApplyAlpha(); }

void TForm::FormStyleChanged() { Impl_->ApplyStyle(); }

WindowHandle TForm::Handle() {
    if (!Impl_->Wnd()) Impl_->Create();
    return Impl_->Wnd();
}

bool TForm::Visible() const { return Impl_->Wnd() && IsWindowVisible(Impl_->Wnd()); }

bool TForm::Minimized() const { return Impl_->Wnd() && IsIconic(Impl_->Wnd()); }

void TForm::Show() {
    HWND Wnd = static_cast<HWND>(Handle());
    if (IsWindowVisible(Wnd)) return;
    // Placed by OnShow before it becomes visible.
    if (OnShow) Application.Guard([this] { OnShow(this); });
    ShowWindow(Wnd, SW_SHOW);
    SetForegroundWindow(Wnd);
    UpdateWindow(Wnd);
}

void TForm::Hide() {
    if (Impl_->Wnd()) ShowWindow(Impl_->Wnd(), SW_HIDE);
}

void TForm::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    SendMessageW(static_cast<HWND>(Handle()), Msg, WParam, LParam);
}

void Platform::ReleaseCapture() { ::ReleaseCapture(); }

// ---- image ----

// Windows scales the layout itself (Left to the VCL's form scaling): one pixel is one pixel.
int TImage::ScaleFactor() const { return 1; }

void TImage::Invalidate() {
    TForm::Impl& Form = Parent_.Native();
    if (!Form.Wnd()) return;
    RECT Area{Left_, Top_, Left_ + Width_, Top_ + Height_};
    InvalidateRect(Form.Wnd(), &Area, FALSE);
}

void TImage::InvalidateArea(const TRect& Part) {
    TForm::Impl& Form = Parent_.Native();
    if (!Form.Wnd()) return;
    RECT Area{Left_ + Part.Left, Top_ + Part.Top, Left_ + Part.Right, Top_ + Part.Bottom};
    InvalidateRect(Form.Wnd(), &Area, FALSE);
}

// ---- timer ----

// Each timer has a hidden message-only window of its own that receives its WM_TIMER.
struct TTimer::Impl {
    Win32::WindowPtr Window;
    bool Running = false;
};

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {
    RegisterWindowClasses();
    HWND Wnd = CreateWindowExW(0, TimerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!Wnd) throw EOutOfResources("Not enough timers available");
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Impl_->Window.reset(Wnd);
}

TTimer::~TTimer() {
    if (Impl_->Running) KillTimer(Impl_->Window.get(), TimerId);
    SetWindowLongPtrW(Impl_->Window.get(), GWLP_USERDATA, 0);
}

void TTimer::Update() {
    HWND Wnd = Impl_->Window.get();
    const bool Run = Enabled_ && Interval_ > 0 && OnTimer_;
    if (Impl_->Running && !Run) {
        KillTimer(Wnd, TimerId);  // also drops a tick already waiting in the queue
        Impl_->Running = false;
    }
    // A running timer is restarted by setting it again, which replaces it and counts afresh:
    // killing it first, on every tick, was seen under Wine to lose one press of a double-click
    // now and then.
    if (Run) {
        if (!SetTimer(Wnd, TimerId, Interval_, nullptr))
            throw EOutOfResources("Not enough timers available");
        Impl_->Running = true;
    }
}

// ---- screen ----

TRect TScreen::WorkAreaRect() const {
    RECT Work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0))
        Work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {Work.left, Work.top, Work.right, Work.bottom};
}

namespace {

BOOL CALLBACK AddMonitorWorkArea(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
    MONITORINFO Info{};
    Info.cbSize = sizeof Info;
    if (GetMonitorInfoW(Monitor, &Info))
        reinterpret_cast<std::vector<TRect>*>(Data)->push_back(
            {Info.rcWork.left, Info.rcWork.top, Info.rcWork.right, Info.rcWork.bottom});
    return TRUE;
}

}  // namespace

std::vector<TRect> TScreen::MonitorWorkAreas() const {
    std::vector<TRect> Areas;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitorWorkArea, reinterpret_cast<LPARAM>(&Areas));
    if (Areas.empty()) Areas.push_back(WorkAreaRect());
    return Areas;
}
