// One painter and one picture driven through a sequence of calls, each picture checked against
// DrawClock's and each reported rectangle list against the pixels that really changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clock/ClockColors.h"
#include "clock/ClockPainter.h"
#include "clock/ClockToolz.h"
#include "toolbox/Toolz.h"
#include "unit/CanvasTestSupport.h"

namespace painter_test {

// The window colours of the seven schemes, and the button face the layout starts with.
constexpr TColor Schemes[] = {0xCCCCCC, 0xF0CCF0, 0xF0CCCC, 0xF0F0CC,
                              0xCCF0CC, 0xCCF0F0, 0xCCCCF0, clBtnFace};

inline TDateTime At(int H, int M, int S, int Ms = 0) {
    return SafeEncodeDateTime(2012, 1, 1, H, M, S, Ms);
}

inline std::string Describe(TDateTime T) {
    const TimeOfDay D = DecodeTimeOfDay(T);
    char Text[64];
    std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%03d (day %d)", D.Hour, D.Minute, D.Second,
                  D.Millisecond, static_cast<int>(T));
    return Text;
}

constexpr double Second = 1.0 / 86400.0;

// Drives one painter and one picture through a sequence of calls, checking each picture against
// DrawClock's and each reported rectangle list against the pixels that really changed.
class PainterRun {
public:
    // Paints and compares; returns false (after reporting) at the first difference.
    bool Step(int Size, bool ShowText, TDateTime Time, TColor Back = Schemes[0]) {
        std::vector<std::uint8_t> Before = canvas_test::PictureBytes(Picture_);
        const int BeforeW = Picture_.Width(), BeforeH = Picture_.Height();
        const std::vector<TClockRect> Changed =
            Painter_.Paint(Picture_, Size, ShowText, Time, Back, C);

        TBitmap Expected;
        DrawClock(Expected, Size, ShowText, Time, Back, C.Rim, C.Face, C.HourDot, C.MinuteDot,
                  C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
        const std::string Where = "at " + Describe(Time) + ", size " + std::to_string(Size) +
                                  (ShowText ? ", text" : ", no text") + ", back " +
                                  std::to_string(Back);
        if (Picture_.Width() != Expected.Width() || Picture_.Height() != Expected.Height() ||
            Picture_.PixelFormat() != Expected.PixelFormat()) {
            ADD_FAILURE() << Where << ": picture " << Picture_.Width() << " x " << Picture_.Height()
                          << ", DrawClock's " << Expected.Width() << " x " << Expected.Height();
            return false;
        }
        for (int Y = 0; Y < Expected.Height(); ++Y) {
            const std::uint8_t* Got = Picture_.ScanLine(Y);
            const std::uint8_t* Want = Expected.ScanLine(Y);
            for (int X = 0; X < Expected.Width(); ++X) {
                if (std::memcmp(Got + 3 * X, Want + 3 * X, 3) == 0) continue;
                ADD_FAILURE() << Where << ": first differing pixel (" << X << ", " << Y
                              << "): " << Bgr(Got + 3 * X) << ", DrawClock's " << Bgr(Want + 3 * X);
                return false;
            }
        }
        // Every pixel that changed in a picture of the same size lies in a reported rectangle.
        if (BeforeW == Picture_.Width() && BeforeH == Picture_.Height() && BeforeW > 0) {
            for (int Y = 0; Y < BeforeH; ++Y) {
                const std::uint8_t* Now = Picture_.ScanLine(Y);
                for (int X = 0; X < BeforeW; ++X) {
                    if (std::memcmp(Now + 3 * X, &Before[(std::size_t(Y) * BeforeW + X) * 3], 3) ==
                        0)
                        continue;
                    bool Reported = false;
                    for (const TClockRect& R : Changed)
                        Reported |= X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
                    if (!Reported) {
                        ADD_FAILURE() << Where << ": pixel (" << X << ", " << Y
                                      << ") changed outside the reported rectangles";
                        return false;
                    }
                }
            }
        }
        LastChanged_ = Changed;
        return true;
    }

    const std::vector<TClockRect>& LastChanged() const { return LastChanged_; }
    TBitmap& Picture() { return Picture_; }

private:
    static std::string Bgr(const std::uint8_t* P) {
        return "(b " + std::to_string(P[0]) + ", g " + std::to_string(P[1]) + ", r " +
               std::to_string(P[2]) + ")";
    }

    const TClockColors& C = ClockColors;
    TClockPainter Painter_;
    TBitmap Picture_;
    std::vector<TClockRect> LastChanged_;
};

}  // namespace painter_test
