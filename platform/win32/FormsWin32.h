// Private to the Win32 forms: the system's ReleaseCapture, reached from a source that does not
// declare the program's function of the same name.
#pragma once

namespace Win32Forms {

// Gives up the mouse capture this thread holds, if any.
void ReleaseMouseCapture();

}  // namespace Win32Forms
