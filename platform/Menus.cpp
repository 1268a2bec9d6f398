// The portable half of the popup menu: shortcut texts and matching, automatic accelerators.
#include "platform/Menus.h"

#include <optional>

#include "platform/Forms.h"
#include "platform/Text.h"

namespace {

// The name a key has in a shortcut text; empty for keys without one.
UnicodeString KeyName(std::uint8_t Key) {
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return UnicodeString(1, char16_t(Key));
    if (Key >= 0x70 && Key <= 0x87) {  // F1 to F24
        const int Number = Key - 0x70 + 1;
        UnicodeString Name(1, u'F');
        if (Number >= 10) Name.push_back(char16_t(u'0' + Number / 10));
        Name.push_back(char16_t(u'0' + Number % 10));
        return Name;
    }
    switch (Key) {
    case 0x08: return u"BkSp";
    case 0x09: return u"Tab";
    case 0x0D: return u"Enter";
    case 0x1B: return u"Esc";
    case 0x20: return u"Space";
    case 0x21: return u"PgUp";
    case 0x22: return u"PgDn";
    case 0x23: return u"End";
    case 0x24: return u"Home";
    case 0x25: return u"Left";
    case 0x26: return u"Up";
    case 0x27: return u"Right";
    case 0x28: return u"Down";
    case 0x2D: return u"Ins";
    case 0x2E: return u"Del";
    default: return u"";
    }
}

bool IsHotkeyCandidate(char16_t Ch) {
    return (Ch >= u'0' && Ch <= u'9') || (Ch >= u'A' && Ch <= u'Z') || (Ch >= u'a' && Ch <= u'z');
}

char16_t Folded(char16_t Ch) { return PortableUpperCase(UnicodeString(1, Ch))[0]; }

// Index of the character that "&" marks in Caption; "&&" is a literal ampersand.
std::optional<std::size_t> AcceleratorIndex(const UnicodeString& Caption) {
    for (std::size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != u'&') continue;
        if (Caption[I + 1] == u'&') {
            ++I;
            continue;
        }
        return I + 1;
    }
    return std::nullopt;
}

// The caption with its accelerator moved to the character at Index (an index into Caption).
UnicodeString WithAcceleratorAt(const UnicodeString& Caption, std::size_t Index) {
    UnicodeString Result = Caption;
    if (const auto Old = AcceleratorIndex(Caption)) {
        Result.erase(*Old - 1, 1);
        if (*Old < Index) --Index;
    }
    Result.insert(Index, 1, u'&');
    return Result;
}

}  // namespace

UnicodeString ShortCutToText(TShortCut ShortCut) {
    const UnicodeString Name = KeyName(static_cast<std::uint8_t>(ShortCut & 0xFF));
    if (Name.empty()) return u"";
    UnicodeString Text;
    if (ShortCut & scShift) Text += u"Shift+";
    if (ShortCut & scCtrl) Text += u"Ctrl+";
    if (ShortCut & scAlt) Text += u"Alt+";
    return Text + Name;
}

TShortCut ShortCut(std::uint16_t Key, TShiftState Shift) {
    if (Key > 0xFF) return 0;  // no shortcut carries a key code beyond one byte
    TShortCut Result = Key;
    if (Shift & ssShift) Result |= scShift;
    if (Shift & ssCtrl) Result |= scCtrl;
    if (Shift & ssAlt) Result |= scAlt;
    return Result;
}

std::vector<UnicodeString> AutoHotkeyCaptions(const std::vector<UnicodeString>& Captions) {
    std::vector<UnicodeString> Result = Captions;
    std::vector<char16_t> Used;
    const auto IsUsed = [&](char16_t Ch) {
        for (char16_t U : Used)
            if (U == Folded(Ch)) return true;
        return false;
    };

    // First every accelerator that an item already has and that no earlier item took.
    std::vector<bool> Needs(Captions.size(), false);
    for (std::size_t I = 0; I < Captions.size(); ++I) {
        if (Captions[I] == u"-") continue;
        const auto Index = AcceleratorIndex(Captions[I]);
        if (Index && !IsUsed(Captions[I][*Index])) {
            Used.push_back(Folded(Captions[I][*Index]));
        } else {
            Needs[I] = true;
        }
    }
    // Then, in order, the first free digit or letter of each caption left without one.
    for (std::size_t I = 0; I < Captions.size(); ++I) {
        if (!Needs[I]) continue;
        const UnicodeString& Caption = Captions[I];
        for (std::size_t J = 0; J < Caption.size(); ++J) {
            if (Caption[J] == u'&') {
                ++J;  // the marked character or the second of "&&": looked at below if a candidate
                if (J >= Caption.size()) break;
                if (Caption[J] == u'&') continue;
            }
            if (IsHotkeyCandidate(Caption[J]) && !IsUsed(Caption[J])) {
                Used.push_back(Folded(Caption[J]));
                Result[I] = WithAcceleratorAt(Caption, J);
                break;
            }
        }
    }
    return Result;
}

void TMenuItem::Click() {
    if (Enabled && OnClick) Application.Guard([this] { OnClick(this); });
}

std::vector<TShownMenuItem> ShownItems(const TMenuItem& Parent) {
    std::vector<TShownMenuItem> Shown;
    std::vector<UnicodeString> Captions;
    for (TMenuItem* Item : Parent.Items()) {
        if (!Item->Visible) continue;
        Shown.push_back({Item, u""});
        Captions.push_back(Item->Caption);
    }
    Captions = AutoHotkeyCaptions(Captions);
    for (std::size_t I = 0; I < Shown.size(); ++I) Shown[I].Caption = std::move(Captions[I]);
    return Shown;
}

bool TPopupMenu::IsShortCut(std::uint16_t Key, TShiftState Shift) {
    const TShortCut Pressed = ::ShortCut(Key, Shift);
    if (Pressed == 0) return false;
    // Depth first through the whole tree, in display order: the first exact match runs.
    std::vector<TMenuItem*> Pending;
    for (auto It = Items.Items().rbegin(); It != Items.Items().rend(); ++It) Pending.push_back(*It);
    while (!Pending.empty()) {
        TMenuItem* Item = Pending.back();
        Pending.pop_back();
        if (!Item->Enabled) continue;
        if (Item->ShortCut == Pressed) {
            Item->Click();
            return true;
        }
        for (auto It = Item->Items().rbegin(); It != Item->Items().rend(); ++It)
            Pending.push_back(*It);
    }
    return false;
}
