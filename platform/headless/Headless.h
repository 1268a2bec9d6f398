// The headless platform: the system, the settings store and the window classes in memory, for
// testing the program's behaviour without a display. Everything the program asks of the platform
// is recorded here, and the tests drive input (keys, mouse, timer ticks, menu choices) through
// the functions below.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/Types.h"

// The window's state as the platform holds it, beyond what TForm keeps. Left/Top are the outer
// frame's corner.
struct TForm::Impl {
    int Left = 0;
    int Top = 0;
    bool HandleCreated = false;
    bool Visible = false;
    int ShowCount = 0;              // times Show made the window visible
    int AlphaChanges = 0;           // effective changes of AlphaBlend or AlphaBlendValue
    int FormStyleChanges = 0;       // moves into or out of the topmost band
    bool VisibleWhenShown = false;  // Visible as seen by OnShow (it must still be false)
    bool Minimized = false;
};

namespace Headless {

// The settings file of the default module path below ("C:\Mirvado\Mirvado.exe").
inline constexpr char16_t DefaultModuleFileName[] = u"C:\\Mirvado\\Mirvado.exe";
inline constexpr char16_t SettingsFile[] = u"C:\\Mirvado\\Mirvado.INI";

// Everything back to its defaults: forms destroyed (their OnDestroy runs first), queue emptied,
// records cleared, clock, locale, arguments, work area, frame and settings store reset.
void Reset();

// ---- system ----
void SetNow(TDateTime Now);                               // what LocalNow returns
void SetLocaleId(std::uint32_t Id);                       // default 1053
void SetArguments(std::vector<UnicodeString> Arguments);  // default none
void SetModuleFileName(const UnicodeString& Path);

// ---- screen and window frame ----
void SetWorkArea(TRect Area);  // default 0, 0, 1920, 1040
// The work areas of all monitors (MonitorWorkAreas); default just the one above.
void SetMonitorWorkAreas(std::vector<TRect> Areas);
// The following queries answer these areas in turn, then the SetWorkArea one again.
void QueueWorkAreas(std::vector<TRect> Areas);
int WorkAreaQueries();
// Outer size = client size + frame (default 16 wide, 39 high).
void SetFrame(int ExtraWidth, int ExtraHeight);
// Where the system places a window when its handle is made (default 26, 26).
void SetDefaultPosition(int Left, int Top);
// Moves the window by this much on each system move (WM_SYSCOMMAND SC_MOVE); default none.
void SetDragOffset(int DX, int DY);
// Device pixels per logical pixel of the screen (TImage::ScaleFactor); default 1. A change while
// the main form exists reaches its images' OnScaleChange, as a move to a screen of another scale.
void SetScaleFactor(int Factor);
// The user minimises the form or shows it again; showing a minimised form runs its OnRestore.
void SetMinimized(TForm& Form, bool Minimized);

// ---- settings store ----
struct ProfileAccess {
    enum Kind { Read, Write, Flush, MakeFolder };
    Kind What;
    UnicodeString File, Section, Key, Value;  // Read: the value found (empty if none)
    bool Succeeded = true;                    // Write: false when refused
};
void StoreSetting(const UnicodeString& Key, const UnicodeString& Value,
                  const UnicodeString& Section = u"Main", const UnicodeString& File = SettingsFile);
std::optional<UnicodeString> StoredSetting(const UnicodeString& Key,
                                           const UnicodeString& Section = u"Main",
                                           const UnicodeString& File = SettingsFile);
void SetProfileWritesFail(bool Fail);
// Every read fails as one of a file that cannot be opened does (the profile then reads it empty).
void SetProfileReadsFail(bool Fail);
// The per-user settings file (ProfileUserFile); default none, as on Windows.
void SetUserSettingsFile(const UnicodeString& File);
const std::vector<ProfileAccess>& ProfileLog();
void ClearProfileLog();
// The reads and writes of the log as "R Key" / "W Key=Value", in order (flushes left out).
std::vector<std::string> ProfileTrail();

// ---- what the program showed or asked for ----
struct InfoBox {
    WindowHandle Owner;
    UnicodeString Text, Caption;
};
const std::vector<InfoBox>& InfoBoxes();
struct PerformCall {
    TForm* Form;
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
};
const std::vector<PerformCall>& PerformCalls();
int ReleaseCaptureCount();
const std::vector<std::string>& ShownErrors();  // messages of ShowException, in order
// Runs Loop inside every error box, as the box's modal loop lets messages (ticks) through.
void WhileErrorBoxOpen(std::function<void()> Loop);
int ImageInvalidations();
// The parts of pictures repainted after their pixels were written in place, in order.
const std::vector<TRect>& InvalidatedAreas();
// Makes the next repaint of a picture control fail with EOutOfResources(Message).
void FailNextInvalidate(const std::string& Message);

// ---- timers ----
// From now on, starting a system timer fails with "Not enough timers available".
void FailTimerStarts(bool Fail);
bool TimerRunning(const TTimer& Timer);  // the system timer counts
int TimerStarts(const TTimer& Timer);    // times the system timer was started from zero
void FireTimers();                       // every running timer's interval passes once
void PostTimerTick();                    // the same, queued as a message

// ---- the message queue and the user's script ----
// A message waits until a message loop or ProcessMessages (e.g. inside DrawNow) dispatches it.
void Post(std::function<void()> Message);
// What the user does once the program runs: TApplication::Run takes these one at a time, after
// dispatching the waiting messages, and returns when Terminate was called or none is left.
void Script(std::function<void()> Action);
std::size_t PendingMessages();
int DispatchedMessages();

// ---- input, delivered as the platform delivers it (errors go to ShowException) ----
// A key press to the form: a shortcut of its popup menu first, else OnKeyDown.
void KeyDown(TForm& Form, std::uint16_t Key, TShiftState Shift = 0);
void MouseDown(TImage& Image, TMouseButton Button, TShiftState Shift = 0, int X = 10, int Y = 10);
// The second press of a double-click, as Windows reports it, at (10, 10) of the control: for the
// left button OnDblClick first, then OnMouseDown with ssDouble.
void DoubleClick(TImage& Image, TMouseButton Button = mbLeft);
// A right click: the control's popup menu, else the form's, opens at the point.
void RightClick(TForm& Form, TImage* Image = nullptr, int X = 10, int Y = 10);

// ---- popup menus ----
void ChooseOnNextPopup(TMenuItem& Item);  // the next Popup runs this item's click
struct PopupRecord {
    int X, Y;
    std::vector<UnicodeString> TopLevelCaptions;  // as shown, with automatic accelerators
};
const std::vector<PopupRecord>& Popups();

}  // namespace Headless
