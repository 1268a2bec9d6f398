// Basic types shared by the program and its platform layer.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Program text is UTF-16; lengths count 16-bit code units.
using UnicodeString = std::u16string;

// Days since 30 December 1899 in the integer part, time of day as the fraction.
using TDateTime = double;

// A native window, as the platform knows it (HWND on Windows, GtkWindow* on Linux).
using WindowHandle = void*;

class TObject {
public:
    virtual ~TObject() = default;
};

// Modifier keys and mouse buttons held during an event.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
constexpr TShiftState ssDouble = 1u << 6;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual-key codes the program refers to.
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F12 = 0x7B;

// Window messages the program sends to its own window.
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned HTCAPTION = 2;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t& Key, TShiftState Shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// Failures raised by the platform layer.
class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Memory or graphics resources exhausted, or a size that cannot be allocated.
class EOutOfResources : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};
// A bitmap operation outside what the bitmap holds (e.g. a row index out of range).
class EInvalidGraphicOperation : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};
// Floating-point division by zero, which the clock geometry treats as a failure.
class EZeroDivide : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};
