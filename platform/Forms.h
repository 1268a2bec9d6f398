// The window, its picture control and timer, the application object and the screen.
// Declarations are portable; each platform (win32, gtk, headless) defines the members.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Menus.h"
#include "platform/Types.h"

enum TFormStyle { fsNormal, fsStayOnTop };

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class TImage;
class TTimer;

// A fixed-size window with a caption bar, the system menu and close and minimise boxes, no
// maximise box (BorderStyle single). Its client area is painted in Color; the picture control
// is painted on it. Left/Top/Width/Height are the outer frame's.
class TForm : public TObject {
public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    UnicodeString Caption() const;
    void SetCaption(const UnicodeString& Value);

    int ClientWidth() const;
    void SetClientWidth(int Value);  // keeps Left and Top
    int ClientHeight() const;
    void SetClientHeight(int Value);

    int Left() const;  // the normal (restored) placement while minimised
    void SetLeft(int Value);
    int Top() const;
    void SetTop(int Value);
    int Width() const;
    int Height() const;

    TColor Color() const;  // may be a system colour reference (clBtnFace as laid out)
    void SetColor(TColor Value);

    // Constant window opacity AlphaBlendValue/255 while AlphaBlend is on. Setting a value it
    // already has does nothing.
    bool AlphaBlend() const;
    void SetAlphaBlend(bool Value);
    std::uint8_t AlphaBlendValue() const;
    void SetAlphaBlendValue(std::uint8_t Value);

    // In or out of the topmost band, without re-creating the window.
    TFormStyle FormStyle() const;
    void SetFormStyle(TFormStyle Value);

    TPopupMenu* PopupMenu() const { return PopupMenu_; }
    void SetPopupMenu(TPopupMenu* Menu) { PopupMenu_ = Menu; }

    WindowHandle Handle();  // creates the native window if it does not exist yet
    bool Visible() const;
    // Platform: the window is minimised (iconified) now, so nothing of its client area is seen.
    bool Minimized() const;

    // Runs OnShow, then makes the window visible (OnShow places it first).
    void Show();
    void Hide();
    // Closes like the close box: the application ends when the main form closes.
    void Close();
    // Sends a message straight to the window's own handling. The program uses
    // WM_SYSCOMMAND with SC_MOVE | HTCAPTION: the system's move of the window with the mouse,
    // as a drag of the caption bar, returning when the left button is released.
    void Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;
    TKeyEvent OnKeyDown;
    // The minimised window is being shown again (it is painted as soon as this returns).
    TNotifyEvent OnRestore;

    // Called by TApplication: runs OnCreate once the form's constructor (its layout) is done.
    void AfterConstruction();
    // Called by TApplication at shutdown, before the form is deleted: hides the window, runs
    // OnDestroy. Only the first call does anything.
    void BeforeDestruction();

    // The picture controls on the form, in the order they were made: the last lies on top.
    const std::vector<TImage*>& Images() const { return Images_; }

    struct Impl;
    Impl& Native() { return *Impl_; }
    const Impl& Native() const { return *Impl_; }

private:
    friend class TImage;
    // Platform: makes the window show the state just changed (the state itself is kept here).
    void CaptionChanged();
    void ColorChanged();
    void AlphaChanged();
    void FormStyleChanged();
    void ClientSizeChanged();

    std::unique_ptr<Impl> Impl_;
    TPopupMenu* PopupMenu_ = nullptr;
    bool DestructionBegun_ = false;
    std::vector<TImage*> Images_;
    UnicodeString Caption_;
    int ClientWidth_ = 0;  // as asked for; the window may not have it yet
    int ClientHeight_ = 0;
    TColor Color_ = clBtnFace;
    bool AlphaBlend_ = false;
    std::uint8_t AlphaBlendValue_ = 255;
    TFormStyle FormStyle_ = fsNormal;
};

namespace Platform {
// Releases the mouse capture held for a control after a button went down on it. (In a namespace
// of its own: the Win32 API has a function of the same name.)
void ReleaseCapture();
}  // namespace Platform

// A windowless picture on the form, painted unscaled (in device pixels, ScaleFactor() of them to a
// logical pixel) from its top-left corner and clipped to its size. Only this area reacts to
// double-clicks and presses (OnDblClick, OnMouseDown).
class TImage : public TObject {
public:
    // Placed on Parent, above the controls made before it.
    explicit TImage(TForm& Parent);
    ~TImage() override;
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    int Left() const { return Left_; }
    int Top() const { return Top_; }
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetWidth(int Value) { SetBounds(Left_, Top_, Value, Height_); }
    void SetHeight(int Value) { SetBounds(Left_, Top_, Width_, Value); }

    bool HasPictureBitmap() const { return Picture_ != nullptr; }
    // The picture's bitmap, made (empty) first if there is none. Changing it repaints the image.
    TBitmap& PictureBitmap();

    TPopupMenu* PopupMenu = nullptr;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    // ScaleFactor() has changed (e.g. the window went to a screen of another scale); the picture
    // is shown as it is until it is replaced.
    TNotifyEvent OnScaleChange;

    TForm& Parent() const { return Parent_; }
    // Platform: repaints the image's area of the form.
    void Invalidate();
    // Platform: device pixels per logical pixel where the image is shown (1 on Windows; on
    // Linux the window's scale factor, e.g. 2 under GDK_SCALE=2). A picture of ScaleFactor()
    // times the image's size fills it at the screen's own resolution.
    int ScaleFactor() const;
    // Platform: repaints the part Area (in the image's own logical coordinates: on a scaled screen
    // the picture pixels from ScaleFactor() times its edges) of a picture whose pixels were
    // written in place, through its rows.
    void InvalidateArea(const TRect& Area);

private:
    TForm& Parent_;
    int Left_ = 0, Top_ = 0, Width_ = 105, Height_ = 105;
    std::unique_ptr<TBitmap> Picture_;
};

// A window-message timer: OnTimer runs from the message loop every Interval ms while Enabled.
// The system timer runs while Enabled, Interval > 0 and OnTimer is bound; enabling it, binding
// the handler or setting the interval (to any value, the same one too) starts it afresh from zero.
class TTimer : public TObject {
public:
    explicit TTimer(TForm& Owner);
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const { return Enabled_; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return Interval_; }
    void SetInterval(unsigned Value);
    void SetOnTimer(TNotifyEvent Handler);
    // Enabled, with an interval and a handler: only such a timer has a system timer running.
    bool Ticking() const { return Enabled_ && Interval_ != 0 && static_cast<bool>(OnTimer_); }
    // Called by the platform when the interval has passed.
    void Fire();

    struct Impl;

private:
    void Update();  // platform: (re)starts or stops the system timer
    TForm& Owner_;
    bool Enabled_ = true;
    unsigned Interval_ = 1000;
    TNotifyEvent OnTimer_;
    std::unique_ptr<Impl> Impl_;
};

class TApplication {
public:
    void Initialize();
    // The main window owns the taskbar button (WS_EX_APPWINDOW); the hidden application window
    // gets none.
    bool MainFormOnTaskBar = false;

    UnicodeString Title() const { return Title_; }
    void SetTitle(const UnicodeString& Value);

    // Creates a form owned by the application, storing it in Ref before its construction begins,
    // then runs its OnCreate. The first form created becomes the main form.
    template <class T>
    void CreateForm(T*& Ref) {
        void* Memory = ::operator new(sizeof(T));
        Ref = static_cast<T*>(Memory);
        T* Form;
        try {
            Form = new (Memory) T();
        } catch (...) {
            Ref = nullptr;
            ::operator delete(Memory);
            throw;
        }
        try {
            Adopt(std::unique_ptr<TForm>(Form));
        } catch (...) {
            Ref = nullptr;  // Adopt has freed it
            throw;
        }
    }

    TForm* MainForm() const { return MainForm_; }
    // Shows the main form and processes messages until Terminate; then destroys the forms
    // (BeforeDestruction, then delete).
    void Run();
    // Dispatches every message waiting in the queue; returns when none is left.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return Terminated_; }

    // The default error box for an error that escaped an event handler; the program carries on.
    void ShowException(const std::exception& E);
    // Runs an event handler, showing any escaping error with ShowException. An error box keeps
    // the timers running in its modal loop: while the box for an error from one place that runs
    // handlers is open, further errors from that place are not shown, so a handler that fails on
    // every tick shows one box at a time, not a new one each second.
    template <class F>
    void Guard(F&& Handler) {
        try {
            Handler();
        } catch (const std::exception& E) {
            ShowExceptionOnce(&GuardSite<std::decay_t<F>>, E);
        }
    }

    // Ends the program the normal way (WM_ENDSESSION, SIGTERM, logout): the forms are destroyed
    // as at the end of Run.
    void DestroyForms();
    // The session ends (WM_ENDSESSION) while handlers may still run further up the stack (a
    // draw's message pump, the About box, the menu): every form is hidden and its OnDestroy runs
    // now, so the position is stored before the process may be ended, and the message loop is
    // told to end. The forms themselves are freed once the loops have returned, at the end of Run.
    void EndSession();

private:
    // One address for each place that runs handlers (each handler's closure type).
    template <class F>
    static inline const char GuardSite = 0;
    void ShowExceptionOnce(const void* Site, const std::exception& E);
    // Adds the form and runs its OnCreate; when its window cannot be made, frees it again.
    void Adopt(std::unique_ptr<TForm> Form);
    std::vector<const void*> OpenErrorSites_;
    UnicodeString Title_;
    TForm* MainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> Forms_;
    bool Terminated_ = false;
};

extern TApplication Application;

class TScreen {
public:
    // The work area of the primary monitor, read afresh at each call.
    TRect WorkAreaRect() const;
    // The work areas of every monitor, read afresh at each call (the primary one's when the
    // system names none).
    std::vector<TRect> MonitorWorkAreas() const;
    int PixelsPerInch() const { return ScreenPixelsPerInch(); }
};

extern TScreen Screen;
