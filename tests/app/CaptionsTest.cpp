// The two languages: title, window caption, menu captions, accelerators and the About box.
#include "AppFixture.h"

namespace {

using Texts = std::vector<std::string>;

// Walks one fixed list of 23 menu items, submenu items and separators included, and returns their
// captions in that order. The list holds pointers to members, not items, so the same list serves
// whichever form is passed in. Its order is a contract with SwedishCaptions and EnglishCaptions:
// the vectors are compared whole, so an item added or moved here needs the same change in both
// tables.
Texts AllCaptions(const TfrmMain& Form) {
    const TMenuItem TfrmMain::*const Items[] = {&TfrmMain::PopMainSize,
                                                &TfrmMain::PopMainSize200,
                                                &TfrmMain::PopMainSize400,
                                                &TfrmMain::PopMainColorScheme,
                                                &TfrmMain::PopMainColorScheme0,
                                                &TfrmMain::PopMainColorScheme1,
                                                &TfrmMain::PopMainColorScheme2,
                                                &TfrmMain::PopMainColorScheme3,
                                                &TfrmMain::PopMainColorScheme4,
                                                &TfrmMain::PopMainColorScheme5,
                                                &TfrmMain::PopMainColorScheme6,
                                                &TfrmMain::PopMainBreak1,
                                                &TfrmMain::PopMainTransparency,
                                                &TfrmMain::PopMainTransparencyNone,
                                                &TfrmMain::PopMainTransparencyCase1,
                                                &TfrmMain::PopMainTransparencyCase2,
                                                &TfrmMain::PopMainTransparencyCase3,
                                                &TfrmMain::PopMainAlwaysOnTop,
                                                &TfrmMain::PopMainBreak2,
                                                &TfrmMain::PopMainLockPosition,
                                                &TfrmMain::PopMainAbout,
                                                &TfrmMain::PopMainBreak3,
                                                &TfrmMain::PopMainClose};
    Texts Captions;
    // ToUtf8 gives UTF-8 bytes, so the expected texts with å, ä, ö and × match only while this
    // source is also compiled as UTF-8.
    for (const auto Item : Items) Captions.push_back(ToUtf8((Form.*Item).Caption));
    return Captions;
}

// Indexed like Items in AllCaptions: the separators stand at 11, 18 and 21. "Stäng!" carries no
// ampersand of its own, which the test of automatic accelerators relies on.
const Texts SwedishCaptions = {
    "&Storlek",  "&200 × 200", "&400 × 400",     "&Färgschema", "&0 - Grå",
    "&1 - Lila", "&2 - Blå",   "&3 - Cyan",      "&4 - Grön",   "&5 - Gul",
    "&6 - Röd",  "-",          "&Transparens",   "Ingen (&0)",  "Läge &1",
    "Läge &2",   "Läge &3",    "&Alltid överst", "-",           "&Lås position",
    "&Om...",    "-",          "Stäng!"};
const Texts EnglishCaptions = {"&Size",
                               "&200 × 200",
                               "&400 × 400",
                               "&Color scheme",
                               "&0 - Grey",
                               "&1 - Purple",
                               "&2 - Blue",
                               "&3 - Cyan",
                               "&4 - Green",
                               "&5 - Yellow",
                               "&6 - Red",
                               "-",
                               "&Transparency",
                               "None (&0)",
                               "Mode &1",
                               "Mode &2",
                               "Mode &3",
                               "&Always on top",
                               "-",
                               "&Lock position",
                               "&About...",
                               "-",
                               "&Close!"};

// One start-up situation and the language it must lead to. Name is added to failure messages,
// since several cases run inside one test.
struct LanguageCase {
    const char* Name;
    std::uint32_t Locale;
    std::vector<UnicodeString> Arguments;
    bool Swedish;
};

// The last two rows set an argument against the locale and expect the argument to win, in upper or
// lower case and also behind an unrelated one. The first two rows are picked by index in the
// accelerator test, so they must stay the plain Swedish and English cases.
const LanguageCase Languages[] = {
    {"Swedish locale", 1053, {}, true},
    {"English locale", 1033, {}, false},
    {"/ENGLISH on a Swedish system", 1053, {u"/ENGLISH"}, false},
    {"/swedish on an English system", 1033, {u"-x", u"/swedish"}, true},
};

// Locale and arguments are set before Create, because the form takes its captions from the
// language while it is being made. The title is set again in each pass, since an English pass
// leaves a different one behind.
TEST_F(AppTest, TitleCaptionsAndAboutBoxFollowTheLanguage) {
    for (const auto& L : Languages) {
        Headless::Reset();
        Application.SetTitle(u"Mirvado 1.20");
        Headless::SetLocaleId(L.Locale);
        Headless::SetArguments(L.Arguments);
        TfrmMain& Form = Create();
        // A Swedish start keeps the title set above; an English start replaces the name in it and
        // keeps the number.
        const std::string Title = L.Swedish ? "Mirvado 1.20" : "Tockvane 1.20";
        EXPECT_EQ(ToUtf8(Application.Title()), Title) << L.Name;
        EXPECT_EQ(ToUtf8(Form.Caption()), Title) << L.Name;
        EXPECT_EQ(AllCaptions(Form), L.Swedish ? SwedishCaptions : EnglishCaptions) << L.Name;

        Form.PopMainAbout.Click();
        // An assertion that stops the test, because the next line takes element 0. The count of
        // one also shows that Reset dropped the box of the previous pass.
        ASSERT_EQ(Headless::InfoBoxes().size(), 1u) << L.Name;
        const auto& Box = Headless::InfoBoxes()[0];
        EXPECT_EQ(ToUtf8(Box.Caption), (L.Swedish ? "Om " : "About ") + Title) << L.Name;
        EXPECT_EQ(ToUtf8(Box.Text), std::string(L.Swedish ? "Skapat av " : "Created by ") +
                                        "The Mirvado project. (https://mirvado.example.org)")
            << L.Name;
        EXPECT_EQ(Box.Owner, Form.Handle()) << L.Name;
    }
}

// The box looks up the language at the click, while title and menu captions are fixed at creation.
// After the switch the caption therefore mixes both: the English "About " in front of the title
// that the Swedish start kept.
TEST_F(AppTest, AboutBoxAsksForTheLanguageAfresh) {
    TfrmMain& Form = Create();
    Headless::SetLocaleId(1033);  // the system's settings changed during the run
    Form.PopMainAbout.Click();
    ASSERT_EQ(Headless::InfoBoxes().size(), 1u);
    EXPECT_EQ(ToUtf8(Headless::InfoBoxes()[0].Caption), "About Mirvado 1.20");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(ToUtf8(Headless::InfoBoxes()[0].Text).rfind("Created by ", 0), 0u);
    EXPECT_EQ(AllCaptions(Form), SwedishCaptions);  // captions stay as made at start-up
}

TEST_F(AppTest, InformationBoxDefaultCaptionFollowsTheLanguage) {
    struct Case {
        std::uint32_t Locale;
        const char16_t* Caption;
        const char* Shown;
    };
    // The first two rows leave the caption to ShowInfo and expect its word for the locale. The
    // third gives one, and "Hej" must come through unchanged although the locale is English.
    const Case Cases[] = {{1053, u"", "Om..."}, {1033, u"", "About..."}, {1033, u"Hej", "Hej"}};
    for (const auto& C : Cases) {
        Headless::Reset();
        Headless::SetLocaleId(C.Locale);
        ShowInfo(nullptr, u"", C.Caption);
        ASSERT_EQ(Headless::InfoBoxes().size(), 1u);
        EXPECT_EQ(ToUtf8(Headless::InfoBoxes()[0].Caption), C.Shown) << C.Locale;
        EXPECT_EQ(Headless::InfoBoxes()[0].Text, u"");
    }
}

// The menu hands out accelerator letters as it opens, keeping those that are free and moving those
// already taken. In English "&About..." loses A to "&Always on top" and gets b; "&Close!" finds C,
// then l, taken and gets o. In Swedish "Stäng!" finds S and t taken, passes over ä and gets n.
TEST_F(AppTest, TopLevelGetsAutomaticAcceleratorsWhenTheMenuOpens) {
    for (const auto& L : {Languages[0], Languages[1]}) {
        Headless::Reset();
        Headless::SetLocaleId(L.Locale);
        TfrmMain& Form = Create();
        Headless::RightClick(Form, &Form.ImageMain, 5, 7);
        ASSERT_EQ(Headless::Popups().size(), 1u);
        Texts Shown;
        // Ten entries are expected rather than 23, because the 13 items inside the three submenus
        // are not part of the top level.
        for (const auto& Caption : Headless::Popups()[0].TopLevelCaptions)
            Shown.push_back(ToUtf8(Caption));
        const Texts Expected =
            L.Swedish ? Texts{"&Storlek",      "&Färgschema", "&Transparens", "-", "&Alltid överst",
                              "&Lås position", "-",           "&Om...",       "-", "Stä&ng!"}
                      : Texts{"&Size",  "&Color scheme",  "&Transparency",
                              "-",      "&Always on top", "&Lock position",
                              "-",      "A&bout...",      "-",
                              "Cl&ose!"};
        EXPECT_EQ(Shown, Expected) << L.Name;
        // The items keep their own captions; the menu only shows the assigned ones.
        EXPECT_EQ(ToUtf8(Form.PopMainClose.Caption), L.Swedish ? "Stäng!" : "&Close!");
        // The click was at x 5 inside the image, which lies 24 in from the form's left, so the
        // menu must open at 29 from that edge.
        EXPECT_EQ(Headless::Popups()[0].X, Form.Left() + 24 + 5);
        EXPECT_EQ(ShortCutToText(Form.PopMainAbout.ShortCut), u"F1");
        EXPECT_EQ(ShortCutToText(Form.PopMainClose.ShortCut), u"Ctrl+Q");
    }
}

}  // namespace
