// Placing a form on the screen, and letting waiting messages through.
#pragma once

#include "platform/Forms.h"

// Where a window of WindowExtent starts to sit centred in WorkExtent, measured from the screen's
// origin: the difference halved with truncation toward zero (-187 gives -93).
int CenteredOffset(int WorkExtent, int WindowExtent);

// Centres Form on the work area of the primary monitor, reading the work area afresh for each
// axis. The work area's own offset is not added.
void CenterForm(TForm& Form);

// Dispatches every message waiting in the queue; returns when none is left.
void PumpMessages();
