// The one way this layer reaches the Win32 API: <windows.h> set up once, UTF-16 text handed to
// the W functions, and an owner for each kind of handle, so none is released by hand.
//
// Include it after the layer's own headers: windows.h defines macros (WM_SYSCOMMAND, VK_F12,
// TextOut...) that would otherwise rewrite their declarations.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/Types.h"

class TBitmap;

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "UTF-16 text is handed to the W functions as is");

// The program's UTF-16 text as the W functions take it.
inline const wchar_t* Wide(const UnicodeString& Text) {
    return reinterpret_cast<const wchar_t*>(Text.c_str());
}

namespace Win32 {

// The header of a 24-bit picture whose rows run top-down, as TBitmap's ScanLine gives them.
inline BITMAPINFO TopDown24BitInfo(int Width, int Height) {
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;  // negative: row 0 is the first in memory
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 24;
    Info.bmiHeader.biCompression = BI_RGB;
    return Info;
}

// The same with four bytes a pixel (blue, green, red, unused), as the clock's scratch bitmap is
// drawn in.
inline BITMAPINFO TopDown32BitInfo(int Width, int Height) {
    BITMAPINFO Info = TopDown24BitInfo(Width, Height);
    Info.bmiHeader.biBitCount = 32;
    return Info;
}

// The header that hands GDI Height rows of Picture (a bitmap with pixels) as ScanLine gives them,
// in the picture's own memory, 4-byte aligned: its width is that of the memory's rows, which a
// picture made smaller in place keeps. Defined by the drawing layer (DrawingGdi.cpp).
BITMAPINFO PictureRowsInfo(const TBitmap& Picture, int Height);

struct WindowDeleter {
    void operator()(HWND Wnd) const noexcept { DestroyWindow(Wnd); }
};
struct MenuDeleter {
    void operator()(HMENU Menu) const noexcept { DestroyMenu(Menu); }
};

using WindowPtr = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
using MenuPtr = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// The GDI objects and memory DCs the program holds right now, counted by their owners below: the
// leak tests read it where the system keeps no count (Wine).
inline int LiveGdiObjects = 0;
// How many of them were ever made: the tests see that an ordinary tick makes none afresh.
inline int GdiObjectsMade = 0;

// Owns a pen, brush, font or bitmap made by this program and deletes it.
template <class Handle>
class GdiObject {
public:
    explicit GdiObject(Handle H = nullptr) noexcept : H_(H) {
        LiveGdiObjects += H_ != nullptr;
        GdiObjectsMade += H_ != nullptr;
    }
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& Other) noexcept : H_(std::exchange(Other.H_, nullptr)) {}
    GdiObject& operator=(GdiObject&& Other) noexcept {
        if (this != &Other) {
            Reset();
            H_ = std::exchange(Other.H_, nullptr);
        }
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Handle Get() const noexcept { return H_; }
    explicit operator bool() const noexcept { return H_ != nullptr; }
    void Reset() noexcept {
        if (H_) DeleteObject(H_), --LiveGdiObjects;
        H_ = nullptr;
    }

private:
    Handle H_;
};

// Owns a memory DC compatible with the screen; Get() is null when none could be made.
class MemoryDc {
public:
    MemoryDc() noexcept : Dc_(CreateCompatibleDC(nullptr)) {
        LiveGdiObjects += Dc_ != nullptr;
        GdiObjectsMade += Dc_ != nullptr;
    }
    ~MemoryDc() {
        if (Dc_) DeleteDC(Dc_), --LiveGdiObjects;
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const noexcept { return Dc_; }

private:
    HDC Dc_;
};

// Selects an object into a DC for one scope and puts the previous one back, so that the object
// can be deleted afterwards (GDI does not delete an object that is still selected). Succeeded()
// is false when the selection failed; nothing is put back then.
class ScopedSelect {
public:
    ScopedSelect(HDC Dc, HGDIOBJ Object) noexcept : Dc_(Dc), Old_(SelectObject(Dc, Object)) {}
    ~ScopedSelect() {
        if (Succeeded()) SelectObject(Dc_, Old_);
    }
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;
    bool Succeeded() const noexcept { return Old_ && Old_ != HGDI_ERROR; }

private:
    HDC Dc_;
    HGDIOBJ Old_;
};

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
