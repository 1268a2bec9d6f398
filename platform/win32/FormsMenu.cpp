// The popup menu over a Win32 popup menu, built from the item tree each time it opens, so
// captions, accelerators and check marks are always the program's current ones.
#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/win32/FormsImpl.h"

using namespace Win32Forms;
using Win32::MenuPtr;

namespace {

// One menu level: the shown items with their automatic accelerators, check marks, separators, the
// shortcut's name after a tab. Leaf items get command ids 1, 2, ... by their place in Commands.
MenuPtr BuildMenu(const TMenuItem& Parent, std::vector<TMenuItem*>& Commands) {
    MenuPtr Menu(CreatePopupMenu());
    if (!Menu) throw EOutOfResources("Cannot create the menu");

    for (const TShownMenuItem& Shown : ShownItems(Parent)) {
        TMenuItem& Item = *Shown.Item;
        if (Item.IsLine()) {
            AppendMenuW(Menu.get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UnicodeString Text = Shown.Caption;
        if (Item.ShortCut != 0) {
            Text.push_back(u'\t');
            Text.append(ShortCutToText(Item.ShortCut));
        }
        UINT Flags = MF_STRING | (Item.Checked ? MF_CHECKED : 0u) | (Item.Enabled ? 0u : MF_GRAYED);
        if (!Item.Items().empty()) {
            MenuPtr Sub = BuildMenu(Item, Commands);
            if (!AppendMenuW(Menu.get(), Flags | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub.get()),
                             Wide(Text)))
                throw EOutOfResources("Cannot create the menu");
            Sub.release();  // the parent menu owns it now
        } else {
            Commands.push_back(&Item);
            AppendMenuW(Menu.get(), Flags, Commands.size(), Wide(Text));
        }
    }
    return Menu;
}

}  // namespace

void TPopupMenu::Popup(int X, int Y) {
    HWND Owner = static_cast<HWND>(Owner_.Handle());
    std::vector<TMenuItem*> Commands;
    MenuPtr Menu = BuildMenu(Items, Commands);
    // The owner must be in front, or the menu does not close when the user clicks elsewhere.
    SetForegroundWindow(Owner);
    UINT Chosen = static_cast<UINT>(
        TrackPopupMenu(Menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                       X, Y, 0, Owner, nullptr));
    PostMessageW(Owner, WM_NULL, 0, 0);
    Menu.reset();
    if (Chosen >= 1 && Chosen <= Commands.size()) Commands[Chosen - 1]->Click();
}
