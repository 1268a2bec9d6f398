/*
 * Places windows with plain integer arithmetic on positions and sizes, and hands message dispatch
 * to Application. CenterForm feeds CenteredOffset once per axis.
 */
#include "toolbox/FormToolz.h"

#include <algorithm>
#include <cstdint>

int CenteredOffset(int WorkExtent, int WindowExtent) {
    // Widened so that extreme extents cannot overflow; the result always fits again.
    return static_cast<int>((std::int64_t(WorkExtent) - WindowExtent) / 2);
}

bool TitleBarOnScreen(int Left, int Top, int Width, int TitleHeight,
                      const std::vector<TRect>& WorkAreas) {
    // A width or title height of zero or less counts as one pixel.
    const std::int64_t L = Left, T = Top, R = L + std::max(Width, 1),
                       B = T + std::max(TitleHeight, 1);
    // Edges are half-open, so a title bar that merely touches a work area, R equal to Area.Left,
    // does not count.
    for (const TRect& Area : WorkAreas)
        if (L < Area.Right && R > Area.Left && T < Area.Bottom && B > Area.Top) return true;
    return false;
}

void CenterForm(TForm& Form) {
    Form.SetLeft(CenteredOffset(Screen.WorkAreaRect().Width(), Form.Width()));
    Form.SetTop(CenteredOffset(Screen.WorkAreaRect().Height(), Form.Height()));
}

void PumpMessages() { Application.ProcessMessages(); }
