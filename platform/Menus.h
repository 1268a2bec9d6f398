// Popup menu and its items. The item tree, shortcuts and automatic accelerators are portable;
// showing the menu is the platform's (the native menu is built from the tree each time it opens,
// so captions and check marks are always current).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

class TForm;

// Key code in the low byte, modifiers in the high bits: Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// "F1", "Ctrl+Q", ...: the key-name form shown beside a menu item; empty for 0.
UnicodeString ShortCutToText(TShortCut ShortCut);
// The shortcut of a key press.
TShortCut ShortCut(std::uint16_t Key, TShiftState Shift);

class TMenuItem : public TObject {
public:
    TMenuItem() = default;
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    UnicodeString Caption;  // "&" marks the accelerator; "-" makes a separator
    bool Checked = false;   // plain check mark, set only by the program
    bool Enabled = true;
    bool Visible = true;
    TShortCut ShortCut = 0;
    TNotifyEvent OnClick;

    bool IsLine() const { return Caption == u"-"; }
    // Children, in display order; a non-empty list makes this a submenu head.
    const std::vector<TMenuItem*>& Items() const { return Items_; }
    void Add(TMenuItem& Child) { Items_.push_back(&Child); }
    // Runs OnClick (errors escaping it go to the application's error box).
    void Click();

private:
    std::vector<TMenuItem*> Items_;
};

// The captions of one menu level with automatic accelerators: an item (not a separator) whose
// caption has no accelerator, or whose accelerator an earlier item of the level already uses,
// gets the first character of its caption that is a digit or a letter A-Z still free on that
// level. Comparison of accelerator characters is without regard to case.
std::vector<UnicodeString> AutoHotkeyCaptions(const std::vector<UnicodeString>& Captions);

// One item of a menu level as it is shown: its caption with the automatic accelerator.
struct TShownMenuItem {
    TMenuItem* Item;
    UnicodeString Caption;
};
// The visible children of Parent, in order; the automatic accelerators are worked out over these
// alone, so a hidden item takes no letter from a shown one.
std::vector<TShownMenuItem> ShownItems(const TMenuItem& Parent);

class TPopupMenu : public TObject {
public:
    explicit TPopupMenu(TForm& Owner) : Owner_(Owner) {}
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    TMenuItem Items;  // the root; its children are the top level
    bool AutoPopup = true;

    // Shows the menu at screen point (X, Y) and returns when it has closed; a chosen item's
    // OnClick runs. Platform-specific.
    void Popup(int X, int Y);
    // Runs the item (anywhere in the tree) whose ShortCut equals the key press; true if one did.
    bool IsShortCut(std::uint16_t Key, TShiftState Shift);

    TForm& Owner() const { return Owner_; }

private:
    TForm& Owner_;
};
