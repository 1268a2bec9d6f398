// Shortcut texts and matching, and the automatic accelerators of a menu level.
#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "platform/Text.h"
#include "platform/headless/Headless.h"

namespace {

struct ShortCutTextCase {
    TShortCut ShortCut;
    const char* Text;
};

TEST(ShortCutText, NamesKeysWithModifierPrefixes) {
    // Prefixes come out as Shift, Ctrl, Alt, however the flags were combined. When the key has no
    // name the whole text is empty, with no lone "Ctrl+" left over.
    const ShortCutTextCase Cases[] = {
        {0, ""},
        {VK_F1, "F1"},
        {0x7B, "F12"},
        {0x87, "F24"},
        {scCtrl | 'Q', "Ctrl+Q"},
        {scShift | 'A', "Shift+A"},
        {scAlt | '7', "Alt+7"},
        {scShift | scCtrl | scAlt | 0x70, "Shift+Ctrl+Alt+F1"},
        {scCtrl | 0x2E, "Ctrl+Del"},
        {scCtrl | 0x07, ""},  // a key without a name
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ToUtf8(ShortCutToText(C.ShortCut)), C.Text) << "shortcut " << C.ShortCut;
}

TEST(ShortCutText, ShortCutOfAKeyPressCarriesOnlyModifierKeys) {
    EXPECT_EQ(ShortCut(VK_F1, 0), VK_F1);
    EXPECT_EQ(ShortCut('Q', ssCtrl), scCtrl | 'Q');
    EXPECT_EQ(ShortCut('Q', ssCtrl | ssShift), scCtrl | scShift | 'Q');
    EXPECT_EQ(ShortCut('Q', ssCtrl | ssLeft | ssDouble),
              scCtrl | 'Q');           // mouse state is no modifier
    // The value is refused and not cut down to its low byte, which would give 0x70, the code of
    // F1.
    EXPECT_EQ(ShortCut(0x170, 0), 0);  // beyond one byte: no shortcut
}

struct HotkeyCase {
    const char* Name;
    std::vector<UnicodeString> Captions;
    std::vector<UnicodeString> Expected;
};

TEST(AutoHotkeys, GivesFreeCharactersToItemsWithoutOrWithTakenAccelerators) {
    // Items are served in order and the first holder of a character keeps it. In the English menu
    // "Always" has A, so "About" gets b; "Close" finds C and l taken by "Color scheme" and "Lock
    // position" and gets o. In "Stäng!" S and t are taken and ä is passed over though no item uses
    // it, so n is chosen. An item with no free character goes without an accelerator.
    const HotkeyCase Cases[] = {
        {"Swedish top level",
         {u"&Storlek", u"&Färgschema", u"&Transparens", u"-", u"&Alltid överst", u"&Lås position",
          u"-", u"&Om...", u"-", u"Stäng!"},
         {u"&Storlek", u"&Färgschema", u"&Transparens", u"-", u"&Alltid överst", u"&Lås position",
          u"-", u"&Om...", u"-", u"Stä&ng!"}},
        {"English top level",
         {u"&Size", u"&Color scheme", u"&Transparency", u"-", u"&Always on top", u"&Lock position",
          u"-", u"&About...", u"-", u"&Close!"},
         {u"&Size", u"&Color scheme", u"&Transparency", u"-", u"&Always on top", u"&Lock position",
          u"-", u"A&bout...", u"-", u"Cl&ose!"}},
        {"case does not matter", {u"&abc", u"&Apple"}, {u"&abc", u"A&pple"}},
        {"digits count", {u"&1 x", u"1 y"}, {u"&1 x", u"1 &y"}},
        {"literal ampersand kept", {u"&Bold", u"B&&W"}, {u"&Bold", u"B&&&W"}},
        {"no free character left", {u"&A", u"a"}, {u"&A", u"a"}},
        {"separators untouched", {u"-", u"-"}, {u"-", u"-"}},
    };
    for (const auto& C : Cases) {
        const auto Result = AutoHotkeyCaptions(C.Captions);
        // The loop below indexes both lists, so a difference in length must end the test here.
        ASSERT_EQ(Result.size(), C.Expected.size()) << C.Name;
        for (std::size_t I = 0; I < Result.size(); ++I)
            EXPECT_EQ(ToUtf8(Result[I]), ToUtf8(C.Expected[I])) << C.Name << ", item " << I;
    }
}

class IsShortCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Headless::Reset();
        Menu.Items.Add(Head);
        // Nested sits one level below the menu's own items, so finding its shortcut takes a search
        // through submenus.
        Head.Add(Nested);
        Menu.Items.Add(Top);
        Nested.ShortCut = VK_F1;
        Top.ShortCut = scCtrl | 'Q';
        Nested.OnClick = [this](TObject*) { Ran.push_back("nested"); };
        Top.OnClick = [this](TObject*) { Ran.push_back("top"); };
    }
    void TearDown() override { Headless::Reset(); }

    // Owner has to be declared before Menu, whose initialiser uses it.
    TForm Owner;
    TPopupMenu Menu{Owner};
    TMenuItem Head, Nested, Top;
    std::vector<std::string> Ran;
};

TEST_F(IsShortCutTest, RunsTheItemWithExactlyThatShortCutAnywhereInTheTree) {
    // The item runs within the call, so Ran can be checked at once; 0x70 is the value of VK_F1.
    EXPECT_TRUE(Menu.IsShortCut(0x70, 0));
    EXPECT_TRUE(Menu.IsShortCut('Q', ssCtrl));
    EXPECT_EQ(Ran, (std::vector<std::string>{"nested", "top"}));
}

TEST_F(IsShortCutTest, ExtraModifiersMatchNothing) {
    struct Press {
        std::uint16_t Key;
        TShiftState Shift;
    };
    // Each press misses a set shortcut by one thing: a modifier too many, the missing Ctrl for Q,
    // or the key next to F1.
    const Press Presses[] = {
        {0x70, ssShift},       {0x70, ssCtrl}, {0x70, ssAlt}, {'Q', ssCtrl | ssShift},
        {'Q', ssCtrl | ssAlt}, {'Q', 0},       {0x71, 0}};
    for (const auto& P : Presses)
        EXPECT_FALSE(Menu.IsShortCut(P.Key, P.Shift)) << P.Key << "/" << P.Shift;
    EXPECT_TRUE(Ran.empty());
}

TEST_F(IsShortCutTest, DisabledItemDoesNotRun) {
    Top.Enabled = false;
    // The match alone is not enough: a disabled item reports false, as if no shortcut had been
    // found, and the key stays free for other handling.
    EXPECT_FALSE(Menu.IsShortCut('Q', ssCtrl));
    EXPECT_TRUE(Ran.empty());
}

}  // namespace
