// Placing a form on the screen, and letting waiting messages through.
#pragma once

#include <vector>

#include "platform/Forms.h"

// Where a window of WindowExtent starts to sit centred in WorkExtent, measured from the screen's
// origin: the difference halved with truncation toward zero (-187 gives -93).
int CenteredOffset(int WorkExtent, int WindowExtent);

// True when some part of the title bar of a window with its outer frame's corner at Left, Top,
// Width wide and whose title bar (with the frame above it) is TitleHeight high lies on one of the
// work areas. Widened: stored positions may be any integers.
bool TitleBarOnScreen(int Left, int Top, int Width, int TitleHeight,
                      const std::vector<TRect>& WorkAreas);

// Centres Form on the work area of the primary monitor, reading the work area afresh for each
// axis. The work area's own offset is not added.
void CenterForm(TForm& Form);

// Dispatches every message waiting in the queue; returns when none is left.
void PumpMessages();
