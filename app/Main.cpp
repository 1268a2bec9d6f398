#include "app/Main.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "clock/ClockColors.h"
#include "clock/ClockToolz.h"
#include "platform/System.h"
#include "settings/INIToolz.h"
#include "toolbox/FormToolz.h"
#include "toolbox/Toolz.h"

TfrmMain* frmMain = nullptr;
TDateTime ClockTime = 0.0;
bool LockMode = false;

namespace {

// Window colours of the seven schemes, by index.
constexpr TColor SchemeColors[7] = {0xCCCCCC, 0xF0CCF0, 0xF0CCCC, 0xF0F0CC,
                                    0xCCF0CC, 0xCCF0F0, 0xCCCCF0};

// Opacity of transparency modes 1 to 3.
constexpr std::uint8_t AlphaValues[3] = {240, 200, 160};

// The clock sits in a 24-pixel margin on every side.
constexpr int Margin = 24;

const UnicodeString Credit = u"The Mirvado project. (https://mirvado.example.org)";

struct CaptionEntry {
    TMenuItem TfrmMain::*Item;
    const char16_t* Caption;
};

// The layout's captions, in Swedish.
constexpr CaptionEntry SwedishCaptions[] = {
    {&TfrmMain::PopMainSize, u"&Storlek"},
    {&TfrmMain::PopMainSize200, u"&200 × 200"},
    {&TfrmMain::PopMainSize400, u"&400 × 400"},
    {&TfrmMain::PopMainColorScheme, u"&Färgschema"},
    {&TfrmMain::PopMainColorScheme0, u"&0 - Grå"},
    {&TfrmMain::PopMainColorScheme1, u"&1 - Lila"},
    {&TfrmMain::PopMainColorScheme2, u"&2 - Blå"},
    {&TfrmMain::PopMainColorScheme3, u"&3 - Cyan"},
    {&TfrmMain::PopMainColorScheme4, u"&4 - Grön"},
    {&TfrmMain::PopMainColorScheme5, u"&5 - Gul"},
    {&TfrmMain::PopMainColorScheme6, u"&6 - Röd"},
    {&TfrmMain::PopMainBreak1, u"-"},
    {&TfrmMain::PopMainTransparency, u"&Transparens"},
    {&TfrmMain::PopMainTransparencyNone, u"Ingen (&0)"},
    {&TfrmMain::PopMainTransparencyCase1, u"Läge &1"},
    {&TfrmMain::PopMainTransparencyCase2, u"Läge &2"},
    {&TfrmMain::PopMainTransparencyCase3, u"Läge &3"},
    {&TfrmMain::PopMainAlwaysOnTop, u"&Alltid överst"},
    {&TfrmMain::PopMainBreak2, u"-"},
    {&TfrmMain::PopMainLockPosition, u"&Lås position"},
    {&TfrmMain::PopMainAbout, u"&Om..."},
    {&TfrmMain::PopMainBreak3, u"-"},
    {&TfrmMain::PopMainClose, u"Stäng!"},
};

// What English replaces: every caption but the separators.
constexpr CaptionEntry EnglishCaptions[] = {
    {&TfrmMain::PopMainSize, u"&Size"},
    {&TfrmMain::PopMainSize200, u"&200 × 200"},
    {&TfrmMain::PopMainSize400, u"&400 × 400"},
    {&TfrmMain::PopMainColorScheme, u"&Color scheme"},
    {&TfrmMain::PopMainColorScheme0, u"&0 - Grey"},
    {&TfrmMain::PopMainColorScheme1, u"&1 - Purple"},
    {&TfrmMain::PopMainColorScheme2, u"&2 - Blue"},
    {&TfrmMain::PopMainColorScheme3, u"&3 - Cyan"},
    {&TfrmMain::PopMainColorScheme4, u"&4 - Green"},
    {&TfrmMain::PopMainColorScheme5, u"&5 - Yellow"},
    {&TfrmMain::PopMainColorScheme6, u"&6 - Red"},
    {&TfrmMain::PopMainTransparency, u"&Transparency"},
    {&TfrmMain::PopMainTransparencyNone, u"None (&0)"},
    {&TfrmMain::PopMainTransparencyCase1, u"Mode &1"},
    {&TfrmMain::PopMainTransparencyCase2, u"Mode &2"},
    {&TfrmMain::PopMainTransparencyCase3, u"Mode &3"},
    {&TfrmMain::PopMainAlwaysOnTop, u"&Always on top"},
    {&TfrmMain::PopMainLockPosition, u"&Lock position"},
    {&TfrmMain::PopMainAbout, u"&About..."},
    {&TfrmMain::PopMainClose, u"&Close!"},
};

// The image's logical pixels that cover the picture pixels Device (never negative) on a screen of
// Scale device pixels to a logical one.
TRect LogicalArea(const TClockRect& Device, int Scale) {
    const auto Up = [Scale](int V) { return V / Scale + (V % Scale != 0); };
    return {Device.Left / Scale, Device.Top / Scale, Up(Device.Right), Up(Device.Bottom)};
}

template <std::size_t N>
void SetCaptions(TfrmMain& Form, const CaptionEntry (&Captions)[N]) {
    for (const CaptionEntry& E : Captions) (Form.*E.Item).Caption = E.Caption;
}

// Swedish is the language of the layout; English replaces the title and every caption.
void UseEnglishTexts(TfrmMain& Form) {
    Application.SetTitle(u"Tockvane 1.20");
    Form.SetCaption(Application.Title());
    SetCaptions(Form, EnglishCaptions);
}

}  // namespace

TfrmMain::TfrmMain() : TimerMain(*this), ImageMain(*this), PopMain(*this) {
    SetCaption(u"Mirvado 1.20");
    SetClientWidth(248);
    SetClientHeight(248);
    SetColor(clBtnFace);
    SetPopupMenu(&PopMain);

    ImageMain.SetBounds(Margin, Margin, 200, 200);
    ImageMain.PopupMenu = &PopMain;

    SetCaptions(*this, SwedishCaptions);
    PopMainAbout.ShortCut = VK_F1;
    PopMainClose.ShortCut = scCtrl | 'Q';

    TMenuItem& Root = PopMain.Items;
    Root.Add(PopMainSize);
    PopMainSize.Add(PopMainSize200);
    PopMainSize.Add(PopMainSize400);
    Root.Add(PopMainColorScheme);
    for (TMenuItem* Item :
         {&PopMainColorScheme0, &PopMainColorScheme1, &PopMainColorScheme2, &PopMainColorScheme3,
          &PopMainColorScheme4, &PopMainColorScheme5, &PopMainColorScheme6})
        PopMainColorScheme.Add(*Item);
    Root.Add(PopMainTransparency);
    for (TMenuItem* Item : {&PopMainTransparencyNone, &PopMainTransparencyCase1,
                            &PopMainTransparencyCase2, &PopMainTransparencyCase3})
        PopMainTransparency.Add(*Item);
    Root.Add(PopMainBreak1);
    Root.Add(PopMainAlwaysOnTop);
    Root.Add(PopMainLockPosition);
    Root.Add(PopMainBreak2);
    Root.Add(PopMainAbout);
    Root.Add(PopMainBreak3);
    Root.Add(PopMainClose);

    // Events, bound by name as the layout does.
    OnCreate = [this](TObject* S) { FormCreate(S); };
    OnShow = [this](TObject* S) { FormShow(S); };
    OnKeyDown = [this](TObject* S, std::uint16_t& Key, TShiftState Shift) {
        FormKeyDown(S, Key, Shift);
    };
    OnDestroy = [this](TObject* S) { FormDestroy(S); };
    // The picture was left as it was while the window was minimised, and it is drawn for one
    // scale: both are brought up to date at once, also while F12 holds the time.
    OnRestore = [this](TObject*) { DrawNow(); };
    ImageMain.OnScaleChange = [this](TObject*) { DrawNow(); };
    ImageMain.OnDblClick = [this](TObject* S) { ImageMainDblClick(S); };
    ImageMain.OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        ImageMainMouseDown(S, B, Sh, X, Y);
    };
    const auto Bind = [this](TMenuItem& Item, void (TfrmMain::*Handler)(TObject*)) {
        Item.OnClick = [this, Handler](TObject* S) { (this->*Handler)(S); };
    };
    Bind(PopMainSize200, &TfrmMain::PopMainSize200Click);
    Bind(PopMainSize400, &TfrmMain::PopMainSize400Click);
    Bind(PopMainColorScheme0, &TfrmMain::PopMainColorScheme0Click);
    Bind(PopMainColorScheme1, &TfrmMain::PopMainColorScheme1Click);
    Bind(PopMainColorScheme2, &TfrmMain::PopMainColorScheme2Click);
    Bind(PopMainColorScheme3, &TfrmMain::PopMainColorScheme3Click);
    Bind(PopMainColorScheme4, &TfrmMain::PopMainColorScheme4Click);
    Bind(PopMainColorScheme5, &TfrmMain::PopMainColorScheme5Click);
    Bind(PopMainColorScheme6, &TfrmMain::PopMainColorScheme6Click);
    Bind(PopMainTransparencyNone, &TfrmMain::PopMainTransparencyNoneClick);
    Bind(PopMainTransparencyCase1, &TfrmMain::PopMainTransparencyCase1Click);
    Bind(PopMainTransparencyCase2, &TfrmMain::PopMainTransparencyCase2Click);
    Bind(PopMainTransparencyCase3, &TfrmMain::PopMainTransparencyCase3Click);
    Bind(PopMainAlwaysOnTop, &TfrmMain::PopMainAlwaysOnTopClick);
    Bind(PopMainLockPosition, &TfrmMain::PopMainLockPositionClick);
    Bind(PopMainAbout, &TfrmMain::PopMainAboutClick);
    Bind(PopMainClose, &TfrmMain::PopMainCloseClick);
    // Binding the tick starts the timer, before OnCreate runs.
    TimerMain.SetOnTimer([this](TObject* S) { TimerMainTimer(S); });
}

// ---- start-up and the clock ----

void TfrmMain::FormCreate(TObject*) {
    if (!IsSwedish()) UseEnglishTexts(*this);
    SetClockSize(IniReadInt(u"Main", u"Size", 200), false);
    SetColorScheme(IniReadInt(u"Main", u"ColorScheme", 0), false);
    SetTransparency(IniReadInt(u"Main", u"Transparency", 0), false);
    SetAlwaysOnTop(IniReadBool(u"Main", u"AlwaysOnTop", false), false);
    SetLockMode(IniReadBool(u"Main", u"LockMode", false), false);
    ClockTime = LocalNow();
    AimTimerAtNextSecond();
    DrawNow();
}

void TfrmMain::DrawNow() {
    // Nothing of a minimised window is seen: the tick has read the time, and the picture catches
    // up in one step when the window is shown again (OnRestore).
    if (Minimized()) {
        PumpMessages();
        return;
    }
    // At the screen's own resolution: on a scaled screen (two device pixels to a logical one)
    // the picture has that many more pixels and fills the same image. Widened: an edited
    // settings file may hold any size.
    const int Scale = ImageMain.ScaleFactor();
    const std::int64_t Scaled = std::int64_t{ImageMain.Width()} * Scale;
    const int PictureSize = static_cast<int>(std::clamp<std::int64_t>(
        Scaled, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // DrawClock's picture, but only the parts that differ from the last one are drawn again and
    // repainted (a new size or an empty picture repaints the whole image by itself).
    const std::vector<TClockRect>& Changed = Painter_.Paint(ImageMain.PictureBitmap(), PictureSize,
                                                            true, ClockTime, Color(), ClockColors);
    for (const TClockRect& R : Changed) ImageMain.InvalidateArea(LogicalArea(R, Scale));
    PumpMessages();
}

// A fixed interval would land each tick at whatever moment of the second the clock happened to
// start, and drift from there; so each interval is chosen afresh from the time just read, before
// drawing, so that the drawing's own time does not push the next tick later. A late tick is not
// made up: the next one is simply aimed again.
void TfrmMain::AimTimerAtNextSecond() { TimerMain.SetInterval(NextTickInterval(ClockTime)); }

void TfrmMain::TimerMainTimer(TObject*) {
    ClockTime = LocalNow();
    AimTimerAtNextSecond();
    DrawNow();
}

void TfrmMain::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    if (Key != VK_F12) return;
    if (TimerMain.Enabled()) {
        TimerMain.SetEnabled(false);
        ClockTime = SafeEncodeDateTime(2012, 1, 1, 10, 10, 20, 0);
    } else {
        TimerMain.SetEnabled(true);
        ClockTime = LocalNow();
        AimTimerAtNextSecond();
    }
    DrawNow();
}

// ---- view options ----

void TfrmMain::SetClockSize(int Value, bool Redraw) {
    ImageMain.SetWidth(Value);
    ImageMain.SetHeight(Value);
    PopMainSize200.Checked = Value == 200;
    PopMainSize400.Checked = Value == 400;
    IniWriteInt(u"Main", u"Size", Value);
    // Widened and held to int's range: an edited file may hold any integer, and the sum must not
    // wrap around (2147483647 would otherwise give a negative, that is a 1 x 1, client area).
    const int Client = static_cast<int>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(Value) + 2 * Margin,
                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    SetClientWidth(Client);
    SetClientHeight(Client);
    if (Redraw) DrawNow();
}

void TfrmMain::SetColorScheme(int Index, bool Redraw) {
    if (Index >= 0 && Index <= 6) SetColor(SchemeColors[Index]);
    TMenuItem* const Items[7] = {&PopMainColorScheme0, &PopMainColorScheme1, &PopMainColorScheme2,
                                 &PopMainColorScheme3, &PopMainColorScheme4, &PopMainColorScheme5,
                                 &PopMainColorScheme6};
    for (int I = 0; I < 7; ++I) Items[I]->Checked = I == Index;
    IniWriteInt(u"Main", u"ColorScheme", Index);
    if (Redraw) DrawNow();
}

void TfrmMain::SetTransparency(int Mode, bool Redraw) {
    if (Mode == 0) {
        SetAlphaBlend(false);
        SetAlphaBlendValue(255);
    } else if (Mode >= 1 && Mode <= 3) {
        SetAlphaBlend(true);
        SetAlphaBlendValue(AlphaValues[Mode - 1]);
    }
    PopMainTransparencyNone.Checked = Mode == 0;
    PopMainTransparencyCase1.Checked = Mode == 1;
    PopMainTransparencyCase2.Checked = Mode == 2;
    PopMainTransparencyCase3.Checked = Mode == 3;
    IniWriteInt(u"Main", u"Transparency", Mode);
    if (Redraw) DrawNow();
}

void TfrmMain::SetAlwaysOnTop(bool Value, bool Redraw) {
    SetFormStyle(Value ? fsStayOnTop : fsNormal);
    PopMainAlwaysOnTop.Checked = Value;
    IniWriteBool(u"Main", u"AlwaysOnTop", Value);
    if (Redraw) DrawNow();
}

void TfrmMain::SetLockMode(bool Value, bool Redraw) {
    LockMode = Value;
    IniWriteBool(u"Main", u"LockMode", Value);
    PopMainLockPosition.Checked = Value;
    if (Redraw) DrawNow();
}

// ---- menu ----

void TfrmMain::PopMainSize200Click(TObject*) { SetClockSize(200, true); }
void TfrmMain::PopMainSize400Click(TObject*) { SetClockSize(400, true); }
void TfrmMain::PopMainColorScheme0Click(TObject*) { SetColorScheme(0, true); }
void TfrmMain::PopMainColorScheme1Click(TObject*) { SetColorScheme(1, true); }
void TfrmMain::PopMainColorScheme2Click(TObject*) { SetColorScheme(2, true); }
void TfrmMain::PopMainColorScheme3Click(TObject*) { SetColorScheme(3, true); }
void TfrmMain::PopMainColorScheme4Click(TObject*) { SetColorScheme(4, true); }
void TfrmMain::PopMainColorScheme5Click(TObject*) { SetColorScheme(5, true); }
void TfrmMain::PopMainColorScheme6Click(TObject*) { SetColorScheme(6, true); }
void TfrmMain::PopMainTransparencyNoneClick(TObject*) { SetTransparency(0, true); }
void TfrmMain::PopMainTransparencyCase1Click(TObject*) { SetTransparency(1, true); }
void TfrmMain::PopMainTransparencyCase2Click(TObject*) { SetTransparency(2, true); }
void TfrmMain::PopMainTransparencyCase3Click(TObject*) { SetTransparency(3, true); }

// The state is read from where it takes effect, not from the check mark.
void TfrmMain::PopMainAlwaysOnTopClick(TObject*) {
    SetAlwaysOnTop(NotBool(FormStyle() == fsStayOnTop), true);
}
void TfrmMain::PopMainLockPositionClick(TObject*) { SetLockMode(NotBool(LockMode), true); }

void TfrmMain::PopMainAboutClick(TObject*) {
    // The language is asked afresh for each text: it follows the locale in force now.
    const UnicodeString Caption =
        IfThenStr(IsSwedish(), u"Om", u"About") + u" " + Application.Title();
    const UnicodeString Text = IfThenStr(IsSwedish(), u"Skapat av ", u"Created by ") + Credit;
    ShowInfo(Handle(), Text, Caption);
}

void TfrmMain::PopMainCloseClick(TObject*) { Close(); }

// ---- placement and dragging ----

void TfrmMain::FormShow(TObject*) {
    // Each axis falls back to its centred value by itself.
    const int CenteredLeft = CenteredOffset(Screen.WorkAreaRect().Width(), Width());
    int NewLeft = IniReadInt(u"Main", u"X", CenteredLeft);
    const int CenteredTop = CenteredOffset(Screen.WorkAreaRect().Height(), Height());
    int NewTop = IniReadInt(u"Main", u"Y", CenteredTop);
    // Where no monitor would show any of the title bar (a monitor has gone), the window would come
    // up unseen, and with the lock on nothing could bring it back: centred, as if nothing were
    // stored. A position that shows some of it is kept exactly.
    const int TitleHeight = Height() - ClientHeight() - (Width() - ClientWidth()) / 2;
    if (!TitleBarOnScreen(NewLeft, NewTop, Width(), TitleHeight, Screen.MonitorWorkAreas())) {
        NewLeft = CenteredLeft;
        NewTop = CenteredTop;
    }
    SetLeft(NewLeft);
    SetTop(NewTop);
}

void TfrmMain::FormDestroy(TObject*) {
    IniWriteInt(u"Main", u"X", Left());
    IniWriteInt(u"Main", u"Y", Top());
}

void TfrmMain::ImageMainDblClick(TObject*) {
    if (LockMode) return;
    CenterForm(*this);
}

void TfrmMain::ImageMainMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button != mbLeft || LockMode) return;
    // The image holds the capture since the press; the system's move loop needs it free.
    Platform::ReleaseCapture();
    Perform(WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}
