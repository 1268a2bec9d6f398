// The Win32 forms through the real window procedure: real windows, real messages, the error box
// seen through its test stand-in instead of a modal box.
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DrawingFaults.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/win32/FormsImpl.h"

using Win32Forms::ErrorBoxStandIn;
using Texts = std::vector<std::string>;

namespace {

// Dispatches messages, as a modal loop does, until Done or Ms have passed; false on the latter.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms = 5000) {
    const ULONGLONG End = GetTickCount64() + Ms;
    while (!Done()) {
        if (GetTickCount64() >= End) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Application.ProcessMessages();
    }
    return true;
}

// ---- errors on the paths through the window procedure ----

// A shown form with a picture (a press on it runs OnMouseDown) and a popup menu whose one item,
// F12 its shortcut, fails. The picture gets its pixels after the window's first paint, so the next
// paint is the first to need room for its rows.
class WindowProcedureErrors : public ::testing::Test {
public:
    WindowProcedureErrors() : Image(Form), Menu(Form) {
        Form.SetClientWidth(120);
        Form.SetClientHeight(120);
        Image.SetBounds(0, 0, 100, 100);
        Image.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            ++Presses;
            if (FailNextPress) {
                FailNextPress = false;
                throw std::runtime_error("the press failed");
            }
        };
        Freeze.Caption = u"&Freeze";
        Freeze.ShortCut = VK_F12;
        Freeze.OnClick = [](TObject*) { throw std::runtime_error("the command failed"); };
        Menu.Items.Add(Freeze);
        Form.SetPopupMenu(&Menu);
        Form.Show();
        Application.ProcessMessages();
        Image.PictureBitmap().SetSize(100, 100);
    }

    HWND Wnd() { return static_cast<HWND>(Form.Handle()); }
    void Press(int X, int Y) {
        SendMessageW(Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
        SendMessageW(Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
    }

    ErrorBoxStandIn Boxes;
    TForm Form;
    TImage Image;
    TPopupMenu Menu;
    TMenuItem Freeze;
    int Presses = 0;
    bool FailNextPress = false;
};

struct FailingPath {
    const char* Name;
    // Sends the messages whose handling fails.
    void (*Provoke)(WindowProcedureErrors& Test, HWND Wnd);
    std::string Shown;
};

class FailuresInTheWindowProcedure : public WindowProcedureErrors,
                                     public ::testing::WithParamInterface<FailingPath> {
public:
    // The paint's rows cannot be had: the memory is refused where the paint grows them.
    static void Paint(WindowProcedureErrors&, HWND Wnd) {
        DrawingLayer::RefuseAllocations NoMemory;
        InvalidateRect(Wnd, nullptr, FALSE);
        UpdateWindow(Wnd);
        EXPECT_EQ(NoMemory.Refused(), 1) << "the paint did not reach its allocation";
    }
    static void MouseHandler(WindowProcedureErrors& Test, HWND) {
        Test.FailNextPress = true;
        Test.Press(10, 10);
    }
    static void Shortcut(WindowProcedureErrors&, HWND Wnd) {
        SendMessageW(Wnd, WM_KEYDOWN, VK_F12, 0);
    }
    // A right click on the picture opens the real popup menu (built, then tracked in its own modal
    // loop), where the user picks the item with the keyboard.
    static void PopupMenu(WindowProcedureErrors&, HWND Wnd) {
        POINT At{10, 10};
        ClientToScreen(Wnd, &At);
        PostMessageW(Wnd, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(Wnd, WM_KEYDOWN, VK_RETURN, 0);
        // Should the keys not reach the menu, it is closed instead of waiting for the time limit.
        const UINT_PTR Closer = SetTimer(nullptr, 0, 5000, CloseMenu);
        SendMessageW(Wnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd), MAKELPARAM(At.x, At.y));
        KillTimer(nullptr, Closer);
    }
    static void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }
};

TEST_P(FailuresInTheWindowProcedure, ReachTheErrorBoxAndTheWindowCarriesOn) {
    const FailingPath& Path = GetParam();
    // The error must not unwind through the system's code that called the window procedure.
    EXPECT_NO_THROW(Path.Provoke(*this, Wnd()));
    EXPECT_EQ(Boxes.Shown(), Texts{Path.Shown});

    // The next message is handled as usual.
    const int Before = Presses;
    Press(20, 20);
    EXPECT_EQ(Presses, Before + 1);
    EXPECT_EQ(Boxes.Shown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FailuresInTheWindowProcedure,
    ::testing::Values(
        FailingPath{"Paint", FailuresInTheWindowProcedure::Paint, std::bad_alloc().what()},
        FailingPath{"MouseHandler", FailuresInTheWindowProcedure::MouseHandler, "the press failed"},
        FailingPath{"Shortcut", FailuresInTheWindowProcedure::Shortcut, "the command failed"},
        FailingPath{"PopupMenu", FailuresInTheWindowProcedure::PopupMenu, "the command failed"}),
    [](const ::testing::TestParamInfo<FailingPath>& Info) { return std::string(Info.param.Name); });

// ---- a handler that fails on every tick ----

// The box's modal loop keeps the timer running: while the box is open, the failures that follow
// are not shown again; once it has closed, the next one is.
TEST(ErrorBoxOfATimer, OneBoxAtATimeWhileTheHandlerFailsOnEveryTick) {
    TForm Form;
    TTimer Timer(Form);
    int Ticks = 0;
    int TicksWhileOpen = 0;
    ErrorBoxStandIn Boxes([&] {
        if (Boxes.Shown().size() != 1) return;
        const int Before = Ticks;
        PumpUntil([&] { return Ticks >= Before + 3; });
        TicksWhileOpen = Ticks - Before;
    });
    Timer.SetInterval(10);
    Timer.SetOnTimer([&](TObject*) {
        ++Ticks;
        throw std::runtime_error("the tick failed");
    });
    PumpUntil([&] { return Boxes.Shown().size() >= 2; });
    Timer.SetEnabled(false);

    EXPECT_GE(TicksWhileOpen, 3) << "the timer did not fire while the box was open";
    EXPECT_EQ(Boxes.MostOpenAtOnce(), 1);
    EXPECT_EQ(Boxes.Shown(), (Texts{"the tick failed", "the tick failed"}));
}

// ---- painting ----

// The window shows the picture's own pixels wherever it repaints: read in place from rows padded
// to four bytes (a width whose three bytes a pixel are no multiple of four) and longer than the
// picture (made smaller in the memory it had), at an offset in the form, in two small areas far
// apart whose pixels were written since, and in the whole image.
TEST(FormPaint, ShowsThePicturesOwnPixelsWhereverItRepaints) {
    TForm Form;
    Form.SetClientWidth(90);
    Form.SetClientHeight(80);
    TImage Image(Form);
    Image.SetBounds(7, 5, 61, 53);
    Form.Show();
    Application.ProcessMessages();
    HWND Wnd = static_cast<HWND>(Form.Handle());

    TBitmap& Picture = Image.PictureBitmap();
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(77, 70);
    Picture.SetSize(61, 53);
    UpdateWindow(Wnd);
    const auto Colour = [](int X, int Y, int Round) {
        return TColor((X * 4) & 0xFF) << 16 | TColor((Y * 4) & 0xFF) << 8 | TColor(Round * 0x40);
    };
    const auto Write = [&](int Round) {
        for (int Y = 0; Y < 53; ++Y) {
            std::uint8_t* Row = Picture.ScanLine(Y);
            for (int X = 0; X < 61; ++X) {
                const TColor C = Colour(X, Y, Round);
                Row[3 * X] = std::uint8_t(C >> 16), Row[3 * X + 1] = std::uint8_t(C >> 8),
                        Row[3 * X + 2] = std::uint8_t(C);
            }
        }
    };
    // Every pixel of Area as the picture had it in Round.
    const auto ExpectShown = [&](const TRect& Area, int Round) {
        HDC Dc = GetDC(Wnd);
        ASSERT_NE(Dc, nullptr);
        for (int Y = Area.Top; Y < Area.Bottom; ++Y)
            for (int X = Area.Left; X < Area.Right; ++X) {
                const COLORREF Got = GetPixel(Dc, Image.Left() + X, Image.Top() + Y);
                if (Got != static_cast<COLORREF>(Colour(X, Y, Round))) {
                    ReleaseDC(Wnd, Dc);
                    FAIL() << "at " << X << "," << Y << " of round " << Round << ": " << std::hex
                           << Got;
                }
            }
        ReleaseDC(Wnd, Dc);
    };

    Write(1);
    Image.Invalidate();
    UpdateWindow(Wnd);
    ExpectShown({0, 0, 61, 53}, 1);

    Write(2);
    const TRect Areas[] = {{3, 2, 9, 6}, {50, 40, 61, 53}};
    // Handed to the system together at the next look for messages, as after a tick.
    for (const TRect& Area : Areas) Image.InvalidateArea(Area);
    Application.ProcessMessages();
    for (const TRect& Area : Areas) ExpectShown(Area, 2);
    // Nothing between them was repainted.
    ExpectShown({20, 15, 40, 35}, 1);
}

// ---- minimised and shown again ----

TEST(MinimisedForm, IsReportedAndRunsOnRestoreOnceWhenShownAgain) {
    TForm Form;
    Form.SetClientWidth(80);
    Form.SetClientHeight(80);
    std::vector<bool> MinimizedAtRestore;
    Form.OnRestore = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &Form);
        MinimizedAtRestore.push_back(Form.Minimized());
    };
    Form.Show();
    Application.ProcessMessages();
    HWND Wnd = static_cast<HWND>(Form.Handle());
    EXPECT_FALSE(Form.Minimized());

    for (int Round = 1; Round <= 2; ++Round) {
        ShowWindow(Wnd, SW_MINIMIZE);
        Application.ProcessMessages();
        EXPECT_TRUE(Form.Minimized());
        // Moving the minimised window keeps it minimised and is no restore.
        Form.SetLeft(40 + Round);
        EXPECT_TRUE(Form.Minimized());
        EXPECT_EQ(MinimizedAtRestore.size(), std::size_t(Round - 1));
        ShowWindow(Wnd, SW_RESTORE);
        Application.ProcessMessages();
        EXPECT_FALSE(Form.Minimized());
        EXPECT_EQ(MinimizedAtRestore, std::vector<bool>(std::size_t(Round), false));
    }
    // A size change of the shown window is no restore either.
    Form.SetClientWidth(120);
    Application.ProcessMessages();
    EXPECT_EQ(MinimizedAtRestore.size(), 2u);
}

// ---- the session ends inside a nested message loop ----
// This ends the application, as a program does once; the other tests here need no running one.

std::vector<std::string> SessionEvents;
bool SessionFormAlive = false;

// The clock's shape: a form whose timer handler runs a message pump (as after a draw), and the
// session's end arrives inside that pump.
class SessionForm : public TForm {
public:
    SessionForm() : Timer(*this) {
        SessionFormAlive = true;
        SetClientWidth(80);
        SetClientHeight(80);
        SetLeft(150);
        SetTop(160);
        OnDestroy = [this](TObject*) {
            SessionEvents.push_back("stored " + std::to_string(Left()) + "," +
                                    std::to_string(Top()));
        };
        Timer.SetInterval(10);
        Timer.SetOnTimer([this](TObject*) { Tick(); });
    }
    ~SessionForm() override {
        SessionEvents.push_back("freed");
        SessionFormAlive = false;
    }

private:
    void Tick() {
        Timer.SetEnabled(false);
        PostMessageW(static_cast<HWND>(Handle()), WM_ENDSESSION, TRUE, 0);
        Application.ProcessMessages();
        // Only the flag is read here: the form itself may be gone when this fails.
        SessionEvents.push_back(SessionFormAlive ? "pump returned, form alive"
                                                 : "pump returned, form freed");
    }

    TTimer Timer;
};

void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { Application.Terminate(); }

TEST(SessionEnd, InsideANestedLoopStoresAtOnceAndFreesTheFormOnceTheLoopHasReturned) {
    ErrorBoxStandIn Boxes;
    SessionForm* Form = nullptr;
    Application.CreateForm(Form);
    ASSERT_EQ(Application.MainForm(), Form);
    // A run that goes wrong ends here instead of waiting for the test's time limit.
    const UINT_PTR Deadline = SetTimer(nullptr, 0, 10000, GiveUp);
    Application.Run();
    KillTimer(nullptr, Deadline);

    EXPECT_EQ(SessionEvents, (Texts{"stored 150,160", "pump returned, form alive", "freed"}));
    EXPECT_EQ(Application.MainForm(), nullptr);
    EXPECT_EQ(Boxes.Shown(), Texts{});
}

}  // namespace
