// The Windows entry point: what the run-time start-up records before the program's main block.
#include "app/Mirvado.h"
#include "platform/Graphics.h"
#include "platform/System.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The language follows the thread locale as it is at start-up.
    RecordThreadLocale();
    // The face's text is sized for the screen's logical resolution.
    if (HDC Screen = GetDC(nullptr)) {
        SetScreenPixelsPerInch(GetDeviceCaps(Screen, LOGPIXELSY));
        ReleaseDC(nullptr, Screen);
    }
    return MirvadoMain();
}
