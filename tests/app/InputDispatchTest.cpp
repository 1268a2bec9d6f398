// What an input means: the dispatch that the Win32 window procedure, the GTK callbacks and the
// headless script all call. Where the platforms once disagreed, the Windows rule is the one.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/FormsInput.h"
#include "platform/Menus.h"
#include "platform/Text.h"
#include "platform/headless/Headless.h"

namespace {

// A form with two overlapping pictures and a popup menu, recording what its handlers are told.
class InputForm : public TForm {
public:
    // Below is built before Above because members are built in the order they are declared, not in
    // the order of this list. The hit test prefers the control made last, so swapping the two
    // declarations would change which picture answers in the overlap.
    InputForm() : Below(*this), Above(*this), FormMenu(*this), ImageMenu(*this) {
        // Below covers 0 to 99 on both axes and Above 50 to 149, so they share the square from 50
        // to 99.
        Below.SetBounds(0, 0, 100, 100);
        Above.SetBounds(50, 50, 100, 100);
        for (TImage* Image : {&Below, &Above}) {
            // The name is a local of the loop body, so the handlers capture it by value; a
            // reference would dangle once the constructor has returned.
            const std::string Name = Image == &Below ? "below" : "above";
            Image->OnDblClick = [this, Name](TObject*) { Log.push_back(Name + " dblclick"); };
            Image->OnMouseDown = [this, Name](TObject*, TMouseButton Button, TShiftState Shift,
                                              int X, int Y) {
                // Button and shift state are logged as plain numbers. The expected texts below
                // rely on left being 0, right 1 and middle 2.
                Log.push_back(Name + " down " + std::to_string(Button) + " shift " +
                              std::to_string(Shift) + " at " + std::to_string(X) + "," +
                              std::to_string(Y));
            };
        }
        Shortcut.Caption = u"&Quit";
        Shortcut.ShortCut = scCtrl | 'Q';
        Shortcut.OnClick = [this](TObject*) { Log.push_back("shortcut"); };
        // The item hangs in the form's own popup menu, which is where a key press finds its
        // shortcut, and it is also the first caption a popup of that menu shows.
        FormMenu.Items.Add(Shortcut);
        SetPopupMenu(&FormMenu);
        // Key is left as it came, so a logged key press shows that no shortcut took it first.
        OnKeyDown = [this](TObject*, std::uint16_t& Key, TShiftState Shift) {
            Log.push_back("keydown " + std::to_string(Key) + " shift " + std::to_string(Shift));
        };
    }

    TImage Below;
    TImage Above;
    TPopupMenu FormMenu;
    TPopupMenu ImageMenu;
    TMenuItem Shortcut;
    std::vector<std::string> Log;
};

class InputDispatchTest : public ::testing::Test {
protected:
    // The fixture builds Form before SetUp runs and destroys it after TearDown, so the form lives
    // through both resets. Each test gets a new fixture and thus starts with an empty Log.
    void SetUp() override { Headless::Reset(); }
    void TearDown() override { Headless::Reset(); }
    InputForm Form;
};

TEST_F(InputDispatchTest, TheControlMadeLastIsTheOneUnderThePoint) {
    struct Case {
        int X, Y;
        TImage* Expected;
    };
    // Bounds include the left and top edge but not the right and bottom one: Above starts at 50
    // and is 100 wide, so 149 hits and 150 misses. At 100,0 the point is right of Below and still
    // above the top of Above, so nothing is found.
    const Case Cases[] = {
        {0, 0, &Form.Below},   {49, 49, &Form.Below},   {50, 50, &Form.Above},
        {99, 99, &Form.Above}, {149, 149, &Form.Above}, {150, 150, nullptr},
        {99, 0, &Form.Below},  {100, 0, nullptr},       {-1, 10, nullptr},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FormsInput::ImageAt(Form, C.X, C.Y), C.Expected) << C.X << "," << C.Y;
}

TEST_F(InputDispatchTest, APressTellsTheControlUnderItInItsOwnCoordinatesWithTheButtonsFlag) {
    // Above starts at 50,50, so the form's 60,70 becomes 10,20. The caller's ssShift is kept and
    // the dispatch adds the flag of the pressed button.
    EXPECT_EQ(FormsInput::ButtonDown(Form, mbLeft, ssShift, 60, 70, false), &Form.Above);
    EXPECT_EQ(FormsInput::ButtonDown(Form, mbMiddle, 0, 10, 20, false), &Form.Below);
    // A press that meets no control returns null and runs no handler, which is why only two
    // entries are expected.
    EXPECT_EQ(FormsInput::ButtonDown(Form, mbRight, 0, 200, 200, false),
              nullptr);  // no control there
    const std::vector<std::string> Expected = {
        "above down 0 shift " + std::to_string(ssShift | ssLeft) + " at 10,20",
        "below down 2 shift " + std::to_string(ssMiddle) + " at 10,20",
    };
    EXPECT_EQ(Form.Log, Expected);
}

// Windows sends a double-click of any button as the second press; only the left button's is a
// double-click for the control (it was any button on GTK).
TEST_F(InputDispatchTest, OnlyTheLeftButtonsDoubleClickRunsOnDblClickAndThenThePressWithSsDouble) {
    struct Case {
        TMouseButton Button;
        std::vector<std::string> Expected;
    };
    const Case Cases[] = {
        {mbLeft,
         {"below dblclick", "below down 0 shift " + std::to_string(ssLeft | ssDouble) + " at 5,5"}},
        {mbRight, {"below down 1 shift " + std::to_string(ssRight | ssDouble) + " at 5,5"}},
        {mbMiddle, {"below down 2 shift " + std::to_string(ssMiddle | ssDouble) + " at 5,5"}},
    };
    for (const Case& C : Cases) {
        // All cases share one form, so the entries of the previous button must go before the next
        // press.
        Form.Log.clear();
        FormsInput::ButtonDown(Form, C.Button, 0, 5, 5, true);
        EXPECT_EQ(Form.Log, C.Expected) << "button " << C.Button;
    }
}

// Accelerators are worked out over the items that are shown: a hidden item takes no letter (on
// GTK and headless it once did).
TEST_F(InputDispatchTest, AutomaticAcceleratorsAreWorkedOutOverTheShownItemsOnly) {
    TMenuItem Hidden, Shown, Line, Other;
    Hidden.Caption = u"Apple";
    Hidden.Visible = false;
    Shown.Caption = u"Avocado";
    Line.Caption = u"-";
    Other.Caption = u"&Apricot";
    TMenuItem Root;
    for (TMenuItem* Item : {&Hidden, &Shown, &Line, &Other}) Root.Add(*Item);

    // The result keeps the menu's order and pairs each shown item with its worked-out caption.
    // Hidden drops out, which leaves three entries, and the separator keeps its place and its bare
    // dash.
    const std::vector<TShownMenuItem> Items = ShownItems(Root);
    ASSERT_EQ(Items.size(), 3u);
    EXPECT_EQ(Items[0].Item, &Shown);
    // An accelerator written in a caption counts even when its item comes later: Apricot holds the
    // A, so Avocado moves on to its next letter, v.
    EXPECT_EQ(ToUtf8(Items[0].Caption), "A&vocado");  // "A" belongs to "&Apricot"
    EXPECT_EQ(ToUtf8(Items[1].Caption), "-");
    EXPECT_EQ(ToUtf8(Items[2].Caption), "&Apricot");

    // The headless popup shows the same list.
    TPopupMenu Menu(Form);
    for (TMenuItem* Item : {&Hidden, &Shown, &Line, &Other}) Menu.Items.Add(*Item);
    Menu.Popup(1, 2);
    ASSERT_EQ(Headless::Popups().size(), 1u);
    const std::vector<UnicodeString> Expected = {u"A&vocado", u"-", u"&Apricot"};
    EXPECT_EQ(Headless::Popups()[0].TopLevelCaptions, Expected);
}

TEST_F(InputDispatchTest, AShortcutRunsBeforeOnKeyDownAndOnlyForItsExactModifiers) {
    // Key is passed by reference and a handler may change it, so it is set anew before each call.
    std::uint16_t Key = 'Q';
    // True means a shortcut took the key, and OnKeyDown is then not called: the log has no key
    // entry for this press. The two presses after it match no enabled item, so they return false
    // and reach OnKeyDown as key 81, the code of Q.
    EXPECT_TRUE(FormsInput::KeyDown(Form, Key, ssCtrl));
    Key = 'Q';
    EXPECT_FALSE(FormsInput::KeyDown(Form, Key, ssCtrl | ssShift));
    Form.Shortcut.Enabled = false;
    Key = 'Q';
    EXPECT_FALSE(FormsInput::KeyDown(Form, Key, ssCtrl));
    const std::vector<std::string> Expected = {
        "shortcut",
        "keydown 81 shift " + std::to_string(ssCtrl | ssShift),
        "keydown 81 shift " + std::to_string(ssCtrl),
    };
    EXPECT_EQ(Form.Log, Expected);
}

TEST_F(InputDispatchTest, OnKeyDownMayTakeTheKey) {
    // The handler writes through the reference, so zero comes back to whoever called the dispatch
    // and tells it that the key has been used up.
    Form.OnKeyDown = [](TObject*, std::uint16_t& Key, TShiftState) { Key = 0; };
    std::uint16_t Key = 0x79;
    FormsInput::KeyDown(Form, Key, ssShift);
    EXPECT_EQ(Key, 0);
}

// Every handler the dispatch calls is guarded: its error goes to the error box and the input is
// over, as on Windows (on Win32 the shortcut search once ran unguarded).
TEST_F(InputDispatchTest, AnErrorInAnyHandlerGoesToTheErrorBoxAndTheDispatchReturns) {
    const auto Fail = [](const char* What) {
        // The generic parameter list lets one helper stand in for handlers of different
        // signatures.
        return [What](auto&&...) { throw std::runtime_error(What); };
    };
    Form.Shortcut.OnClick = Fail("shortcut");
    Form.OnKeyDown = Fail("keydown");
    Form.Below.OnDblClick = Fail("dblclick");
    Form.Below.OnMouseDown = Fail("mousedown");
    Form.Below.PopupMenu = &Form.ImageMenu;
    TMenuItem Broken;
    Broken.Caption = u"Broken";
    Broken.OnClick = Fail("menu item");
    Form.ImageMenu.Items.Add(Broken);
    // The choice has to be set before the menu pops up; ContextMenu then runs the item's OnClick
    // during its own call, so the error arises inside the dispatch.
    Headless::ChooseOnNextPopup(Broken);

    std::uint16_t Key = 'Q';
    // The return value is the same as without an error: the shortcut counts as found although its
    // handler threw.
    EXPECT_TRUE(FormsInput::KeyDown(Form, Key, ssCtrl));
    Key = 'A';
    EXPECT_FALSE(FormsInput::KeyDown(Form, Key, 0));
    // One double-click gives two errors, since a failing OnDblClick does not keep OnMouseDown from
    // running. Four calls therefore leave five messages.
    EXPECT_EQ(FormsInput::ButtonDown(Form, mbLeft, 0, 1, 1, true), &Form.Below);
    EXPECT_TRUE(FormsInput::ContextMenu(Form, &Form.Below, 0, 0));

    const std::vector<std::string> Expected = {"shortcut", "keydown", "dblclick", "mousedown",
                                               "menu item"};
    EXPECT_EQ(Headless::ShownErrors(), Expected);
}

TEST_F(InputDispatchTest, TheContextMenuIsTheControlsWhenItPopsUpItselfElseTheForms) {
    struct Case {
        const char* Name;
        TImage* Over;
        TPopupMenu* ImageMenu;
        bool ImageAutoPopup;
        bool FormAutoPopup;
        TPopupMenu* Expected;
    };
    const Case Cases[] = {
        {"over the form", nullptr, nullptr, true, true, &Form.FormMenu},
        {"over a control without one", &Form.Below, nullptr, true, true, &Form.FormMenu},
        {"over a control with one", &Form.Below, &Form.ImageMenu, true, true, &Form.ImageMenu},
        {"the control's does not pop up", &Form.Below, &Form.ImageMenu, false, true,
         &Form.FormMenu},
        {"neither pops up", &Form.Below, &Form.ImageMenu, false, false, nullptr},
    };
    TMenuItem Marker;  // tells the two menus apart in the record
    Marker.Caption = u"Image";
    Form.ImageMenu.Items.Add(Marker);
    for (const Case& C : Cases) {
        // The reset clears the popups recorded so far, so that each case can expect exactly one.
        // The menus and their items belong to the form and the test, and stay.
        Headless::Reset();
        Form.Below.PopupMenu = C.ImageMenu;
        Form.ImageMenu.AutoPopup = C.ImageAutoPopup;
        Form.FormMenu.AutoPopup = C.FormAutoPopup;
        // The result tells whether a menu popped up at all. With both AutoPopup flags off it is
        // false and nothing is recorded.
        EXPECT_EQ(FormsInput::ContextMenu(Form, C.Over, 30, 40), C.Expected != nullptr) << C.Name;
        if (!C.Expected) {
            EXPECT_TRUE(Headless::Popups().empty()) << C.Name;
            continue;
        }
        ASSERT_EQ(Headless::Popups().size(), 1u) << C.Name;
        const Headless::PopupRecord& Shown = Headless::Popups()[0];
        EXPECT_EQ(Shown.X, 30);
        EXPECT_EQ(Shown.Y, 40);
        EXPECT_EQ(ToUtf8(Shown.TopLevelCaptions.at(0)),
                  C.Expected == &Form.ImageMenu ? "&Image" : "&Quit")
            << C.Name;
    }
}

// The form keeps its own state; the platform is told only of real changes.
TEST_F(InputDispatchTest, FormStateIsKeptByTheFormAndOnlyChangesReachThePlatform) {
    Form.SetAlphaBlend(true);
    Form.SetAlphaBlendValue(200);
    Form.SetAlphaBlendValue(200);
    Form.SetAlphaBlend(true);
    Form.SetFormStyle(fsStayOnTop);
    Form.SetFormStyle(fsStayOnTop);
    Form.SetCaption(u"Tockvane");
    EXPECT_TRUE(Form.AlphaBlend());
    EXPECT_EQ(Form.AlphaBlendValue(), 200);
    EXPECT_EQ(Form.FormStyle(), fsStayOnTop);
    EXPECT_EQ(ToUtf8(Form.Caption()), "Tockvane");
    // Of the four alpha calls only the first SetAlphaBlend and the first SetAlphaBlendValue change
    // anything, so two changes are counted. The repeated style counts once in the same way.
    EXPECT_EQ(Form.Native().AlphaChanges, 2);
    EXPECT_EQ(Form.Native().FormStyleChanges, 1);
}

}  // namespace
