#include "toolbox/FormToolz.h"

#include <cstdint>

int CenteredOffset(int WorkExtent, int WindowExtent) {
    // Widened so that extreme extents cannot overflow; the result always fits again.
    return static_cast<int>((std::int64_t(WorkExtent) - WindowExtent) / 2);
}

void CenterForm(TForm& Form) {
    Form.SetLeft(CenteredOffset(Screen.WorkAreaRect().Width(), Form.Width()));
    Form.SetTop(CenteredOffset(Screen.WorkAreaRect().Height(), Form.Height()));
}

void PumpMessages() { Application.ProcessMessages(); }
