// The translations between GDK's keys, states and labels and the program's Windows ones.
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/FormsInput.h"

using namespace GtkInput;

namespace {

// Checks the GtkInput functions with plain values, mostly as tables whose loop prints a row's
// input on failure so that the row can be found. Keys go both ways: rows check keyval to virtual
// key, and a round trip through VirtualKeyOf checks the way back. The other tests cover
// accelerators, modifier masks, context menu keys, mnemonic captions and error texts. The tests
// share no state and can run in any order.
struct KeyCase {
    guint Keyval;
    std::uint16_t Key;
};

TEST(GtkInputKeys, VirtualKeysOfKeyvals) {
    // A Key of 0 means no virtual key: Return, space and punctuation stay untranslated. Both cases
    // of a letter give one key, so q and Q are both 'Q'.
    const KeyCase Cases[] = {
        {GDK_KEY_a, 'A'},      {GDK_KEY_q, 'Q'},      {GDK_KEY_Q, 'Q'},     {GDK_KEY_z, 'Z'},
        {GDK_KEY_0, '0'},      {GDK_KEY_9, '9'},      {GDK_KEY_KP_3, 0x63}, {GDK_KEY_F1, VK_F1},
        {GDK_KEY_F10, VK_F10}, {GDK_KEY_F12, VK_F12}, {GDK_KEY_F24, 0x87},  {GDK_KEY_Menu, VK_APPS},
        {GDK_KEY_Return, 0},   {GDK_KEY_space, 0},    {GDK_KEY_exclam, 0},  {GDK_KEY_odiaeresis, 0},
    };
    for (const KeyCase& C : Cases)
        EXPECT_EQ(VirtualKeyOf(C.Keyval), C.Key) << gdk_keyval_name(C.Keyval);
}

TEST(GtkInputKeys, ShortcutKeysShowAsTheirKeyvals) {
    // The round trip cannot tell which case the keyval has, since q and Q both come back as 'Q';
    // the CtrlQ check below pins it to lower case.
    for (std::uint16_t Key = 'A'; Key <= 'Z'; ++Key)
        EXPECT_EQ(VirtualKeyOf(KeyvalOfVirtualKey(Key)), Key);
    for (std::uint16_t Key = '0'; Key <= '9'; ++Key)
        EXPECT_EQ(VirtualKeyOf(KeyvalOfVirtualKey(Key)), Key);
    for (std::uint16_t Key = VK_F1; Key < VK_F1 + 24; ++Key)
        EXPECT_EQ(VirtualKeyOf(KeyvalOfVirtualKey(Key)), Key);
    // The Menu key translates one way only: GDK_KEY_Menu gives VK_APPS, but VK_APPS gives no
    // keyval back.
    EXPECT_EQ(KeyvalOfVirtualKey(VK_APPS), 0u);
    EXPECT_EQ(KeyvalOfVirtualKey(0), 0u);

    const AccelLabel F1 = AccelOf(VK_F1);
    EXPECT_EQ(F1.Keyval, static_cast<guint>(GDK_KEY_F1));
    EXPECT_EQ(F1.Mods, GdkModifierType(0));
    const AccelLabel CtrlQ = AccelOf(scCtrl | 'Q');
    EXPECT_EQ(CtrlQ.Keyval, static_cast<guint>(GDK_KEY_q));
    EXPECT_EQ(CtrlQ.Mods, GDK_CONTROL_MASK);
    const AccelLabel All = AccelOf(static_cast<TShortCut>(scShift | scCtrl | scAlt | 'X'));
    EXPECT_EQ(All.Mods, GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK));
}

TEST(GtkInputKeys, ShiftStateKeepsModifiersAndButtonsOnly) {
    struct Case {
        guint State;
        TShiftState Shift;
    };
    // GDK numbers the buttons left, middle, right, and Alt arrives as MOD1.
    const Case Cases[] = {
        {0, 0},
        {GDK_SHIFT_MASK, ssShift},
        {GDK_CONTROL_MASK | GDK_MOD1_MASK, ssCtrl | ssAlt},
        {GDK_BUTTON1_MASK | GDK_BUTTON3_MASK, ssLeft | ssRight},
        {GDK_BUTTON2_MASK, ssMiddle},
        // Num Lock (Mod2), Caps Lock and Super are no part of a shortcut: Ctrl+Q stays Ctrl+Q.
        {GDK_CONTROL_MASK | GDK_MOD2_MASK | GDK_LOCK_MASK | GDK_SUPER_MASK, ssCtrl},
    };
    for (const Case& C : Cases) EXPECT_EQ(ShiftStateOf(C.State), C.Shift) << C.State;
}

TEST(GtkInputKeys, ContextMenuKeys) {
    // The Menu key counts even with Ctrl held, while F10 needs Shift as its one modifier.
    EXPECT_TRUE(IsContextMenuKey(VK_APPS, 0));
    EXPECT_TRUE(IsContextMenuKey(VK_APPS, ssCtrl));
    EXPECT_TRUE(IsContextMenuKey(VK_F10, ssShift));
    EXPECT_TRUE(IsContextMenuKey(VK_F10, ssShift | ssLeft));  // a held button is no modifier
    EXPECT_FALSE(IsContextMenuKey(VK_F10, 0));
    EXPECT_FALSE(IsContextMenuKey(VK_F10, ssShift | ssCtrl));
    EXPECT_FALSE(IsContextMenuKey(VK_F12, ssShift));
}

TEST(GtkInputLabels, MnemonicLabels) {
    struct Case {
        UnicodeString Caption;
        std::string Label;
    };
    // A single & becomes the mnemonic mark _, a doubled one a plain &, and a literal _ is doubled
    // so that GTK does not take it for a mark. Thus "&_x" gives _ and then __, or "___x". An &
    // with nothing after it is dropped.
    const Case Cases[] = {
        {u"&Size", "_Size"},
        {u"Ingen (&0)", "Ingen (_0)"},
        {u"&200 \u00D7 200", "_200 \xC3\x97 200"},  // UTF-8 of the multiplication sign
        {u"St\u00E4&ng!", "St\xC3\xA4_ng!"},
        {u"Plain", "Plain"},
        {u"Fish && Chips", "Fish & Chips"},
        {u"snake_case", "snake__case"},
        {u"&_x", "___x"},
        {u"end&", "end"},
        {u"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(MnemonicLabel(C.Caption), C.Label) << ToUtf8(C.Caption);
}

TEST(GtkInputLabels, ErrorBoxTextEndsWithAFullStopAsOnWindows) {
    EXPECT_EQ(ErrorBoxText(u"Out of memory"), u"Out of memory.");
    EXPECT_EQ(ErrorBoxText(u"Failed."), u"Failed.");
    EXPECT_EQ(ErrorBoxText(u"Failed!"), u"Failed!");  // "!" sorts before "."
    EXPECT_EQ(ErrorBoxText(u"Why?"), u"Why?.");       // "?" sorts after it
    EXPECT_EQ(ErrorBoxText(u""), u"");
}

}  // namespace
