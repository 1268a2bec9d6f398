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

// Rectangles worked out here rather than with user32's helpers, each a call into the system.
RECT Union(const RECT& A, const RECT& B) {
    return {std::min(A.left, B.left), std::min(A.top, B.top), std::max(A.right, B.right),
            std::max(A.bottom, B.bottom)};
}
RECT Intersection(const RECT& A, const RECT& B) {
    return {std::max(A.left, B.left), std::max(A.top, B.top), std::min(A.right, B.right),
            std::min(A.bottom, B.bottom)};
}
bool Empty(const RECT& R) { return R.left >= R.right || R.top >= R.bottom; }
bool Same(const RECT& A, const RECT& B) {
    return A.left == B.left && A.top == B.top && A.right == B.right && A.bottom == B.bottom;
}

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

// The rectangles of what this paint must paint (client coordinates), within Bounds, the box
// around them: the paint DC's system region, which BeginPaint has cut to the update region, read
// without asking the server again. Should it not lie within Bounds (a system that keeps it
// otherwise), Bounds alone stands for it: the DC is clipped to the update region anyway.
const std::vector<RECT>& TForm::Impl::PaintRects(HDC Dc, const RECT& Bounds) {
    Rects.assign(1, Bounds);
    Win32::GdiObject<HRGN> Region(CreateRectRgn(0, 0, 0, 0));
    if (!Region || GetRandomRgn(Dc, Region.Get(), SYSRGN) != 1) return Rects;
    // In screen coordinates.
    POINT Origin{0, 0};
    MapWindowPoints(nullptr, Wnd(), &Origin, 1);
    OffsetRgn(Region.Get(), Origin.x, Origin.y);
    RECT Box{};
    const int Kind = GetRgnBox(Region.Get(), &Box);
    if (Kind == NULLREGION || Kind == ERROR || Box.left < Bounds.left || Box.top < Bounds.top ||
        Box.right > Bounds.right || Box.bottom > Bounds.bottom)
        return Rects;
    const DWORD Bytes = GetRegionData(Region.Get(), 0, nullptr);
    if (Bytes == 0) return Rects;
    // Growing the room for the rectangles is where a paint can run out of memory; the drawing
    // layer's seam lets tests reach that failure.
    if (Bytes > RegionBytes.capacity() && DrawingLayer::AllocationRefused()) throw std::bad_alloc();
    RegionBytes.resize(Bytes);
    auto* Data = reinterpret_cast<RGNDATA*>(RegionBytes.data());
    if (GetRegionData(Region.Get(), Bytes, Data) != Bytes) return Rects;
    const RECT* First = reinterpret_cast<const RECT*>(Data->Buffer);
    Rects.assign(First, First + Data->rdh.nCount);
    return Rects;
}

void TForm::Impl::Paint() {
    Win32::ScopedPaint Painting(Wnd());
    HDC Dc = Painting.Dc();
    if (!Dc) return;
    const RECT& Need = Painting.Area();

    bool AllShown = false;                     // nothing but pictures to paint
    const std::vector<RECT>* Areas = nullptr;  // read when a picture needs them
    for (TImage* Image : Owner.Images()) {
        if (!Image->HasPictureBitmap()) continue;
        TBitmap& Picture = Image->PictureBitmap();
        // Unscaled from the image's corner, cut to the image's size.
        const int W = std::min(Image->Width(), Picture.Width());
        const int H = std::min(Image->Height(), Picture.Height());
        if (W <= 0 || H <= 0) continue;
        const RECT Shown{Image->Left(), Image->Top(), Image->Left() + W, Image->Top() + H};
        const RECT Part = Intersection(Need, Shown);
        if (Empty(Part)) continue;
        AllShown = AllShown || Same(Part, Need);
        // Each rectangle that needs painting straight from the picture's own rows: a tick
        // repaints a few small rectangles, not the box around them, and nothing is copied first.
        if (!Areas) Areas = &PaintRects(Dc, Need);
        for (const RECT& R : *Areas) {
            const RECT Area = Intersection(R, Part);
            if (Empty(Area)) continue;
            const int X = Area.left - Image->Left(), Y = Area.top - Image->Top();
            const int PartW = Area.right - Area.left, PartH = Area.bottom - Area.top;
            const std::uint8_t* Rows = Picture.ScanLine(Y);
            const BITMAPINFO Info = Win32::PictureRowsInfo(Picture, PartH);
            SetDIBitsToDevice(Dc, Area.left, Area.top, PartW, PartH, X, 0, 0, PartH, Rows, &Info,
                              DIB_RGB_COLORS);
        }
    }
    if (AllShown) return;

    // The rest of the client area in the window colour, resolved now for a system colour.
    for (TImage* Image : Owner.Images()) {
        if (!Image->HasPictureBitmap()) continue;
        const TBitmap& Picture = Image->PictureBitmap();
        const int W = std::min(Image->Width(), Picture.Width());
        const int H = std::min(Image->Height(), Picture.Height());
        if (W > 0 && H > 0)
            ExcludeClipRect(Dc, Image->Left(), Image->Top(), Image->Left() + W, Image->Top() + H);
    }
    RECT Client{};
    GetClientRect(Wnd(), &Client);
    Win32::GdiObject<HBRUSH> Background(CreateSolidBrush(ColorToRGB(Owner.Color())));
    if (Background) FillRect(Dc, &Client, Background.Get());
}

TForm::TForm() : Impl_(std::make_unique<Impl>(*this)) {}

TForm::~TForm() {
    // The window goes first, while the state its messages read is still here.
    if (Impl_->Wnd()) SetWindowLongPtrW(Impl_->Wnd(), GWLP_USERDATA, 0);
    Impl_->ForgetRepaints();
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
    Form.QueueRepaint({Left_ + Part.Left, Top_ + Part.Top, Left_ + Part.Right, Top_ + Part.Bottom});
}

// ---- repaints asked for in parts ----

namespace {
// The forms with areas waiting to be handed to the system.
std::vector<TForm::Impl*> GWaiting;
}  // namespace

void TForm::Impl::QueueRepaint(const RECT& Area) {
    if (Empty(Area)) return;
    if (Waiting.empty()) GWaiting.push_back(this);
    Waiting.push_back(Area);
}

void TForm::Impl::FlushRepaints() {
    if (Waiting.empty()) return;
    if (!Wnd()) {  // a null window would stand for the whole screen
        Waiting.clear();
        return;
    }
    // One region for all of them: under Wine each InvalidateRect is a request to its server, and a
    // tick asks for up to a dozen rectangles. The region is their union, overlaps and all. Should
    // it not be made, each goes alone.
    const std::size_t Bytes = sizeof(RGNDATAHEADER) + sizeof(RECT) * Waiting.size();
    WaitingBytes.resize(std::max(WaitingBytes.size(), Bytes));
    auto* Data = reinterpret_cast<RGNDATA*>(WaitingBytes.data());
    RECT Bound = Waiting.front();
    for (const RECT& Area : Waiting) Bound = Union(Bound, Area);
    Data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(Waiting.size()), 0,
                 Bound};
    std::memcpy(Data->Buffer, Waiting.data(), sizeof(RECT) * Waiting.size());
    Win32::GdiObject<HRGN> Region(ExtCreateRegion(nullptr, static_cast<DWORD>(Bytes), Data));
    if (Region) {
        InvalidateRgn(Wnd(), Region.Get(), FALSE);
    } else {
        for (const RECT& Area : Waiting) InvalidateRect(Wnd(), &Area, FALSE);
    }
    Waiting.clear();
}

void TForm::Impl::ForgetRepaints() {
    if (!Waiting.empty()) GWaiting.erase(std::find(GWaiting.begin(), GWaiting.end(), this));
    Waiting.clear();
}

void Win32Forms::FlushRepaints() {
    for (TForm::Impl* Form : GWaiting) Form->FlushRepaints();
    GWaiting.clear();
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
