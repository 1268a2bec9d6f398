// The clock window: its layout, the one-second tick, F12, the five view options, the popup menu
// and the handlers that place and drag it.
#pragma once

#include <cstdint>

#include "clock/ClockPainter.h"
#include "platform/Forms.h"

class TfrmMain : public TForm {
public:
    TfrmMain();

    TTimer TimerMain;
    TImage ImageMain;
    TPopupMenu PopMain;
    TMenuItem PopMainSize;
    TMenuItem PopMainSize200;
    TMenuItem PopMainSize400;
    TMenuItem PopMainColorScheme;
    TMenuItem PopMainColorScheme0;
    TMenuItem PopMainColorScheme1;
    TMenuItem PopMainColorScheme2;
    TMenuItem PopMainColorScheme3;
    TMenuItem PopMainColorScheme4;
    TMenuItem PopMainColorScheme5;
    TMenuItem PopMainColorScheme6;
    TMenuItem PopMainBreak1;
    TMenuItem PopMainTransparency;
    TMenuItem PopMainTransparencyNone;
    TMenuItem PopMainTransparencyCase1;
    TMenuItem PopMainTransparencyCase2;
    TMenuItem PopMainTransparencyCase3;
    TMenuItem PopMainAlwaysOnTop;
    TMenuItem PopMainBreak2;
    TMenuItem PopMainLockPosition;
    TMenuItem PopMainAbout;
    TMenuItem PopMainBreak3;
    TMenuItem PopMainClose;

    // Redraws the clock for ClockTime at ImageMain's width, then lets waiting messages through.
    void DrawNow();

    // Each applies its value, sets the check marks of its menu items, writes its settings key
    // (always the value as passed) and, with Redraw, ends with DrawNow.
    void SetClockSize(int Value, bool Redraw);
    void SetColorScheme(int Index, bool Redraw);
    void SetTransparency(int Mode, bool Redraw);
    void SetAlwaysOnTop(bool Value, bool Redraw);
    void SetLockMode(bool Value, bool Redraw);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void FormDestroy(TObject* Sender);
    void TimerMainTimer(TObject* Sender);
    void ImageMainDblClick(TObject* Sender);
    void ImageMainMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void PopMainSize200Click(TObject* Sender);
    void PopMainSize400Click(TObject* Sender);
    void PopMainColorScheme0Click(TObject* Sender);
    void PopMainColorScheme1Click(TObject* Sender);
    void PopMainColorScheme2Click(TObject* Sender);
    void PopMainColorScheme3Click(TObject* Sender);
    void PopMainColorScheme4Click(TObject* Sender);
    void PopMainColorScheme5Click(TObject* Sender);
    void PopMainColorScheme6Click(TObject* Sender);
    void PopMainTransparencyNoneClick(TObject* Sender);
    void PopMainTransparencyCase1Click(TObject* Sender);
    void PopMainTransparencyCase2Click(TObject* Sender);
    void PopMainTransparencyCase3Click(TObject* Sender);
    void PopMainAlwaysOnTopClick(TObject* Sender);
    void PopMainLockPositionClick(TObject* Sender);
    void PopMainAboutClick(TObject* Sender);
    void PopMainCloseClick(TObject* Sender);

private:
    // Starts TimerMain's count afresh so that its next tick lands just after the turn of the
    // second that follows ClockTime, the time just read.
    void AimTimerAtNextSecond();
    // Keeps ImageMain's picture, so each redraw draws again only what changed.
    TClockPainter Painter_;
};

// The main window; set before its construction begins, owned by the application object.
extern TfrmMain* frmMain;
// The time the clock shows.
extern TDateTime ClockTime;
// While true, dragging and double-click centring by the face are ignored.
extern bool LockMode;
