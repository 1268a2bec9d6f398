// The clock's display palette: every colour of the face but the background is fixed. The window,
// the rendering tool and the benchmark all draw with it.
#pragma once

#include "platform/Graphics.h"

struct TClockColors {
    TColor Rim, Face, HourDot, MinuteDot, HourHand, MinuteHand, SecondHand, Text;
};

inline constexpr TClockColors ClockColors{clGray, clWhite, clGreen, clRed,
                                          clGray, clGray,  clRed,   clGray};
