// The one way this layer reaches the Win32 API: <windows.h> set up once, UTF-16 text handed to
// the W functions, and an owner for each kind of handle, so none is released by hand.
//
// Include it after the layer's own headers: windows.h defines macros (WM_SYSCOMMAND, VK_F12,
// TextOut...) that would otherwise rewrite their declarations.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/Types.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is handed to the W functions as is");

// The program's UTF-16 text as the W functions take it.
inline const wchar_t* Wide(const UnicodeString& Text) {
    return reinterpret_cast<const wchar_t*>(Text.c_str());
}

namespace Win32 {

struct WindowDeleter {
    void operator()(HWND Wnd) const noexcept { DestroyWindow(Wnd); }
};
struct MenuDeleter {
    void operator()(HMENU Menu) const noexcept { DestroyMenu(Menu); }
};
struct GdiObjectDeleter {
    void operator()(HGDIOBJ Object) const noexcept { DeleteObject(Object); }
};

using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
using MenuPtr = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;
// A pen, brush, font or bitmap made by this program.
template <class Object>
using GdiPtr = std::unique_ptr<std::remove_pointer_t<Object>, GdiObjectDeleter>;

// A window's device context for as long as the guard lives (GetDC, ReleaseDC).
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND Wnd) : Wnd_(Wnd), Dc_(GetDC(Wnd)) {}
    ~ScopedGetDC() {
        if (Dc_) ReleaseDC(Wnd_, Dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    HDC Get() const { return Dc_; }

private:
    HWND Wnd_;
    HDC Dc_;
};

// The painting of one WM_PAINT (BeginPaint, EndPaint).
class ScopedPaint {
public:
    explicit ScopedPaint(HWND Wnd) : Wnd_(Wnd) { Dc_ = BeginPaint(Wnd_, &Paint_); }
    ~ScopedPaint() { EndPaint(Wnd_, &Paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    HDC Dc() const { return Dc_; }
    const RECT& Area() const { return Paint_.rcPaint; }  // what needs painting

private:
    HWND Wnd_;
    HDC Dc_;
    PAINTSTRUCT Paint_{};
};

}  // namespace Win32
