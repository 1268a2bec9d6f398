// Private to the Win32 forms: the native state of a form and what the form, input, menu and
// application sources share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/win32/Win32.h"

namespace Win32Forms {

constexpr wchar_t FormClassName[] = L"MirvadoForm";
constexpr wchar_t TimerClassName[] = L"MirvadoTimer";

constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT_PTR TimerId = 1;

// Hands every form's waiting repaints (TImage::InvalidateArea) to the system: the message loops
// call it before they look for messages.
void FlushRepaints();

// Registers the form's and the timers' window classes, once.
void RegisterWindowClasses();
// The window procedures of the two classes.
LRESULT CALLBACK FormWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK TimerWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

// Test seam of the error box. While one exists, TApplication::ShowException records the box's
// text and runs WhileOpen in place of the modal MessageBoxW: a test sees every box without one
// blocking it, and WhileOpen can dispatch messages as the box's own modal loop does (timers keep
// firing there). Nothing changes unless a test holds one; one at a time.
class ErrorBoxStandIn {
public:
    explicit ErrorBoxStandIn(std::function<void()> WhileOpen = {});
    ~ErrorBoxStandIn();
    ErrorBoxStandIn(const ErrorBoxStandIn&) = delete;
    ErrorBoxStandIn& operator=(const ErrorBoxStandIn&) = delete;

    // The texts of the boxes shown so far, in order.
    const std::vector<std::string>& Shown() const { return Shown_; }
    // The most boxes that were open at the same time (nested in each other's modal loops).
    int MostOpenAtOnce() const { return MostOpen_; }

    // Called by ShowException: the stand-in in force, or null.
    static ErrorBoxStandIn* Current();
    void Show(const std::string& Text);

private:
    std::function<void()> WhileOpen_;
    std::vector<std::string> Shown_;
    int Open_ = 0;
    int MostOpen_ = 0;
};

}  // namespace Win32Forms

struct TForm::Impl {
    explicit Impl(TForm& Owner) : Owner(Owner) {}

    TForm& Owner;
    Win32::WindowPtr Window;
    // What a paint reads its rectangles into, kept between paints.
    std::vector<std::uint8_t> RegionBytes;
    std::vector<RECT> Rects;
    // Areas to repaint, handed to the system together at the next look for messages.
    std::vector<RECT> Waiting;
    std::vector<std::uint8_t> WaitingBytes;  // their region's data, kept between ticks
    // Minimised since the last WM_SIZE that said otherwise: the next one is a restore.
    bool WasMinimized = false;

    HWND Wnd() const { return Window.get(); }
    DWORD ExStyle() const { return WS_EX_APPWINDOW | (Owner.AlphaBlend() ? WS_EX_LAYERED : 0); }

    void Create();
    RECT OuterRect() const;
    void SetOuterRect(const RECT& R);
    void ApplyClientSize(int Width, int Height);
    void ApplyAlpha();
    void ApplyStyle();
    void Paint();
    void QueueRepaint(const RECT& Area);
    void FlushRepaints();
    void ForgetRepaints();
    const std::vector<RECT>& PaintRects(HDC Dc, const RECT& Bounds);
    LRESULT HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam);
};
