// How long the clock's drawing chain takes, and how much of it is page faults.
//
//   mirvado_bench --benchmark_counters_tabular=true
//   mirvado_bench --benchmark_filter=Painter --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true    (medians of the window's painter)
//
// "faults" counts minor page faults per iteration: memory that had to be mapped in afresh.
//
// Instructions of one ordinary tick, steadier than times on a busy machine: callgrind's
// "Collected" count divided by the 100 ticks of BM_PainterSecondCounted at one size,
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*TimedTick*'
//       mirvado_bench --benchmark_filter=BM_PainterSecondCounted/400/
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include "clock/ClockColors.h"
#include "clock/ClockPainter.h"
#include "clock/ClockToolz.h"
#include "toolbox/Toolz.h"

namespace {

// 10:10:20 on some day: every hand and the text drawn.
constexpr TDateTime Time = 46000.0 + (10 * 3600 + 10 * 60 + 20) / 86400.0;

std::unique_ptr<TBitmap> Render(int Size) {
    const TClockColors& C = ClockColors;
    return RenderClock(Size, true, Time, clBtnFace, C.Rim, C.Face, C.HourDot, C.MinuteDot,
                       C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
}

void Draw(TBitmap& Target, int Size) {
    const TClockColors& C = ClockColors;
    DrawClock(Target, Size, true, Time, clBtnFace, C.Rim, C.Face, C.HourDot, C.MinuteDot,
              C.HourHand, C.MinuteHand, C.SecondHand, C.Text);
}

long MinorFaults() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_minflt;
}

class FaultCounter {
public:
    explicit FaultCounter(benchmark::State& State) : State_(State), Start_(MinorFaults()) {}
    ~FaultCounter() {
        State_.counters["faults"] =
            benchmark::Counter(double(MinorFaults() - Start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& State_;
    long Start_;
};

// The face at render size (800 for the 200-pixel clock, 1600 for the 400-pixel one).
void BM_RenderClock(benchmark::State& State) {
    const int Size = int(State.range(0));
    FaultCounter Faults(State);
    for (auto _ : State) {
        auto Face = Render(Size);
        benchmark::DoNotOptimize(Face->ScanLine(0));
    }
}
BENCHMARK(BM_RenderClock)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond);

// One halving of a picture as the chain hands it over: the 1600 face fresh from drawing, the
// 800 picture fresh from the first halving.
void BM_HalveBitmap(benchmark::State& State) {
    const int Size = int(State.range(0));
    FaultCounter Faults(State);
    for (auto _ : State) {
        State.PauseTiming();
        auto Source = Size == 1600 ? Render(1600) : HalveBitmap(Render(2 * Size));
        State.ResumeTiming();
        auto Half = HalveBitmap(std::move(Source));
        benchmark::DoNotOptimize(Half->ScanLine(0));
        State.PauseTiming();
        Half.reset();
        State.ResumeTiming();
    }
}
BENCHMARK(BM_HalveBitmap)->Arg(1600)->Arg(800)->Unit(benchmark::kMillisecond);

// The whole chain into a picture that lives on, as the window's picture does.
void BM_DrawClock(benchmark::State& State) {
    const int Size = int(State.range(0));
    TBitmap Target;
    FaultCounter Faults(State);
    for (auto _ : State) {
        Draw(Target, Size);
        benchmark::DoNotOptimize(Target.ScanLine(0));
    }
}
BENCHMARK(BM_DrawClock)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

// The real pattern: once a second a fresh target at 400 pixels, everything released again, then
// idle. The pause lets the allocator hand memory back, which a hot loop never shows.
void BM_ClockTick400(benchmark::State& State) {
    const auto Idle = std::chrono::milliseconds(State.range(0));
    FaultCounter Faults(State);
    for (auto _ : State) {
        {
            TBitmap Target;
            Draw(Target, 400);
            benchmark::DoNotOptimize(Target.ScanLine(0));
        }
        State.PauseTiming();
        std::this_thread::sleep_for(Idle);
        State.ResumeTiming();
    }
}
BENCHMARK(BM_ClockTick400)->Arg(0)->Arg(250)->Iterations(20)->Unit(benchmark::kMillisecond);

// ---- the window's painter: one tick, after the picture of the tick before ----

TDateTime TimeAt(int H, int M, int S) { return SafeEncodeDateTime(2012, 1, 1, H, M, S, 0); }

// One tick of the painter, kept out of line so that callgrind can count it alone; returns the
// picture pixels it redrew.
[[gnu::noinline]] long long TimedTick(TClockPainter& Painter, TBitmap& Picture, int Size,
                                      TDateTime Time, TColor Back) {
    long long Area = 0;
    for (const TClockRect& R : Painter.Paint(Picture, Size, true, Time, Back, ClockColors))
        Area += static_cast<long long>(R.Width()) * R.Height();
    return Area;
}

// The picture pixels that the text's own rectangles add to one tick from A to B: the same tick
// with and without the text. Each shape is given rectangles of its own, so the difference is the
// text's share, whatever the hands cover.
long long TextArea(int Size, TDateTime A, TDateTime B) {
    long long Area[2] = {0, 0};
    for (const bool ShowText : {false, true}) {
        TClockPainter Painter;
        TBitmap Picture;
        Painter.Paint(Picture, Size, ShowText, A, 0xCCCCCC, ClockColors);
        for (const TClockRect& R : Painter.Paint(Picture, Size, ShowText, B, 0xCCCCCC, ClockColors))
            Area[ShowText] += static_cast<long long>(R.Width()) * R.Height();
    }
    return Area[1] - Area[0];
}

// Paints A and B in turn at the size of range(0), so every iteration is the change from one to
// the other; "area" is the share of the picture redrawn, "rects" the rectangles reported.
void PainterTicks(benchmark::State& State, TDateTime A, TDateTime B, TColor OtherBack = -1) {
    const int Size = int(State.range(0));
    TClockPainter Painter;
    TBitmap Picture;
    constexpr TColor Back = 0xCCCCCC;
    Painter.Paint(Picture, Size, true, A, Back, ClockColors);
    const TColor Other = OtherBack >= 0 ? OtherBack : Back;
    long long Area = 0;
    bool Flip = false;
    FaultCounter Faults(State);
    for (auto _ : State) {
        Flip = !Flip;
        Area += TimedTick(Painter, Picture, Size, Flip ? B : A, Flip ? Other : Back);
        benchmark::DoNotOptimize(Picture.ScanLine(0));
    }
    State.counters["area"] = benchmark::Counter(double(Area) / (double(Size) * Size),
                                                benchmark::Counter::kAvgIterations);
    State.counters["rects"] = double(
        Painter.Paint(Picture, Size, true, Flip ? A : B, Flip ? Back : Other, ClockColors).size());
    // The pixels the text's change redraws ("text px"), beside the whole tick's.
    State.counters["text px"] = double(TextArea(Size, A, B));
}

// The menu's two sizes, a large screen's, and the largest picture there is.
void PainterSizes(benchmark::internal::Benchmark* B) {
    B->Arg(200)->Arg(400)->Arg(3000)->Arg(6688)->Unit(benchmark::kMillisecond);
}

// An ordinary second: the second hand, the minute hand's small step and the last digit.
void BM_PainterSecond(benchmark::State& State) {
    PainterTicks(State, TimeAt(4, 20, 30), TimeAt(4, 20, 31));
}
BENCHMARK(BM_PainterSecond)->Apply(PainterSizes);

// The same at the menu's sizes, exactly 100 ticks: for counting instructions under callgrind.
void BM_PainterSecondCounted(benchmark::State& State) { BM_PainterSecond(State); }
BENCHMARK(BM_PainterSecondCounted)
    ->Arg(200)
    ->Arg(400)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// A minute turns: four digits of the text change too.
void BM_PainterMinute(benchmark::State& State) {
    PainterTicks(State, TimeAt(10, 14, 59), TimeAt(10, 15, 0));
}
BENCHMARK(BM_PainterMinute)->Apply(PainterSizes);

// The worst change of time: every hand far from where it was, the whole text new (F12, or the
// clock set to another time).
void BM_PainterJump(benchmark::State& State) {
    PainterTicks(State, TimeAt(10, 10, 20), TimeAt(4, 47, 53));
}
BENCHMARK(BM_PainterJump)->Apply(PainterSizes);

// The whole picture drawn again, tile by tile (a new colour scheme; also the first picture).
void BM_PainterWhole(benchmark::State& State) {
    PainterTicks(State, TimeAt(10, 10, 20), TimeAt(10, 10, 20), 0xF0CCF0);
}
BENCHMARK(BM_PainterWhole)->Apply(PainterSizes);

}  // namespace

BENCHMARK_MAIN();
