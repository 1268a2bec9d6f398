// Private to the Win32 forms: the native state of a form and what the form, input, menu and
// application sources share.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Forms.h"
#include "platform/win32/Win32.h"

namespace Win32Forms {

constexpr wchar_t FormClassName[] = L"MirvadoForm";
constexpr wchar_t TimerClassName[] = L"MirvadoTimer";

constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr UINT_PTR TimerId = 1;

// Registers the form's and the timers' window classes, once.
void RegisterWindowClasses();
// The window procedures of the two classes.
LRESULT CALLBACK FormWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK TimerWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);

}  // namespace Win32Forms

struct TForm::Impl {
    explicit Impl(TForm& Owner) : Owner(Owner) {}

    TForm& Owner;
    Win32::WindowPtr Window;
    // Rows handed to GDI, kept between paints so the memory stays warm.
    std::vector<std::uint8_t> PaintRows;

    HWND Wnd() const { return Window.get(); }
    DWORD ExStyle() const { return WS_EX_APPWINDOW | (Owner.AlphaBlend() ? WS_EX_LAYERED : 0); }

    void Create();
    RECT OuterRect() const;
    void SetOuterRect(const RECT& R);
    void ApplyClientSize(int Width, int Height);
    void ApplyAlpha();
    void ApplyStyle();
    void Paint();
    LRESULT HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam);
};
