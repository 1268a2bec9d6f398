// The Win32 ReleaseCapture, kept apart from the window code: the program's own ReleaseCapture has
// the same name and parameters, so the two cannot be declared in one translation unit.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace Win32Forms {
void ReleaseMouseCapture();
}

void Win32Forms::ReleaseMouseCapture() { ::ReleaseCapture(); }
