// The popup menu in memory: each popup is recorded, and the test may choose an item in it.
#include "platform/Forms.h"
#include "platform/headless/HeadlessState.h"

using Headless::PlatformState;

// ---- popup menu ----

void TPopupMenu::Popup(int X, int Y) {
    std::vector<UnicodeString> Captions;
    for (const TShownMenuItem& Shown : ShownItems(Items)) Captions.push_back(Shown.Caption);
    PlatformState().Popups.push_back({X, Y, std::move(Captions)});
    if (TMenuItem* Chosen = PlatformState().NextChoice) {
        PlatformState().NextChoice = nullptr;
        Chosen->Click();
    }
}

namespace Headless {

void ChooseOnNextPopup(TMenuItem& Item) { PlatformState().NextChoice = &Item; }
const std::vector<PopupRecord>& Popups() { return PlatformState().Popups; }

}  // namespace Headless
