#include "clock/ClockPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolbox/Toolz.h"

// A run of picture blocks [Left, Right) in row Y.
struct TClockPainter::Span {
    int Y, Left, Right;
};

namespace {

// Windows are at most this many picture pixels a side: the scratch bitmap at four times a window
// and its border is then 264 x 264 pixels, 272 KB of Cairo's 32-bit rows (GDI's are 24-bit).
constexpr int MaxWindow = 64;

// A reported rectangle grows over the next row's blocks while it then holds at most this many
// picture pixels that did not change (at the menu's sizes; more at larger ones): each rectangle
// costs the window a repaint of its own.
constexpr long long MergeSlack = 512;

// Render pixels of safety around a shape's own extent when deciding where it may have drawn.
constexpr int Safety = 3;

// The scratch bitmap reaches this many render pixels beyond its window on every side: Cairo may
// leave out a pixel of a wide stroke on the very edge of a surface that the same stroke covers on
// a larger one, so nothing is taken from a scratch bitmap's edge.
constexpr int Border = 4;

using Rect = TClockRect;
using Span = TClockPainter::Span;

Rect Union(const Rect& A, const Rect& B) {
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

long long Area(const Rect& R) { return static_cast<long long>(R.Width()) * R.Height(); }

// Floor and ceiling of X, well within int's range.
int FloorToInt(double X) {
    const int I = static_cast<int>(X);
    return I - (X < I);
}
int CeilToInt(double X) {
    const int I = static_cast<int>(X);
    return I + (X > I);
}

// Floor and ceiling of X / 4 for negative X too.
int FloorDiv4(int X) { return X >= 0 ? X / 4 : -((-X + 3) / 4); }
int CeilDiv4(int X) { return X >= 0 ? (X + 3) / 4 : -((-X) / 4); }

// The picture pixels whose 4 x 4 blocks meet the render rectangle R, cut to the picture.
Rect ToBlocks(const Rect& R, int Size) {
    return {std::clamp(FloorDiv4(R.Left), 0, Size), std::clamp(FloorDiv4(R.Top), 0, Size),
            std::clamp(CeilDiv4(R.Right), 0, Size), std::clamp(CeilDiv4(R.Bottom), 0, Size)};
}

// Render pixels a pen of this width may reach from its line.
int PenReach(int Width) { return std::max(Width, 1) / 2 + 1 + Safety; }

// A line of a pen as the picture's blocks see it: within Reach render pixels (along either axis)
// of the segment from A to B it may have drawn; well within half its width of the segment it
// certainly has. A dot is a line of length zero. Lines run through pixel centres, so in pixel
// indices the segment runs from A to B and pixel (X, Y) lies at (X, Y). Block (I, J) is render
// pixels 4I to 4I + 3 by 4J to 4J + 3.
class Stroke {
public:
    Stroke(TPoint A, TPoint B, int PenWidth)
        : A_(A), B_(B), Reach_(PenReach(PenWidth)), Dx_(B.X - A.X), Dy_(B.Y - A.Y) {
        Length2_ = Dx_ * Dx_ + Dy_ * Dy_;
        InvDx_ = Dx_ != 0 ? 1 / Dx_ : 0;
        InvDy_ = Dy_ != 0 ? 1 / Dy_ : 0;
        // The drawing layers approximate the round ends and round to their own grids, hence the
        // margin; every pixel of a block lies within 1.5 sqrt 2 of the block's middle.
        Core_ = PenWidth / 2.0 - 1 - Safety - 1.5 * std::numbers::sqrt2;
        CoreHalf_ = Dy_ != 0 ? Core_ * std::sqrt(Length2_) / std::abs(Dy_) : 0;
    }

    // The rows and columns of blocks it may reach, inclusive and not cut to the picture.
    int FirstRow() const { return CeilDiv4(std::min(A_.Y, B_.Y) - 4 - Reach_); }
    int LastRow() const { return FloorDiv4(std::max(A_.Y, B_.Y) + Reach_); }
    int FirstColumn() const { return CeilDiv4(std::min(A_.X, B_.X) - 4 - Reach_); }
    int LastColumn() const { return FloorDiv4(std::max(A_.X, B_.X) + Reach_); }

    // The blocks of row J it may reach, [First, End): those whose render square, grown by the
    // reach, meets the segment. Empty when First >= End.
    void Reach(int J, int& First, int& End) const {
        First = End = 0;
        const double Top = 4.0 * J - Reach_, Bottom = 4.0 * J + 4 + Reach_;
        double Low, High;
        if (Dy_ == 0) {
            if (A_.Y < Top || A_.Y > Bottom) return;
            Low = std::min(A_.X, B_.X);
            High = std::max(A_.X, B_.X);
        } else {
            // The part of the segment within the row's reach.
            double T0 = (Top - A_.Y) * InvDy_, T1 = (Bottom - A_.Y) * InvDy_;
            if (T0 > T1) std::swap(T0, T1);
            T0 = std::max(T0, 0.0);
            T1 = std::min(T1, 1.0);
            if (T0 > T1) return;
            const double X0 = A_.X + T0 * Dx_, X1 = A_.X + T1 * Dx_;
            Low = std::min(X0, X1);
            High = std::max(X0, X1);
        }
        // A hair wider than exact, so rounding never leaves a block out.
        First = CeilToInt((Low - 4 - Reach_) * 0.25 - 1e-9);
        End = FloorToInt((High + Reach_) * 0.25 + 1e-9) + 1;
    }

    // The blocks of row J whose every pixel it certainly covers, [First, End).
    void Core(int J, int& First, int& End) const {
        First = End = 0;
        if (Core_ <= 0) return;
        const double Y = 4.0 * J + 1.5;  // the blocks' middles
        double Low = HUGE_VAL, High = -HUGE_VAL;
        // The round ends and the body between them each cover an interval of the row, and
        // together (the figure being convex) one.
        for (const TPoint& P : {A_, B_}) {
            const double Dy = Y - P.Y;
            if (std::abs(Dy) > Core_) continue;
            const double Half = std::sqrt(Core_ * Core_ - Dy * Dy);
            Low = std::min(Low, P.X - Half);
            High = std::max(High, P.X + Half);
        }
        if (Length2_ > 0) {
            // Points (X, Y) whose foot on the line lies between A and B,
            // 0 <= (X - A.X) Dx + Along <= Length^2 ...
            double From = -HUGE_VAL, To = HUGE_VAL;
            const double Along = (Y - A_.Y) * Dy_;
            if (Dx_ != 0) {
                const double X0 = A_.X - Along * InvDx_, X1 = A_.X + (Length2_ - Along) * InvDx_;
                From = std::min(X0, X1);
                To = std::max(X0, X1);
            } else if (Along < 0 || Along > Length2_) {
                return;
            }
            // ... and within the core's radius of it.
            if (Dy_ != 0) {
                const double Middle = A_.X + (Y - A_.Y) * Dx_ * InvDy_;
                From = std::max(From, Middle - CoreHalf_);
                To = std::min(To, Middle + CoreHalf_);
            } else if (std::abs(Y - A_.Y) > Core_) {
                From = HUGE_VAL;
            }
            if (From <= To) {
                Low = std::min(Low, From);
                High = std::max(High, To);
            }
        }
        if (Low > High) return;
        // A hair narrower than exact, so rounding never takes in a block too many.
        First = CeilToInt((Low - 1.5) * 0.25 + 1e-9);
        End = FloorToInt((High - 1.5) * 0.25 - 1e-9) + 1;
    }

private:
    TPoint A_, B_;
    int Reach_;
    double Dx_, Dy_, Length2_ = 0, InvDx_ = 0, InvDy_ = 0, Core_ = 0, CoreHalf_ = 0;
};

// Adds, row by row, the blocks a hand that moved may have changed: those one of its two strokes
// may reach and the other does not certainly cover. Blocks deep inside both keep their colour.
// The runs come out in order, each row's joined.
void AddMovedHand(std::vector<Span>& Out, TPoint Centre, TPoint From, TPoint To, int PenWidth,
                  int Size) {
    const Stroke Old(Centre, From, PenWidth), New(Centre, To, PenWidth);
    const int First = std::max(std::min(Old.FirstRow(), New.FirstRow()), 0);
    const int Last = std::min(std::max(Old.LastRow(), New.LastRow()), Size - 1);
    for (int J = First; J <= Last; ++J) {
        // Up to four runs: each stroke's reach less the other's core, cut to the picture.
        std::array<std::pair<int, int>, 4> Row;
        std::size_t Count = 0;
        const auto AddLess = [&](const Stroke& Reaching, const Stroke& Covering) {
            int Left, Right, CoreLeft, CoreRight;
            Reaching.Reach(J, Left, Right);
            Covering.Core(J, CoreLeft, CoreRight);
            Left = std::max(Left, 0);
            Right = std::min(Right, Size);
            if (CoreLeft >= CoreRight) CoreLeft = CoreRight = Right;
            if (Left < std::min(Right, CoreLeft)) Row[Count++] = {Left, std::min(Right, CoreLeft)};
            if (std::max(Left, CoreRight) < Right)
                Row[Count++] = {std::max(Left, CoreRight), Right};
        };
        AddLess(Old, New);
        AddLess(New, Old);
        for (std::size_t I = 1; I < Count; ++I)
            for (std::size_t K = I; K > 0 && Row[K].first < Row[K - 1].first; --K)
                std::swap(Row[K], Row[K - 1]);
        const std::size_t Before = Out.size();
        for (std::size_t K = 0; K < Count; ++K) {
            if (Out.size() > Before && Row[K].first <= Out.back().Right)
                Out.back().Right = std::max(Out.back().Right, Row[K].second);
            else
                Out.push_back({J, Row[K].first, Row[K].second});
        }
    }
}

void AddRect(std::vector<Span>& Out, const Rect& R) {
    if (R.Left >= R.Right) return;
    for (int J = R.Top; J < R.Bottom; ++J) Out.push_back({J, R.Left, R.Right});
}

// Orders the runs by row and column and joins those of a row that overlap or touch. The runs
// come a few to a row, so they are counted out into their rows first: linear in their number.
void Normalise(std::vector<Span>& Runs) {
    if (Runs.empty()) return;
    int Top = Runs.front().Y, Bottom = Top;
    for (const Span& S : Runs) {
        Top = std::min(Top, S.Y);
        Bottom = std::max(Bottom, S.Y);
    }
    std::vector<std::size_t> First(static_cast<std::size_t>(Bottom - Top) + 2, 0);
    for (const Span& S : Runs) ++First[static_cast<std::size_t>(S.Y - Top) + 1];
    for (std::size_t J = 1; J < First.size(); ++J) First[J] += First[J - 1];
    std::vector<Span> Sorted(Runs.size());
    {
        std::vector<std::size_t> Next(First.begin(), First.end() - 1);
        for (const Span& S : Runs) Sorted[Next[static_cast<std::size_t>(S.Y - Top)]++] = S;
    }
    Runs.clear();
    for (std::size_t J = 0; J + 1 < First.size(); ++J) {
        const auto Begin = Sorted.begin() + static_cast<std::ptrdiff_t>(First[J]);
        const auto End = Sorted.begin() + static_cast<std::ptrdiff_t>(First[J + 1]);
        // Insertion sort: a handful of runs.
        for (auto I = Begin; I != End; ++I)
            for (auto K = I; K != Begin && (K - 1)->Left > K->Left; --K) std::iter_swap(K, K - 1);
        for (auto I = Begin; I != End; ++I) {
            if (I != Begin && I->Left <= Runs.back().Right)
                Runs.back().Right = std::max(Runs.back().Right, I->Right);
            else
                Runs.push_back(*I);
        }
    }
}

// Bounds of ordered runs (at least one).
Rect BoundsOf(const std::vector<Span>& Runs) {
    Rect B{Runs.front().Left, Runs.front().Y, Runs.front().Right, Runs.back().Y + 1};
    for (const Span& S : Runs) {
        B.Left = std::min(B.Left, S.Left);
        B.Right = std::max(B.Right, S.Right);
    }
    return B;
}

// Cuts ordered runs into windows of at most MaxWindow a side, each just large enough for its
// blocks, and hands each to Draw(Box, Runs, Count). Every level cuts the longer side of the
// blocks' bounds across a whole number of windows, so it takes time in proportion to the runs.
template <class DrawWindow>
void ForEachWindow(std::vector<Span> Runs, DrawWindow& Draw) {
    if (Runs.empty()) return;
    const Rect B = BoundsOf(Runs);
    const auto CutAfter = [](int Length) {
        return MaxWindow * ((Length + MaxWindow - 1) / MaxWindow / 2);
    };
    if (B.Width() <= MaxWindow && B.Height() <= MaxWindow) {
        Draw(B, Runs.data(), Runs.size());
    } else if (B.Width() >= B.Height()) {
        const int Cut = B.Left + CutAfter(B.Width());
        std::vector<Span> Right;
        std::size_t Kept = 0;
        for (const Span& S : Runs) {
            if (S.Right > Cut) Right.push_back({S.Y, std::max(S.Left, Cut), S.Right});
            if (S.Left < Cut) Runs[Kept++] = {S.Y, S.Left, std::min(S.Right, Cut)};
        }
        Runs.resize(Kept);
        ForEachWindow(std::move(Runs), Draw);
        ForEachWindow(std::move(Right), Draw);
    } else {
        const int Cut = B.Top + CutAfter(B.Height());
        const auto Lower = std::partition_point(Runs.begin(), Runs.end(),
                                                [&](const Span& S) { return S.Y < Cut; });
        std::vector<Span> Below(Lower, Runs.end());
        Runs.erase(Lower, Runs.end());
        ForEachWindow(std::move(Runs), Draw);
        ForEachWindow(std::move(Below), Draw);
    }
}

// A few rectangles that hold every block of the ordered runs: each grows down over the runs of
// the next rows it meets while it then holds at most Slack pixels outside the runs.
std::vector<Rect> Cover(const std::vector<Span>& Runs, long long Slack) {
    struct Growing {
        Rect R;
        long long Blocks;  // of the runs inside
        int LastRow;
    };
    std::vector<Growing> Open;
    std::vector<Rect> Out;
    for (std::size_t K = 0; K < Runs.size();) {
        const int Y = Runs[K].Y;
        // Rectangles that met nothing in the row before are done.
        std::erase_if(Open, [&](const Growing& G) {
            if (G.LastRow >= Y - 1) return false;
            Out.push_back(G.R);
            return true;
        });
        for (; K < Runs.size() && Runs[K].Y == Y; ++K) {
            const Rect Run{Runs[K].Left, Y, Runs[K].Right, Y + 1};
            // The rectangle it adds the least to, as long as that keeps within the slack.
            Growing* Into = nullptr;
            long long Least = 0;
            for (Growing& G : Open) {
                const long long Grown = Area(Union(G.R, Run));
                if (Grown > G.Blocks + Area(Run) + Slack) continue;
                const long long Added = Grown - Area(G.R);
                if (!Into || Added < Least) Into = &G, Least = Added;
            }
            if (Into) {
                Into->R = Union(Into->R, Run);
                Into->Blocks += Area(Run);
                Into->LastRow = Y;
            } else {
                Open.push_back({Run, Area(Run), Y});
            }
        }
    }
    for (const Growing& G : Open) Out.push_back(G.R);
    return Out;
}

// Where a render rectangle lies against the dial: wholly on its filled inside, wholly outside
// its rim, or across the rim (only then the dial has to be drawn there).
enum class DialCover { Inside, Outside, Across };

DialCover CoverOf(const ClockGeometry& G, const Rect& R) {
    // The rim's centre line runs through the centres of the first and last pixels of the square
    // (r, r)-(S - r, S - r); its pen reaches half its width to either side. The drawing layers
    // approximate the ellipse (Bezier quarters are off by up to 0.03 % of the radius), so keep a
    // margin that grows with the size.
    const double Centre = G.S / 2.0;
    const double Radius = (G.S - 2.0 * G.RimWidth - 1.0) / 2.0;
    const double HalfPen = std::max(G.RimWidth, 1) / 2.0;
    const double Margin = Safety + G.S / 1000.0;
    // Pixel centres of the rectangle, relative to the dial's centre.
    const double X1 = R.Left + 0.5 - Centre, X2 = R.Right - 0.5 - Centre;
    const double Y1 = R.Top + 0.5 - Centre, Y2 = R.Bottom - 0.5 - Centre;
    const double FarX = std::max(std::abs(X1), std::abs(X2)),
                 FarY = std::max(std::abs(Y1), std::abs(Y2));
    const double NearX = X1 <= 0 && X2 >= 0 ? 0 : std::min(std::abs(X1), std::abs(X2));
    const double NearY = Y1 <= 0 && Y2 >= 0 ? 0 : std::min(std::abs(Y1), std::abs(Y2));
    const double Inner = Radius - HalfPen - Margin, Outer = Radius + HalfPen + Margin;
    if (Inner > 0 && FarX * FarX + FarY * FarY < Inner * Inner) return DialCover::Inside;
    if (NearX * NearX + NearY * NearY > Outer * Outer) return DialCover::Outside;
    return DialCover::Across;
}

// Reduces Count blocks of four render rows, Skip bytes into each, to Count pixels at D: each the
// truncated mean of the truncated means of its block's four 2 x 2 quarters, as two halvings give.
// The rows have P bytes a pixel (blue, green, red first). All but the last step are plain passes
// over a row of bytes that the compiler vectorises; neighbouring pixels are P bytes apart.
template <int P>
void ReduceRun(const std::uint8_t* const Rows[4], std::size_t Skip, std::uint8_t* D, int Count,
               std::uint16_t* Work) {
    const std::size_t N = static_cast<std::size_t>(Count) * 4 * P;  // bytes of a render row
    // Four rows of Work that never overlap.
    std::uint16_t* __restrict Upper = Work;       // render rows 0 + 1 of the blocks, then the sums
    std::uint16_t* __restrict Lower = Upper + N;  // render rows 2 + 3
    std::uint16_t* __restrict UpperMeans = Lower + N;  // at 2Pi + c: first halving of rows 0-1
    std::uint16_t* __restrict LowerMeans = UpperMeans + N;
    const std::uint8_t* __restrict R0 = Rows[0] + Skip;
    const std::uint8_t* __restrict R1 = Rows[1] + Skip;
    const std::uint8_t* __restrict R2 = Rows[2] + Skip;
    const std::uint8_t* __restrict R3 = Rows[3] + Skip;
    for (std::size_t T = 0; T < N; ++T) Upper[T] = static_cast<std::uint16_t>(R0[T] + R1[T]);
    for (std::size_t T = 0; T < N; ++T) Lower[T] = static_cast<std::uint16_t>(R2[T] + R3[T]);
    // N is at least 4P, so the bounds below do not wrap. Sums stay far below 65536: taken in 16
    // bits, the compiler keeps eight to a register.
    for (std::size_t T = 0; T < N - P; ++T)
        UpperMeans[T] = std::uint16_t(std::uint16_t(Upper[T] + Upper[T + P]) >> 2);
    for (std::size_t T = 0; T < N - P; ++T)
        LowerMeans[T] = std::uint16_t(std::uint16_t(Lower[T] + Lower[T + P]) >> 2);
    for (std::size_t T = 0; T < N - 3 * P; ++T)
        Upper[T] = static_cast<std::uint16_t>(UpperMeans[T] + UpperMeans[T + 2 * P] +
                                              LowerMeans[T] + LowerMeans[T + 2 * P]);
    for (int I = 0; I < Count; ++I)
        for (int C = 0; C < 3; ++C)
            D[3 * I + C] = static_cast<std::uint8_t>(Upper[4 * P * I + C] >> 2);
}

#if defined(__SSE2__)
// The same for four bytes a pixel (Cairo's rows), a block at a time: its sixteen pixels' channels
// widened to 16 bits, the four quarters summed and halved side by side.
template <>
void ReduceRun<4>(const std::uint8_t* const Rows[4], std::size_t Skip, std::uint8_t* D, int Count,
                  std::uint16_t*) {
    const __m128i Zero = _mm_setzero_si128();
    const auto Load = [&](int K, int I) {
        return _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(Rows[K] + Skip + 16 * static_cast<std::size_t>(I)));
    };
    // Two render rows of a block summed: its pixels 0 and 1 in Low, 2 and 3 in High.
    const auto Quarters = [&](__m128i A, __m128i B) {
        const __m128i Low = _mm_add_epi16(_mm_unpacklo_epi8(A, Zero), _mm_unpacklo_epi8(B, Zero));
        const __m128i High = _mm_add_epi16(_mm_unpackhi_epi8(A, Zero), _mm_unpackhi_epi8(B, Zero));
        // Pixels 0 + 1 in the low half, 2 + 3 in the high half: the first halving's two pixels.
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_unpacklo_epi64(Low, High), _mm_unpackhi_epi64(Low, High)), 2);
    };
    // Pixel I as 0x00RRGGBB.
    const auto Reduced = [&](int I) {
        const __m128i Halves =
            _mm_add_epi16(Quarters(Load(0, I), Load(1, I)), Quarters(Load(2, I), Load(3, I)));
        const __m128i Sum = _mm_add_epi16(Halves, _mm_unpackhi_epi64(Halves, Halves));
        return static_cast<std::uint32_t>(
                   _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(Sum, 2), Zero))) &
               0xFFFFFFu;
    };
    int I = 0;
    // Four pixels make twelve bytes: two stores that do not overlap.
    for (; I + 4 <= Count; I += 4) {
        const std::uint64_t P0 = Reduced(I), P1 = Reduced(I + 1), P2 = Reduced(I + 2),
                            P3 = Reduced(I + 3);
        const std::uint64_t First = P0 | P1 << 24 | P2 << 48;
        const std::uint32_t Last = static_cast<std::uint32_t>(P2 >> 16 | P3 << 8);
        std::uint8_t* To = D + 3 * static_cast<std::size_t>(I);
        std::memcpy(To, &First, 8);
        std::memcpy(To + 8, &Last, 4);
    }
    for (; I < Count; ++I) {
        const std::uint32_t Pixel = Reduced(I);
        std::uint8_t* To = D + 3 * static_cast<std::size_t>(I);
        To[0] = static_cast<std::uint8_t>(Pixel);
        To[1] = static_cast<std::uint8_t>(Pixel >> 8);
        To[2] = static_cast<std::uint8_t>(Pixel >> 16);
    }
}
#endif

}  // namespace

int ClockPictureSize(int Size) {
    const auto RenderSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(Size) * 4u);
    // Up to 12 the base length is 0 and the face fails; beyond the largest bitmap, allocation does.
    if (RenderSize <= 12 || std::int64_t(RenderSize) * RenderSize * 3 > MaxBitmapPixelBytes)
        return 0;
    return RenderSize / 4;
}

// Everything one picture is drawn from, in render pixels (four to a picture pixel).
struct TClockPainter::Face {
    int Size = 0;
    ClockGeometry G{};
    bool ShowText = false;
    TColor Back = 0;
    TClockColors Colors{};
    std::array<std::uint32_t, 9> Rgb{};  // the colours resolved: a system colour may change
    UnicodeString Text;
    int FontPixelHeight = 0;
    int TextWidth = 0, TextHeight = 0;
    TTextOverhang Ink{};  // how far the text's glyphs reach beyond its box
    TPoint TextAt{};
    std::array<TPoint, 60> MinuteDots{};
    std::array<TPoint, 12> HourDots{};
    ClockHands Hands{};

    // The same face but for the time.
    bool SameLook(const Face& O) const {
        return Size == O.Size && ShowText == O.ShowText && Rgb == O.Rgb &&
               FontPixelHeight == O.FontPixelHeight;
    }
    Rect TextBox() const {
        return {TextAt.X, TextAt.Y, TextAt.X + TextWidth, TextAt.Y + TextHeight};
    }
};

namespace {
// The render pixels glyphs laid out in the advance box Box may cover, the ink reaching Ink
// beyond it. No margin beyond that: the reported ink is the hinted outlines' extents rounded out
// to whole pixels, and the scan converter sets no pixel outside them (its dropout control keeps to
// the pixels an outline crosses); the font tests check every glyph's pixels against it.
Rect InkBox(const Rect& Box, const TTextOverhang& Ink) {
    return {Box.Left - Ink.Left, Box.Top - Ink.Top, Box.Right + Ink.Right, Box.Bottom + Ink.Bottom};
}

TTextOverhang Larger(const TTextOverhang& A, const TTextOverhang& B) {
    return {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}
}  // namespace

TClockPainter::TClockPainter() = default;
TClockPainter::~TClockPainter() = default;

void TClockPainter::Forget() {
    Last_.reset();
    LastTarget_ = nullptr;
}

TClockPainter::Face TClockPainter::Plan(int Size, bool ShowText, TDateTime Time, TColor Back,
                                        const TClockColors& Colors) {
    Face F;
    F.Size = Size;
    F.G = ClockGeometryFor(4 * Size);
    F.ShowText = ShowText;
    F.Back = Back;
    F.Colors = Colors;
    const TColor All[9] = {Back,
                           Colors.Rim,
                           Colors.Face,
                           Colors.HourDot,
                           Colors.MinuteDot,
                           Colors.HourHand,
                           Colors.MinuteHand,
                           Colors.SecondHand,
                           Colors.Text};
    for (int I = 0; I < 9; ++I) F.Rgb[I] = ColorToRGB(All[I]);
    F.Text = TimeText(Time);
    if (ShowText) {
        // Measured as the face does it: height first, then width.
        TCanvas& Canvas = Measure_.Canvas();
        Canvas.Font.Color = Colors.Text;
        Canvas.Font.Name = u"Verdana";
        Canvas.Font.Size = F.G.FontSize;
        F.FontPixelHeight = Canvas.FontPixelHeight();
        F.TextHeight = Canvas.TextHeight(F.Text);
        F.TextWidth = Canvas.TextWidth(F.Text);
        // Once a face: a tick's changed blocks and every window's test of the text need it.
        F.Ink = Canvas.TextOverhang(F.Text);
        F.TextAt = TextBoxOrigin(F.G, F.TextWidth, F.TextHeight);
    }
    if (Last_ && Last_->Size == Size) {
        F.MinuteDots = Last_->MinuteDots;
        F.HourDots = Last_->HourDots;
    } else {
        for (int I = 1; I <= 60; ++I) F.MinuteDots[I - 1] = DotCentre(F.G, I, 60);
        for (int I = 1; I <= 12; ++I) F.HourDots[I - 1] = DotCentre(F.G, I, 12);
    }
    F.Hands = HandEnds(F.G, Time);
    return F;
}

std::vector<Span> TClockPainter::ChangedBlocks(const Face& Old, const Face& New,
                                               std::vector<TClockRect>& Rects) {
    std::vector<Span> Blocks;
    const int Size = New.Size;
    // Each shape's blocks are covered by rectangles of their own: a hand's blocks are a band
    // along it, which a few rectangles follow closely; the blocks of shapes that cross it would
    // only widen them. Larger pictures have more to repaint: fewer, larger rectangles.
    const long long Slack = std::max(MergeSlack, static_cast<long long>(Size) * Size / 1024);
    std::vector<Span> Shape;  // in order, each row's runs joined
    const auto AddShape = [&] {
        for (const Rect& R : Cover(Shape, Slack)) Rects.push_back(R);
        Blocks.insert(Blocks.end(), Shape.begin(), Shape.end());
        Shape.clear();
    };
    if (New.ShowText && Old.Text != New.Text) {
        Rect Box = New.TextBox();
        if (Box == Old.TextBox()) {
            // The same box: only the glyphs from the first that differs on are new (the clock's
            // text changes at its end). Theirs and the old ones' ink, each reaching no further
            // beyond its own advance than its text's overhang says, is all that can differ.
            std::size_t Common = 0;
            while (Common < New.Text.size() && Common < Old.Text.size() &&
                   New.Text[Common] == Old.Text[Common])
                ++Common;
            if (Common > 0) Box.Left += Measure_.Canvas().TextWidth(New.Text.substr(0, Common));
            AddRect(Shape, ToBlocks(InkBox(Box, Larger(Old.Ink, New.Ink)), Size));
        } else {
            AddRect(Shape, ToBlocks(InkBox(Box, New.Ink), Size));
            AddRect(Shape, ToBlocks(InkBox(Old.TextBox(), Old.Ink), Size));
            Normalise(Shape);
        }
        AddShape();
    }
    const TPoint Centre{New.G.C, New.G.C};
    const struct {
        TPoint From, To;
        int Width;
    } Hands[] = {{Old.Hands.Hour, New.Hands.Hour, New.G.HourHandWidth},
                 {Old.Hands.Minute, New.Hands.Minute, New.G.MinuteHandWidth},
                 {Old.Hands.Second, New.Hands.Second, New.G.SecondHandWidth}};
    for (const auto& H : Hands) {
        if (H.From == H.To) continue;
        AddMovedHand(Shape, Centre, H.From, H.To, H.Width, Size);
        AddShape();
    }
    Normalise(Blocks);
    return Blocks;
}

void TClockPainter::DrawWindow(const Face& F, const TClockRect& Box, const Span* Runs,
                               std::size_t Count, TBitmap& Target) {
    const ClockGeometry& G = F.G;
    // The window's part of the face, in render pixels; everything is drawn moved by (-X0, -Y0).
    const int X0 = 4 * Box.Left - Border, Y0 = 4 * Box.Top - Border;

    // The runs of each row of the window: RowFirst_[J] to RowFirst_[J + 1].
    RowFirst_.assign(static_cast<std::size_t>(Box.Height()) + 1, 0);
    for (std::size_t K = 0, J = 0; J <= static_cast<std::size_t>(Box.Height()); ++J) {
        while (K < Count && Runs[K].Y < Box.Top + static_cast<int>(J)) ++K;
        RowFirst_[J] = static_cast<int>(K);
    }
    // Whether a shape may reach a block of the window's runs: only those are taken from it.
    const auto MeetsRuns = [&](int J, int Left, int Right) {
        for (int K = RowFirst_[J - Box.Top]; K < RowFirst_[J - Box.Top + 1]; ++K)
            if (Runs[K].Left < Right && Left < Runs[K].Right) return true;
        return false;
    };
    const auto Reaches = [&](const Stroke& S) {
        if (S.LastColumn() < Box.Left || S.FirstColumn() >= Box.Right) return false;
        const int First = std::max(S.FirstRow(), Box.Top);
        const int Last = std::min(S.LastRow(), Box.Bottom - 1);
        for (int J = First; J <= Last; ++J) {
            if (RowFirst_[J - Box.Top] == RowFirst_[J - Box.Top + 1]) continue;
            int Left, Right;
            S.Reach(J, Left, Right);
            if (Left < Right && MeetsRuns(J, Left, Right)) return true;
        }
        return false;
    };
    const auto ReachesRect = [&](const Rect& R) {
        for (int J = std::max(R.Top, Box.Top); J < std::min(R.Bottom, Box.Bottom); ++J)
            if (MeetsRuns(J, R.Left, R.Right)) return true;
        return false;
    };

    // Wholly inside the dial, its fill is all there is below the rest; wholly outside, the
    // background is.
    bool Inside = true, Outside = true;
    for (std::size_t K = 0; K < Count && (Inside || Outside); ++K) {
        const Span& S = Runs[K];
        const DialCover Cover = CoverOf(G, {4 * S.Left, 4 * S.Y, 4 * S.Right, 4 * S.Y + 4});
        Inside = Inside && Cover == DialCover::Inside;
        Outside = Outside && Cover == DialCover::Outside;
    }

    TBitmap& Scratch = Scratch_;
    TCanvas& Canvas = Scratch.Canvas();
    const int P = TBitmap::NativePixelBytes();
    if (Scratch.Width() == 0) {
        // Made once at its largest; each window then uses as much of it as it needs.
        Scratch.SetPixelFormat(pf24bit);
        Scratch.SetSize(4 * MaxWindow + 2 * Border, 4 * MaxWindow + 2 * Border);
    }
    if (!Scratch.Reshape(4 * Box.Width() + 2 * Border, 4 * Box.Height() + 2 * Border))
        throw EOutOfResources("No scratch bitmap for the clock");
    {
        // Only the runs' blocks are read back: only they are given the ground colour.
        const std::uint32_t Ground = Inside ? F.Rgb[2] : F.Rgb[0];  // 0x00BBGGRR
        Ground_.resize(static_cast<std::size_t>(4 * MaxWindow) * P);
        for (std::size_t X = 0; X < Ground_.size(); X += P) {
            Ground_[X] = static_cast<std::uint8_t>(Ground >> 16);
            Ground_[X + 1] = static_cast<std::uint8_t>(Ground >> 8);
            Ground_[X + 2] = static_cast<std::uint8_t>(Ground);
        }
        for (int J = 0; J < Box.Height(); ++J) {
            for (int K = 0; K < 4 && RowFirst_[J] < RowFirst_[J + 1]; ++K) {
                std::uint8_t* Row = Scratch.NativeScanLine(Border + 4 * J + K);
                for (int R = RowFirst_[J]; R < RowFirst_[J + 1]; ++R)
                    std::memcpy(Row + static_cast<std::size_t>(P) *
                                          (Border + 4 * (Runs[R].Left - Box.Left)),
                                Ground_.data(),
                                static_cast<std::size_t>(P) * 4 * (Runs[R].Right - Runs[R].Left));
            }
        }
    }

    Canvas.Brush.Color = F.Colors.Face;
    if (!Inside && !Outside) {
        Canvas.Pen.Color = F.Colors.Rim;
        Canvas.Pen.Width = G.RimWidth;
        Canvas.Ellipse(G.RimWidth - X0, G.RimWidth - Y0, G.S - G.RimWidth - X0,
                       G.S - G.RimWidth - Y0);
    }

    if (F.ShowText) {
        if (ReachesRect(ToBlocks(InkBox(F.TextBox(), F.Ink), F.Size))) {
            Canvas.Font.Color = F.Colors.Text;
            Canvas.Font.Name = u"Verdana";
            Canvas.Font.Size = G.FontSize;
            Canvas.TextOut(F.TextAt.X - X0, F.TextAt.Y - Y0, F.Text);
        }
    }

    // A zero-length line of a one-pixel pen draws nothing: such dots are left out altogether.
    const auto Dots = [&](const auto& Centres, TColor Color, int Width) {
        if (Width <= 1) return;
        bool PenSet = false;
        for (const TPoint& Dot : Centres) {
            if (!Reaches(Stroke(Dot, Dot, Width))) continue;
            if (!PenSet) {
                Canvas.Pen.Color = Color;
                Canvas.Pen.Width = Width;
                PenSet = true;
            }
            Canvas.MoveTo(Dot.X - X0, Dot.Y - Y0);
            Canvas.LineTo(Dot.X - X0, Dot.Y - Y0);
        }
    };
    Dots(F.MinuteDots, F.Colors.MinuteDot, G.MinuteDotWidth);
    Dots(F.HourDots, F.Colors.HourDot, G.HourDotWidth);

    const TPoint Centre{G.C, G.C};
    const auto Hand = [&](TPoint End, TColor Color, int Width) {
        if (!Reaches(Stroke(Centre, End, Width))) return;
        Canvas.Pen.Color = Color;
        Canvas.Pen.Width = Width;
        Canvas.MoveTo(Centre.X - X0, Centre.Y - Y0);
        Canvas.LineTo(End.X - X0, End.Y - Y0);
    };
    Hand(F.Hands.Hour, F.Colors.HourHand, G.HourHandWidth);
    Hand(F.Hands.Minute, F.Colors.MinuteHand, G.MinuteHandWidth);
    Hand(F.Hands.Second, F.Colors.SecondHand, G.SecondHandWidth);

    // Straight from the rows the drawing layer drew in, only the window's runs.
    Sums_.resize(static_cast<std::size_t>(16) * P * MaxWindow);
    for (int J = 0; J < Box.Height(); ++J) {
        if (RowFirst_[J] == RowFirst_[J + 1]) continue;
        const std::uint8_t* Rows[4];
        for (int K = 0; K < 4; ++K) Rows[K] = Scratch.NativeScanLine(Border + 4 * J + K);
        std::uint8_t* D = Target.ScanLine(Box.Top + J);
        for (int K = RowFirst_[J]; K < RowFirst_[J + 1]; ++K) {
            const Span& S = Runs[K];
            const std::size_t Skip = static_cast<std::size_t>(P) *
                                     static_cast<std::size_t>(Border + 4 * (S.Left - Box.Left));
            if (P == 4)
                ReduceRun<4>(Rows, Skip, D + 3 * static_cast<std::size_t>(S.Left), S.Right - S.Left,
                             Sums_.data());
            else
                ReduceRun<3>(Rows, Skip, D + 3 * static_cast<std::size_t>(S.Left), S.Right - S.Left,
                             Sums_.data());
        }
    }
}

void TClockPainter::DrawBlocks(const Face& F, std::vector<Span> Blocks, TBitmap& Target) {
    auto Draw = [&](const Rect& Box, const Span* Runs, std::size_t Count) {
        DrawWindow(F, Box, Runs, Count, Target);
    };
    ForEachWindow(std::move(Blocks), Draw);
}

void TClockPainter::DrawAll(const Face& F, TBitmap& Target) {
    // Windows laid edge to edge, every block of each.
    for (int Y = 0; Y < F.Size; Y += MaxWindow) {
        for (int X = 0; X < F.Size; X += MaxWindow) {
            const Rect Box{X, Y, std::min(X + MaxWindow, F.Size), std::min(Y + MaxWindow, F.Size)};
            Whole_.clear();
            for (int J = Box.Top; J < Box.Bottom; ++J) Whole_.push_back({J, Box.Left, Box.Right});
            DrawWindow(F, Box, Whole_.data(), Whole_.size(), Target);
        }
    }
}

const std::vector<TClockRect>& TClockPainter::Paint(TBitmap& Target, int Size, bool ShowText,
                                                    TDateTime Time, TColor Back,
                                                    const TClockColors& Colors) {
    Changed_.clear();
    const auto MakeEmpty = [&] {
        Forget();
        // As DrawClock leaves it: no pixels, and the pixel format of a new bitmap.
        if (Target.Width() != 0 || Target.Height() != 0 ||
            Target.PixelFormat() != TBitmap().PixelFormat())
            Target.Assign(TBitmap());
    };
    // Runs one step of drawing. A lack of memory or a refused drawing call ends the picture as it
    // ends DrawClock's: empty, and false. Anything else is a fault of the program and goes on to
    // the error box; a picture it left half drawn is emptied first, so no partly drawn face stays
    // on the screen, and the next Paint draws it whole.
    const auto Drawn = [&](auto&& Step, bool TouchesTarget) {
        try {
            Step();
            return true;
        } catch (const EOutOfResources&) {
        } catch (const std::bad_alloc&) {
        } catch (...) {
            if (TouchesTarget) MakeEmpty();
            throw;
        }
        MakeEmpty();
        Changed_.clear();
        return false;
    };
    // From here on Size is the picture's edge.
    Size = ClockPictureSize(Size);
    if (Size == 0) {
        MakeEmpty();
        return Changed_;
    }

    std::unique_ptr<Face> F;
    // The face itself cannot be planned (its text cannot be measured, say): the empty picture.
    if (!Drawn([&] { F = std::make_unique<Face>(Plan(Size, ShowText, Time, Back, Colors)); },
               false))
        return Changed_;

    const bool InPlace =
        Target.PixelFormat() == pf24bit && Target.Width() == Size && Target.Height() == Size;
    if (InPlace && Last_ && LastTarget_ == &Target && Last_->SameLook(*F)) {
        std::vector<TClockRect> Rects;
        std::vector<Span> Blocks;
        // Finding what changed measures the text and takes memory: it fails as drawing fails.
        if (!Drawn([&] { Blocks = ChangedBlocks(*Last_, *F, Rects); }, false)) return Changed_;
        long long Total = 0;
        for (const Span& S : Blocks) Total += S.Right - S.Left;
        const bool Whole = Total * 2 > static_cast<long long>(Size) * Size;
        const auto Step = [&] {
            // Beyond half the picture, windows laid edge to edge draw it for less.
            if (Whole) {
                DrawAll(*F, Target);
                Changed_.assign(1, {0, 0, Size, Size});
            } else {
                Changed_ = std::move(Rects);
                DrawBlocks(*F, std::move(Blocks), Target);
            }
        };
        if (!Drawn(Step, true)) return Changed_;
        Last_ = std::move(F);
        return Changed_;
    }

    if (InPlace) {
        if (!Drawn([&] { DrawAll(*F, Target); }, true)) return Changed_;
        Changed_.assign(1, {0, 0, Size, Size});
    } else {
        // A new picture: Target keeps the old one until the new one is complete. Its pixels are
        // taken before drawing starts, as DrawClock's halvings take theirs: a lack of memory for
        // them reaches the caller, on every backend (Cairo takes them on the first touch of a
        // row, GDI when the size is set).
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetWidth(Size);
        Picture.SetHeight(Size);
        Picture.ScanLine(0);
        if (!Drawn([&] { DrawAll(*F, Picture); }, false)) return Changed_;
        Target.Assign(std::move(Picture));
    }
    Last_ = std::move(F);
    LastTarget_ = &Target;
    return Changed_;
}
