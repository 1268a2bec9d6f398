// The window, picture, timer, popup menu, application loop and screen over the Win32 user
// interface. Everything runs on the one user-interface thread.
//
// The platform headers come first: windows.h defines macros (WM_SYSCOMMAND, VK_F12, TextOut...)
// that would otherwise rewrite their declarations.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsWin32.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
// windows.h declares a ReleaseCapture of its own, which clashes with ours: the API is reached
// through Win32Forms::ReleaseMouseCapture instead.
#define ReleaseCapture Win32ApiReleaseCapture
#include <windows.h>
#undef ReleaseCapture

// Puts forms, pictures, timers, popup menus and the message loop on top of Win32 windows. A form's
// window is created on demand by Handle(); FormWindowProc finds the form's Impl through the
// window's user data and passes messages to HandleMessage, which paints, calls the program's
// handlers or leaves the message to DefWindowProcW. Caption, colour, alpha and style live in Impl,
// so they can be set before the window exists and take effect once it does. Destructors clear the
// user data before the window goes, because destroying a window still sends it messages.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is handed to the W functions as is");

namespace {

const wchar_t* Wide(const UnicodeString& Text) { return reinterpret_cast<const wchar_t*>(Text.c_str()); }

// ---- handles ----

struct WindowDeleter {
    void operator()(HWND Wnd) const noexcept { DestroyWindow(Wnd); }
};
using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

struct MenuDeleter {
    void operator()(HMENU Menu) const noexcept { DestroyMenu(Menu); }
};
using MenuPtr = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

struct GdiObjectDeleter {
    void operator()(HGDIOBJ Object) const noexcept { DeleteObject(Object); }
};
using BrushPtr = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;

// BeginPaint marks the update region as valid; without the pair the system would keep sending
// WM_PAINT. The destructor ends the paint on every way out, including the early return in Paint.
class ScopedPaint {
public:
    explicit ScopedPaint(HWND Wnd) : Wnd_(Wnd) { Dc_ = BeginPaint(Wnd_, &Paint_); }
    ~ScopedPaint() { EndPaint(Wnd_, &Paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC Dc() const { return Dc_; }

private:
    HWND Wnd_;
    HDC Dc_;
    PAINTSTRUCT Paint_{};
};

// ---- window classes ----

constexpr wchar_t FormClassName[] = L"MirvadoForm";
constexpr wchar_t TimerClassName[] = L"MirvadoTimer";

constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT_PTR TimerId = 1;

LRESULT CALLBACK FormWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK TimerWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Called from Initialize, from Create and from each timer's constructor, so whichever comes first
// registers the classes. The flag is set only after both registrations have succeeded.
void RegisterWindowClasses() {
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
    Form.hIcon = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                               GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    Form.hIconSm = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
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

// ---- input ----

TShiftState KeyboardShift() {
    // GetKeyState sets the high bit for a key that is down, which makes the returned short
    // negative. It reports the state that belongs to the message being handled, not the keyboard
    // at this instant.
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
    // The mouse message's key flags have no bit for Alt, so it is read from the keyboard state.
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
    // GetAsyncKeyState looks at the physical buttons. With the buttons swapped, the user's left
    // button is the physical right one.
    int Button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(Button) & 0x8000) != 0;
}

// The cast to short keeps the sign: a low word of 0xFFF6 gives -10, not 65526. Such values occur
// on a monitor left of or above the primary one, and while the mouse is captured outside the
// window.
int PointX(LPARAM LParam) { return static_cast<short>(LOWORD(LParam)); }
int PointY(LPARAM LParam) { return static_cast<short>(HIWORD(LParam)); }

// ---- popup menu ----

// One menu level: automatic accelerators over the visible items, check marks, separators, the
// shortcut's name after a tab. Leaf items get command ids 1, 2, ... by their place in Commands.
MenuPtr BuildMenu(const TMenuItem& Parent, std::vector<TMenuItem*>& Commands) {
    MenuPtr Menu(CreatePopupMenu());
    if (!Menu) throw EOutOfResources("Cannot create the menu");

    std::vector<TMenuItem*> Shown;
    std::vector<UnicodeString> Captions;
    for (TMenuItem* Item : Parent.Items()) {
        if (!Item->Visible) continue;
        Shown.push_back(Item);
        Captions.push_back(Item->Caption);
    }
    Captions = AutoHotkeyCaptions(Captions);

    for (std::size_t I = 0; I < Shown.size(); ++I) {
        TMenuItem& Item = *Shown[I];
        if (Item.IsLine()) {
            AppendMenuW(Menu.get(), MF_SEPARATOR, 0, nullptr);
            // A separator takes no command id and no place in Commands.
            continue;
        }
        UnicodeString Text = Captions[I];
        if (Item.ShortCut != 0) {
            Text.push_back(u'\t');
            Text.append(ShortCutToText(Item.ShortCut));
        }
        UINT Flags = MF_STRING | (Item.Checked ? MF_CHECKED : 0u) | (Item.Enabled ? 0u : MF_GRAYED);
        if (!Item.Items().empty()) {
            // The submenu adds to the same Commands, so ids run on across levels. For A, a submenu
            // with B and C, then D, the leaves get 1, 2, 3 and 4; the submenu's own item gets
            // none.
            MenuPtr Sub = BuildMenu(Item, Commands);
            // If this fails, Sub still owns the submenu and destroys it while the exception
            // leaves.
            if (!AppendMenuW(Menu.get(), Flags | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub.get()), Wide(Text)))
                throw EOutOfResources("Cannot create the menu");
            Sub.release();  // the parent menu owns it now
        } else {
            Commands.push_back(&Item);
            // The item is pushed first, so the new size is its id and ids start at 1. That keeps 0
            // free for "nothing chosen" in Popup.
            AppendMenuW(Menu.get(), Flags, Commands.size(), Wide(Text));
        }
    }
    return Menu;
}

}  // namespace

// ---- form ----

struct TForm::Impl {
    explicit Impl(TForm& Owner) : Owner(Owner) {}

    TForm& Owner;
    // Empty until Handle() first calls Create. The Apply methods for alpha and style do nothing
    // while it is empty.
    WindowPtr Window;
    UnicodeString Caption;
    // While a window exists and is not minimised, its real client area counts instead; see
    // TForm::ClientWidth.
    int ClientWidth = 248;  // the designed client area, in force until the window exists
    int ClientHeight = 248;
    TColor Color = clBtnFace;
    bool AlphaBlend = false;
    std::uint8_t AlphaBlendValue = 255;
    TFormStyle Style = fsNormal;
    // Pictures painted on the form; an image makes itself known with its first repaint request.
    std::vector<TImage*> Images;
    // Rows handed to GDI, kept between paints so the memory stays warm.
    std::vector<std::uint8_t> PaintRows;

    HWND Wnd() const { return Window.get(); }
    // Computed from the current AlphaBlend, so frame sizes worked out before the window exists
    // match the window that Create will make.
    DWORD ExStyle() const { return WS_EX_APPWINDOW | (AlphaBlend ? WS_EX_LAYERED : 0); }

    void Create();
    RECT OuterRect() const;
    void SetOuterRect(const RECT& R);
    void ApplyClientSize(int Width, int Height);
    void ApplyAlpha();
    void ApplyStyle();
    TImage* ImageAt(int X, int Y) const;
    void Paint();
    LRESULT HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam);
};

namespace {

UINT TaskbarCreatedMessage() {
    static const UINT Msg = RegisterWindowMessageW(L"TaskbarCreated");
    return Msg;
}

// Offset of workspace coordinates (window placement) from screen coordinates.
POINT WorkspaceOrigin(HWND Wnd) {
    // Window placement counts from the work area's corner, except for tool windows, which use
    // screen coordinates. With a 60 pixel taskbar on the left the origin is {60, 0}, so a
    // placement at x = 100 is at x = 160 on the screen.
    if (GetWindowLongPtrW(Wnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return {0, 0};
    RECT Work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0)) return {0, 0};
    return {Work.left, Work.top};
}

LRESULT CALLBACK FormWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    // WM_NCCREATE brings the Impl pointer that Create passed as the last argument of
    // CreateWindowExW. It is stored here so that later messages can find their form.
    if (Msg == WM_NCCREATE) {
        auto* Create = reinterpret_cast<CREATESTRUCTW*>(LParam);
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
    }
    auto* Form = reinterpret_cast<TForm::Impl*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    // During CreateWindowExW the user data is already set but Window is still empty. Those
    // messages go to the system, since HandleMessage works on Wnd().
    if (!Form || !Form->Wnd()) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    return Form->HandleMessage(Msg, WParam, LParam);
}

LRESULT CALLBACK TimerWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_TIMER && WParam == TimerId) {
        // The pointer is null once ~TTimer has cleared it, and the tick is then dropped.
        if (auto* Timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA))) Timer->Fire();
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

}  // namespace

void TForm::Impl::Create() {
    RegisterWindowClasses();
    RECT Outer{0, 0, ClientWidth, ClientHeight};
    // Grows the client rectangle by the frame, which makes left and top negative. With 3 pixel
    // borders and a 26 pixel top, 248 x 248 becomes {-3, -26, 251, 251}, so the window is 254 x
    // 277; hence the subtractions below.
    AdjustWindowRectEx(&Outer, WindowStyle, FALSE, ExStyle());
    // Created hidden at a place the system chooses; the program places it before showing it.
    HWND Created = CreateWindowExW(ExStyle(), FormClassName, Wide(Caption), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                   Outer.right - Outer.left, Outer.bottom - Outer.top, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), this);
    if (!Created) throw EOutOfResources("Cannot create the window");
    // From here on Wnd() is set and FormWindowProc hands messages to HandleMessage.
    Window.reset(Created);
    // A window with WS_EX_LAYERED does not appear until its attributes have been set once.
    if (AlphaBlend) SetLayeredWindowAttributes(Created, 0, AlphaBlendValue, LWA_ALPHA);
    if (Style == fsStayOnTop) ApplyStyle();
}

RECT TForm::Impl::OuterRect() const {
    RECT R{};
    if (IsIconic(Wnd())) {
        // The position the window returns to, not that of the minimised button.
        WINDOWPLACEMENT Placement{};
        Placement.length = sizeof Placement;
        GetWindowPlacement(Wnd(), &Placement);
        R = Placement.rcNormalPosition;
        // rcNormalPosition is in workspace coordinates; callers get screen coordinates in both
        // branches.
        POINT Origin = WorkspaceOrigin(Wnd());
        OffsetRect(&R, Origin.x, Origin.y);
    } else {
        GetWindowRect(Wnd(), &R);
    }
    return R;
}

void TForm::Impl::SetOuterRect(const RECT& R) {
    // SetWindowPos would act on the minimised window, so the restored position is changed instead.
    // The offset is the reverse of the one in OuterRect.
    if (IsIconic(Wnd())) {
        WINDOWPLACEMENT Placement{};
        Placement.length = sizeof Placement;
        GetWindowPlacement(Wnd(), &Placement);
        Placement.rcNormalPosition = R;
        POINT Origin = WorkspaceOrigin(Wnd());
        OffsetRect(&Placement.rcNormalPosition, -Origin.x, -Origin.y);
        // Keeps the window minimised and does not activate it while the new position is stored.
        Placement.showCmd = SW_SHOWMINNOACTIVE;
        SetWindowPlacement(Wnd(), &Placement);
        return;
    }
    SetWindowPos(Wnd(), nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Impl::ApplyClientSize(int Width, int Height) {
    // Stored first because ClientWidth() and ClientHeight() answer from these fields while the
    // window is minimised.
    ClientWidth = Width;
    ClientHeight = Height;
    RECT Outer = OuterRect();
    RECT Frame{0, 0, Width, Height};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, ExStyle());
    // The top left corner stays and only the size changes. For a width of 200 with 3 pixel borders
    // Frame runs from -3 to 203; with Outer.left at 100 the right edge becomes 100 + 203 + 3 =
    // 306, which is 206 wide.
    SetOuterRect({Outer.left, Outer.top, Outer.left + Frame.right - Frame.left, Outer.top + Frame.bottom - Frame.top});
    // A minimised window has no client area to measure.
    if (IsIconic(Wnd())) return;
    // Correct once by what the frame really took (a layered window's caption may differ).
    RECT Client{};
    GetClientRect(Wnd(), &Client);
    // If 200 was asked for and the client area came out 198 wide, Dx is 2 and the right edge moves
    // out by 2. The client rectangle starts at 0, so its right and bottom are its size.
    int Dx = Width - Client.right, Dy = Height - Client.bottom;
    if (Dx != 0 || Dy != 0) {
        RECT Now = OuterRect();
        SetOuterRect({Now.left, Now.top, Now.right + Dx, Now.bottom + Dy});
    }
}

void TForm::Impl::ApplyAlpha() {
    if (!Wnd()) return;
    LONG_PTR Ex = GetWindowLongPtrW(Wnd(), GWL_EXSTYLE);
    if (AlphaBlend) {
        // The style bit has to be there before SetLayeredWindowAttributes, which fails on a window
        // that is not layered.
        if (!(Ex & WS_EX_LAYERED)) SetWindowLongPtrW(Wnd(), GWL_EXSTYLE, Ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(Wnd(), 0, AlphaBlendValue, LWA_ALPHA);
    } else if (Ex & WS_EX_LAYERED) {
        SetWindowLongPtrW(Wnd(), GWL_EXSTYLE, Ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
        // Once the layered style is gone, the frame and the whole content have to be drawn again.
        RedrawWindow(Wnd(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

void TForm::Impl::ApplyStyle() {
    if (!Wnd()) return;
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the place
    // in the window order changes.
    SetWindowPos(Wnd(), Style == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

TImage* TForm::Impl::ImageAt(int X, int Y) const {
    // The last one added lies on top.
    for (auto It = Images.rbegin(); It != Images.rend(); ++It) {
        TImage* Image = *It;
        // The right and bottom edges are outside: an image at Left 10 with Width 20 is hit from 10
        // to 29.
        if (X >= Image->Left() && X < Image->Left() + Image->Width() && Y >= Image->Top() &&
            Y < Image->Top() + Image->Height())
            return Image;
    }
    return nullptr;
}

void TForm::Impl::Paint() {
    ScopedPaint Painting(Wnd());
    HDC Dc = Painting.Dc();
    if (!Dc) return;

    for (TImage* Image : Images) {
        if (!Image->HasPictureBitmap()) continue;
        TBitmap& Picture = Image->PictureBitmap();
        // Unscaled from the image's corner, cut to the image's size.
        int W = std::min(Image->Width(), Picture.Width());
        int H = std::min(Image->Height(), Picture.Height());
        if (W <= 0 || H <= 0) continue;
        // GDI expects each row to start on a multiple of four bytes. At 3 bytes a pixel, W = 5
        // needs 15 bytes and gets a stride of 16; W = 4 needs 12 and stays at 12.
        std::size_t Stride = (static_cast<std::size_t>(W) * 3 + 3) & ~std::size_t{3};
        PaintRows.resize(Stride * H);
        // Only the W * 3 pixel bytes are copied, so a picture wider than the image is cut at the
        // right. The padding bytes keep whatever they held.
        for (int Y = 0; Y < H; ++Y) std::memcpy(&PaintRows[Stride * Y], Picture.ScanLine(Y), std::size_t(W) * 3);

        BITMAPINFO Info{};
        Info.bmiHeader.biSize = sizeof Info.bmiHeader;
        Info.bmiHeader.biWidth = W;
        Info.bmiHeader.biHeight = -H;  // top-down rows, as ScanLine gives them
        Info.bmiHeader.biPlanes = 1;
        Info.bmiHeader.biBitCount = 24;
        Info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(Dc, Image->Left(), Image->Top(), W, H, 0, 0, 0, H, PaintRows.data(), &Info, DIB_RGB_COLORS);
        // Takes the painted area out of the clip region, so the background fill at the end cannot
        // cover the picture, and the picture does not flicker.
        ExcludeClipRect(Dc, Image->Left(), Image->Top(), Image->Left() + W, Image->Top() + H);
    }

    // The rest of the client area in the window colour, resolved now for a system colour.
    RECT Client{};
    GetClientRect(Wnd(), &Client);
    BrushPtr Background(CreateSolidBrush(ColorToRGB(Color)));
    if (Background) FillRect(Dc, &Client, Background.get());
}

LRESULT TForm::Impl::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
    HWND Self = Wnd();
    // A case that returns has dealt with the message; one that breaks passes it on to
    // DefWindowProcW below.
    switch (Msg) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT:
        Paint();
        return 0;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        int X = PointX(LParam), Y = PointY(LParam);
        TImage* Image = ImageAt(X, Y);
        // A press beside the pictures is left to the system.
        if (!Image) break;
        TMouseButton Button = mbLeft;
        if (Msg == WM_RBUTTONDOWN || Msg == WM_RBUTTONDBLCLK) Button = mbRight;
        if (Msg == WM_MBUTTONDOWN || Msg == WM_MBUTTONDBLCLK) Button = mbMiddle;
        bool Double = Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
        TShiftState Shift = MouseShift(WParam) | (Double ? ssDouble : 0u);
        // The picture holds the mouse while a button is down on it; a drag handler lets go.
        if (Button == mbLeft) SetCapture(Self);
        // A left double-click raises OnDblClick and then OnMouseDown as well, the latter with
        // ssDouble in Shift.
        if (Msg == WM_LBUTTONDBLCLK && Image->OnDblClick)
            Application.Guard([&] { Image->OnDblClick(Image); });
        if (Image->OnMouseDown) {
            // Handlers get coordinates relative to the image: X = 30 on an image at Left 10 is 20.
            int ImageX = X - Image->Left(), ImageY = Y - Image->Top();
            Application.Guard([&] { Image->OnMouseDown(Image, Button, Shift, ImageX, ImageY); });
        }
        return 0;
    }
    case WM_LBUTTONUP:
        // Only a capture held by this window is released; a drag handler may already have let go.
        if (GetCapture() == Self) Win32Forms::ReleaseMouseCapture();
        return 0;

    case WM_CONTEXTMENU: {
        POINT At{PointX(LParam), PointY(LParam)};
        // The keyboard sends -1 in place of a position. No image is looked up in that case, so the
        // form's own menu opens.
        if (LParam == -1) {
            GetCursorPos(&At);  // the menu key: at the pointer
        } else {
            // Right clicks on the caption bar keep the system menu.
            POINT InClient = At;
            ScreenToClient(Self, &InClient);
            RECT Client{};
            GetClientRect(Self, &Client);
            if (!PtInRect(&Client, InClient)) break;
            TImage* Image = ImageAt(InClient.x, InClient.y);
            if (Image && Image->PopupMenu && Image->PopupMenu->AutoPopup) {
                Image->PopupMenu->Popup(At.x, At.y);
                return 0;
            }
        }
        // Also reached when the pointer is over an image that has no menu or one with AutoPopup
        // off.
        if (TPopupMenu* Menu = Owner.PopupMenu(); Menu && Menu->AutoPopup) {
            Menu->Popup(At.x, At.y);
            return 0;
        }
        break;
    }

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        std::uint16_t Key = static_cast<std::uint16_t>(WParam);
        TShiftState Shift = KeyboardShift();
        // The menu's shortcuts come first: a key that IsShortCut accepts never reaches OnKeyDown.
        if (TPopupMenu* Menu = Owner.PopupMenu(); Menu && Menu->IsShortCut(Key, Shift)) return 0;
        if (Owner.OnKeyDown) Application.Guard([&] { Owner.OnKeyDown(&Owner, Key, Shift); });
        // Key is tested again after the handler ran. If it is 0 by then, the system does not see
        // the key.
        if (Msg == WM_SYSKEYDOWN && Key != 0) break;  // Alt+F4, Alt+Space: the system's
        return 0;
    }

    // The low four bits of WParam are not part of the command. 0xF012 splits into 0xF010, SC_MOVE,
    // and 2, HTCAPTION; a move with other low bits is left to the system.
    case WM_SYSCOMMAND:
        // A move with the mouse lasts while the left button is down. When it is already up (a
        // plain click on the picture), starting one would leave an X11 window manager moving the
        // window until the next click, under Wine.
        if ((WParam & 0xFFF0) == SC_MOVE && (WParam & 0x000F) == HTCAPTION && !LeftButtonDown()) return 0;
        break;
    case WM_CLOSE:
        Owner.Close();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // WParam is zero when the session is not ending after all, and the forms then stay.
        if (WParam) {
            // The process may end as soon as this returns: store the position now. This window
            // and its form are gone afterwards.
            Application.DestroyForms();
            Application.Terminate();
        }
        return 0;
    case WM_SETTINGCHANGE:
        RefreshThreadLocale();
        break;
    default:
        // RegisterWindowMessageW returns 0 on failure, and 0 is also WM_NULL, which Popup posts.
        // The second test keeps that message from counting as a taskbar restart.
        if (Msg == TaskbarCreatedMessage() && Msg != 0) RefreshThreadLocale();
        break;
    }
    return DefWindowProcW(Self, Msg, WParam, LParam);
}

TForm::TForm() : Impl_(std::make_unique<Impl>(*this)) {}

TForm::~TForm() {
    // The window goes first, while the state its messages read is still here.
    if (Impl_->Wnd()) SetWindowLongPtrW(Impl_->Wnd(), GWLP_USERDATA, 0);
    // DestroyWindow sends messages before it returns. With the user data at 0, FormWindowProc
    // passes them to DefWindowProcW and not to a form that is half destroyed.
    Impl_->Window.reset();
}

UnicodeString TForm::Caption() const { return Impl_->Caption; }

void TForm::SetCaption(const UnicodeString& Value) {
    Impl_->Caption = Value;
    if (Impl_->Wnd()) SetWindowTextW(Impl_->Wnd(), Wide(Value));
}

int TForm::ClientWidth() const {
    RECT Client{};
    // A minimised window reports an empty client area, so the stored size answers then, as it does
    // before the window exists.
    if (Impl_->Wnd() && !IsIconic(Impl_->Wnd()) && GetClientRect(Impl_->Wnd(), &Client)) return Client.right;
    return Impl_->ClientWidth;
}

int TForm::ClientHeight() const {
    RECT Client{};
    if (Impl_->Wnd() && !IsIconic(Impl_->Wnd()) && GetClientRect(Impl_->Wnd(), &Client)) return Client.bottom;
    return Impl_->ClientHeight;
}

void TForm::SetClientWidth(int Value) {
    // Creates the window if needed, since ApplyClientSize measures a real one. The other dimension
    // is read back and passed on unchanged.
    Handle();
    Impl_->ApplyClientSize(Value, ClientHeight());
}

void TForm::SetClientHeight(int Value) {
    Handle();
    Impl_->ApplyClientSize(ClientWidth(), Value);
}

int TForm::Left() const { return Impl_->Wnd() ? Impl_->OuterRect().left : 0; }
int TForm::Top() const { return Impl_->Wnd() ? Impl_->OuterRect().top : 0; }

int TForm::Width() const {
    if (Impl_->Wnd()) {
        RECT R = Impl_->OuterRect();
        return R.right - R.left;
    }
    // Without a window the size is worked out from the stored client area and the frame that
    // Create would use.
    RECT Frame{0, 0, Impl_->ClientWidth, Impl_->ClientHeight};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, Impl_->ExStyle());
    return Frame.right - Frame.left;
}

int TForm::Height() const {
    if (Impl_->Wnd()) {
        RECT R = Impl_->OuterRect();
        return R.bottom - R.top;
    }
    RECT Frame{0, 0, Impl_->ClientWidth, Impl_->ClientHeight};
    AdjustWindowRectEx(&Frame, WindowStyle, FALSE, Impl_->ExStyle());
    return Frame.bottom - Frame.top;
}

void TForm::SetLeft(int Value) {
    Handle();
    RECT R = Impl_->OuterRect();
    // The right edge moves along to keep the width: with left 100 and right 300, a Value of 10
    // gives a right edge of 210.
    Impl_->SetOuterRect({Value, R.top, Value + (R.right - R.left), R.bottom});
}

void TForm::SetTop(int Value) {
    Handle();
    RECT R = Impl_->OuterRect();
    Impl_->SetOuterRect({R.left, Value, R.right, Value + (R.bottom - R.top)});
}

TColor TForm::Color() const { return Impl_->Color; }

void TForm::SetColor(TColor Value) {
    if (Value == Impl_->Color) return;
    Impl_->Color = Value;
    // No erasing is asked for, because Paint fills the background itself.
    if (Impl_->Wnd()) InvalidateRect(Impl_->Wnd(), nullptr, FALSE);
}

bool TForm::AlphaBlend() const { return Impl_->AlphaBlend; }

void TForm::SetAlphaBlend(bool Value) {
    if (Value == Impl_->AlphaBlend) return;
    // Stored before the call, since ApplyAlpha reads the field to decide whether to add or remove
    // the layered style.
    Impl_->AlphaBlend = Value;
    Impl_->ApplyAlpha();
}

std::uint8_t TForm::AlphaBlendValue() const { return Impl_->AlphaBlendValue; }

void TForm::SetAlphaBlendValue(std::uint8_t Value) {
    if (Value == Impl_->AlphaBlendValue) return;
    Impl_->AlphaBlendValue = Value;
    // While blending is off the value is only kept; switching it on applies it.
    if (Impl_->AlphaBlend) Impl_->ApplyAlpha();
}

TFormStyle TForm::FormStyle() const { return Impl_->Style; }

void TForm::SetFormStyle(TFormStyle Value) {
    if (Value == Impl_->Style) return;
    Impl_->Style = Value;
    Impl_->ApplyStyle();
}

WindowHandle TForm::Handle() {
    // The one place where a form's window is created. Methods that must not create it test
    // Impl_->Wnd() instead.
    if (!Impl_->Wnd()) Impl_->Create();
    return Impl_->Wnd();
}

bool TForm::Visible() const { return Impl_->Wnd() && IsWindowVisible(Impl_->Wnd()); }

void TForm::Show() {
    HWND Wnd = static_cast<HWND>(Handle());
    // Showing a visible form does nothing: OnShow does not run again and the form is not brought
    // to the front.
    if (IsWindowVisible(Wnd)) return;
    // Placed by OnShow before it becomes visible.
    if (OnShow) Application.Guard([this] { OnShow(this); });
    ShowWindow(Wnd, SW_SHOW);
    SetForegroundWindow(Wnd);
    // Paints at once instead of waiting until the message queue is empty.
    UpdateWindow(Wnd);
}

void TForm::Hide() {
    if (Impl_->Wnd()) ShowWindow(Impl_->Wnd(), SW_HIDE);
}

void TForm::Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) {
    // SendMessageW returns only after the window procedure has handled the message, so its effects
    // are in place when Perform ends.
    SendMessageW(static_cast<HWND>(Handle()), Msg, WParam, LParam);
}

void ReleaseCapture() { Win32Forms::ReleaseMouseCapture(); }

// ---- image ----

void TImage::Invalidate() {
    TForm::Impl& Form = Parent_.Native();
    // The search keeps an image from being listed, and so painted, twice. An image joins the list
    // even before the window exists, so the first paint includes it.
    if (std::find(Form.Images.begin(), Form.Images.end(), this) == Form.Images.end()) Form.Images.push_back(this);
    if (!Form.Wnd()) return;
    RECT Area{Left_, Top_, Left_ + Width_, Top_ + Height_};
    InvalidateRect(Form.Wnd(), &Area, FALSE);
}

// ---- timer ----

// Each timer has a hidden message-only window of its own that receives its WM_TIMER.
struct TTimer::Impl {
    WindowPtr Window;
    // True while a system timer is set for Window; tells Update and the destructor whether there
    // is one to kill.
    bool Running = false;
};

TTimer::TTimer(TForm& Owner) : Owner_(Owner), Impl_(std::make_unique<Impl>()) {
    RegisterWindowClasses();
    HWND Wnd = CreateWindowExW(0, TimerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    if (!Wnd) throw EOutOfResources("Not enough timers available");
    // Set after creation, so the messages sent while the window is being created find no timer and
    // get default handling.
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Impl_->Window.reset(Wnd);
}

TTimer::~TTimer() {
    if (Impl_->Running) KillTimer(Impl_->Window.get(), TimerId);
    // The window itself is destroyed afterwards, together with Impl_; until then TimerWindowProc
    // finds no timer to fire.
    SetWindowLongPtrW(Impl_->Window.get(), GWLP_USERDATA, 0);
}

void TTimer::Update() {
    HWND Wnd = Impl_->Window.get();
    // A running timer is always stopped first, so each call starts a full new interval.
    if (Impl_->Running) {
        KillTimer(Wnd, TimerId);  // also drops a tick already waiting in the queue
        Impl_->Running = false;
    }
    // With an interval of 0 or no handler the timer stays off, even when enabled. If SetTimer
    // fails, Running remains false, which matches the state.
    if (Enabled_ && Interval_ > 0 && OnTimer_) {
        if (!SetTimer(Wnd, TimerId, Interval_, nullptr)) throw EOutOfResources("Not enough timers available");
        Impl_->Running = true;
    }
}

// ---- popup menu ----

void TPopupMenu::Popup(int X, int Y) {
    HWND Owner = static_cast<HWND>(Owner_.Handle());
    std::vector<TMenuItem*> Commands;
    MenuPtr Menu = BuildMenu(Items, Commands);
    // The owner must be in front, or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(Owner);
    // TPM_RETURNCMD makes the call wait and return the chosen id instead of sending WM_COMMAND. It
    // returns 0 when the menu is dismissed.
    UINT Chosen = static_cast<UINT>(
        TrackPopupMenu(Menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, X, Y, 0, Owner, nullptr));
    // An empty message after the menu closes makes the switch to the owner complete, so that the
    // next menu does not vanish at once.
    PostMessageW(Owner, WM_NULL, 0, 0);
    // The native menu is gone before the handler runs, as Click may take long or open another
    // menu. Commands holds pointers to the program's items, so it stays usable.
    Menu.reset();
    // Id 1 is Commands[0]. The range test leaves out 0, the dismissed menu.
    if (Chosen >= 1 && Chosen <= Commands.size()) Commands[Chosen - 1]->Click();
}

// ---- application ----

void TApplication::Initialize() { RegisterWindowClasses(); }

void TApplication::Run() {
    if (MainForm_) MainForm_->Show();
    MSG Msg;
    // Both conditions are read again after each message, since a handler may have changed them.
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
            // The WM_QUIT taken here never reaches Run when this is called from a handler; the
            // flag is what stops that loop. The remaining messages are still dispatched.
            Terminated_ = true;
            continue;
        }
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
}

void TApplication::Terminate() {
    // Only the first call posts WM_QUIT.
    if (Terminated_) return;
    Terminated_ = true;
    PostQuitMessage(0);  // wakes the message loop
}

void TApplication::ShowException(const std::exception& E) {
    // Asks for the existing window instead of calling Handle(), which would create one just to
    // show an error. A null owner gives a box of its own.
    HWND Owner = MainForm_ ? static_cast<HWND>(MainForm_->Native().Wnd()) : nullptr;
    UnicodeString Text = FromUtf8(E.what());
    MessageBoxW(Owner, Wide(Text), Wide(Title_), MB_OK | MB_ICONERROR);
}

// ---- screen ----

TRect TScreen::WorkAreaRect() const {
    RECT Work{};
    // If the work area cannot be read, the whole primary screen stands in for it.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0))
        Work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return {Work.left, Work.top, Work.right, Work.bottom};
}
