#include "clock/ClockPainter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "toolbox/Toolz.h"

namespace {

// Tiles are at most this many picture pixels a side: the scratch bitmap at four times a tile and
// its border is then 200 x 200 pixels, 120 KB of 24-bit rows (and the drawing layer's own copy).
constexpr int MaxTile = 48;

// Lines are covered piece by piece, so a slanted hand does not take in its whole bounding box;
// each piece is about this long (picture pixels).
constexpr int PieceLength = 24;

// Two rectangles become one when that draws at most this many more picture pixels: each
// rectangle costs a few canvas calls of its own.
constexpr int MergeSlack = 256;

// Render pixels of safety around a shape's own extent when deciding where it may have drawn.
constexpr int Safety = 3;

// The scratch bitmap reaches this many render pixels beyond its tile on every side: Cairo may
// leave out a pixel of a wide stroke on the very edge of a surface that the same stroke covers on
// a larger one, so nothing is taken from a scratch bitmap's edge.
constexpr int Border = 4;

using Rect = TClockRect;

Rect Union(const Rect& A, const Rect& B) {
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

long long Area(const Rect& R) { return static_cast<long long>(R.Width()) * R.Height(); }

bool Intersects(const Rect& A, const Rect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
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

// Render rectangle that a line of this pen may have drawn in.
Rect LineBounds(TPoint A, TPoint B, int PenWidth) {
    const int Reach = PenReach(PenWidth);
    return {std::min(A.X, B.X) - Reach, std::min(A.Y, B.Y) - Reach, std::max(A.X, B.X) + Reach + 1,
            std::max(A.Y, B.Y) + Reach + 1};
}

// Whether a line of this pen may have drawn in render rectangle R: the segment clipped against R
// grown by the pen's reach (Liang-Barsky) is not empty.
bool LineTouches(TPoint A, TPoint B, int PenWidth, const Rect& R) {
    const int Reach = PenReach(PenWidth);
    const double X1 = R.Left - Reach, X2 = R.Right + Reach, Y1 = R.Top - Reach,
                 Y2 = R.Bottom + Reach;
    const double Dx = B.X - A.X, Dy = B.Y - A.Y;
    double T0 = 0, T1 = 1;
    const auto Clip = [&](double P, double Q) {
        if (P == 0) return Q >= 0;
        const double T = Q / P;
        if (P < 0) {
            if (T > T1) return false;
            T0 = std::max(T0, T);
        } else {
            if (T < T0) return false;
            T1 = std::min(T1, T);
        }
        return true;
    };
    return Clip(-Dx, A.X - X1) && Clip(Dx, X2 - A.X) && Clip(-Dy, A.Y - Y1) && Clip(Dy, Y2 - A.Y) &&
           T0 <= T1;
}

// Adds the picture blocks a line may cover, piece by piece.
void AddLine(std::vector<Rect>& Out, TPoint A, TPoint B, int PenWidth, int Size) {
    const double Dx = B.X - A.X, Dy = B.Y - A.Y;
    const double Length = std::sqrt(Dx * Dx + Dy * Dy) / 4.0;  // in picture pixels
    const int Pieces = std::max(1, static_cast<int>(std::ceil(Length / PieceLength)));
    TPoint From = A;
    for (int K = 1; K <= Pieces; ++K) {
        const TPoint To = K == Pieces
                              ? B
                              : TPoint{A.X + static_cast<int>(std::lround(Dx * K / Pieces)),
                                       A.Y + static_cast<int>(std::lround(Dy * K / Pieces))};
        const Rect R = ToBlocks(LineBounds(From, To, PenWidth), Size);
        if (R.Width() > 0 && R.Height() > 0) Out.push_back(R);
        From = To;
    }
}

// Joins rectangles while that costs little more drawing than keeping them apart.
void Merge(std::vector<Rect>& Rects) {
    bool Joined = true;
    while (Joined) {
        Joined = false;
        for (std::size_t I = 0; I < Rects.size() && !Joined; ++I) {
            for (std::size_t J = I + 1; J < Rects.size(); ++J) {
                const Rect U = Union(Rects[I], Rects[J]);
                if (Area(U) <= Area(Rects[I]) + Area(Rects[J]) + MergeSlack) {
                    Rects[I] = U;
                    Rects.erase(Rects.begin() + static_cast<std::ptrdiff_t>(J));
                    Joined = true;
                    break;
                }
            }
        }
    }
}

// Cuts rectangles into tiles that fit the scratch bitmap.
void AddTiles(std::vector<Rect>& Out, const Rect& R) {
    for (int Y = R.Top; Y < R.Bottom; Y += MaxTile)
        for (int X = R.Left; X < R.Right; X += MaxTile)
            Out.push_back({X, Y, std::min(X + MaxTile, R.Right), std::min(Y + MaxTile, R.Bottom)});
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

// Reduces the 4W x 4H scratch picture inside its border to W x H pixels of Target at (Left,
// Top): each pixel the truncated mean of the truncated means of its block's four 2 x 2 quarters,
// as two halvings give. All but the last step are plain passes over a row of bytes that the
// compiler vectorises; neighbouring pixels are three bytes apart.
void Reduce(TBitmap& Scratch, TBitmap& Target, int Left, int Top, int W, int H,
            std::vector<std::uint16_t>& Work) {
    constexpr std::size_t Skip = 3 * Border;                 // bytes of the scratch's left border
    const std::size_t N = static_cast<std::size_t>(W) * 12;  // bytes of a render row of the tile
    Work.resize(4 * N);
    // Four rows of Work that never overlap.
    std::uint16_t* __restrict Upper =
        Work.data();  // render rows 0 + 1 of the block, then the block sums
    std::uint16_t* __restrict Lower = Upper + N;  // render rows 2 + 3
    std::uint16_t* __restrict UpperMeans =
        Lower + N;  // at 6i + c: the first halving's pixel i of rows 0-1
    std::uint16_t* __restrict LowerMeans = UpperMeans + N;
    for (int J = 0; J < H; ++J) {
        const std::uint8_t* R[4];
        for (int K = 0; K < 4; ++K) R[K] = Scratch.ScanLine(Border + 4 * J + K) + Skip;
        for (std::size_t T = 0; T < N; ++T)
            Upper[T] = static_cast<std::uint16_t>(R[0][T] + R[1][T]);
        for (std::size_t T = 0; T < N; ++T)
            Lower[T] = static_cast<std::uint16_t>(R[2][T] + R[3][T]);
        // N is at least 12, so the bounds below do not wrap.
        // Sums stay far below 65536: taken in 16 bits, the compiler keeps eight to a register.
        for (std::size_t T = 0; T < N - 3; ++T)
            UpperMeans[T] = std::uint16_t(std::uint16_t(Upper[T] + Upper[T + 3]) >> 2);
        for (std::size_t T = 0; T < N - 3; ++T)
            LowerMeans[T] = std::uint16_t(std::uint16_t(Lower[T] + Lower[T + 3]) >> 2);
        for (std::size_t T = 0; T < N - 9; ++T)
            Upper[T] = static_cast<std::uint16_t>(UpperMeans[T] + UpperMeans[T + 6] +
                                                  LowerMeans[T] + LowerMeans[T + 6]);
        std::uint8_t* D = Target.ScanLine(Top + J) + 3 * static_cast<std::size_t>(Left);
        for (int I = 0; I < W; ++I)
            for (int C = 0; C < 3; ++C)
                D[3 * I + C] = static_cast<std::uint8_t>(Upper[12 * I + C] >> 2);
    }
}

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
// Glyphs may reach a little beyond the box that measuring gives (a side bearing, a descent).
int TextPadX(const TClockPainter::Face& F) { return F.FontPixelHeight / 4 + Safety; }
int TextPadY(const TClockPainter::Face& F) { return F.FontPixelHeight / 8 + Safety; }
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

std::vector<TClockRect> TClockPainter::ChangedBlocks(const Face& Old, const Face& New) {
    std::vector<Rect> Blocks;
    const int Size = New.Size;
    if (New.ShowText && Old.Text != New.Text) {
        const int PadX = TextPadX(New), PadY = TextPadY(New);
        const auto Padded = [&](Rect R) {
            return ToBlocks({R.Left - PadX, R.Top - PadY, R.Right + PadX, R.Bottom + PadY}, Size);
        };
        Rect Box = New.TextBox();
        if (Box == Old.TextBox()) {
            // The same box: only the glyphs from the first that differs on are new (the clock's
            // text changes at its end).
            std::size_t Common = 0;
            while (Common < New.Text.size() && Common < Old.Text.size() &&
                   New.Text[Common] == Old.Text[Common])
                ++Common;
            if (Common > 0) Box.Left += Measure_.Canvas().TextWidth(New.Text.substr(0, Common));
            Blocks.push_back(Padded(Box));
        } else {
            Blocks.push_back(Padded(Box));
            Blocks.push_back(Padded(Old.TextBox()));
        }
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
        AddLine(Blocks, Centre, H.From, H.Width, Size);
        AddLine(Blocks, Centre, H.To, H.Width, Size);
    }
    std::erase_if(Blocks, [](const Rect& R) { return R.Width() <= 0 || R.Height() <= 0; });
    Merge(Blocks);
    return Blocks;
}

void TClockPainter::DrawTile(const Face& F, const TClockRect& Tile, TBitmap& Target) {
    const ClockGeometry& G = F.G;
    // The tile's part of the face, in render pixels; everything is drawn moved by (-X0, -Y0).
    const int X0 = 4 * Tile.Left - Border, Y0 = 4 * Tile.Top - Border;
    const Rect Area{X0, Y0, 4 * Tile.Right + Border, 4 * Tile.Bottom + Border};
    const auto Touches = [&](const Rect& R) { return Intersects(R, Area); };

    TBitmap& Scratch = Scratch_;
    TCanvas& Canvas = Scratch.Canvas();
    if (Scratch.Width() == 0) {
        // Made once at its largest; each tile then uses as much of it as it needs.
        Scratch.SetPixelFormat(pf24bit);
        Scratch.SetSize(4 * MaxTile + 2 * Border, 4 * MaxTile + 2 * Border);
    }
    const DialCover Cover = CoverOf(G, Area);
    // Wholly inside the dial, its fill is all there is below the rest.
    Canvas.Brush.Color = Cover == DialCover::Inside ? F.Colors.Face : F.Back;
    Scratch.SetSize(Area.Width(), Area.Height());

    Canvas.Brush.Color = F.Colors.Face;
    if (Cover == DialCover::Across) {
        Canvas.Pen.Color = F.Colors.Rim;
        Canvas.Pen.Width = G.RimWidth;
        Canvas.Ellipse(G.RimWidth - X0, G.RimWidth - Y0, G.S - G.RimWidth - X0,
                       G.S - G.RimWidth - Y0);
    }

    if (F.ShowText) {
        const int PadX = TextPadX(F), PadY = TextPadY(F);
        const Rect Box = F.TextBox();
        if (Touches({Box.Left - PadX, Box.Top - PadY, Box.Right + PadX, Box.Bottom + PadY})) {
            Canvas.Font.Color = F.Colors.Text;
            Canvas.Font.Name = u"Verdana";
            Canvas.Font.Size = G.FontSize;
            Canvas.TextOut(F.TextAt.X - X0, F.TextAt.Y - Y0, F.Text);
        }
    }

    // A zero-length line of a one-pixel pen draws nothing: such dots are left out altogether.
    const auto Dots = [&](const auto& Centres, TColor Color, int Width) {
        if (Width <= 1) return;
        Canvas.Pen.Color = Color;
        Canvas.Pen.Width = Width;
        for (const TPoint& P : Centres) {
            if (!Touches(LineBounds(P, P, Width))) continue;
            Canvas.MoveTo(P.X - X0, P.Y - Y0);
            Canvas.LineTo(P.X - X0, P.Y - Y0);
        }
    };
    Dots(F.MinuteDots, F.Colors.MinuteDot, G.MinuteDotWidth);
    Dots(F.HourDots, F.Colors.HourDot, G.HourDotWidth);

    const TPoint Centre{G.C, G.C};
    const auto Hand = [&](TPoint End, TColor Color, int Width) {
        if (!LineTouches(Centre, End, Width, Area)) return;
        Canvas.Pen.Color = Color;
        Canvas.Pen.Width = Width;
        Canvas.MoveTo(Centre.X - X0, Centre.Y - Y0);
        Canvas.LineTo(End.X - X0, End.Y - Y0);
    };
    Hand(F.Hands.Hour, F.Colors.HourHand, G.HourHandWidth);
    Hand(F.Hands.Minute, F.Colors.MinuteHand, G.MinuteHandWidth);
    Hand(F.Hands.Second, F.Colors.SecondHand, G.SecondHandWidth);

    Reduce(Scratch, Target, Tile.Left, Tile.Top, Tile.Width(), Tile.Height(), Sums_);
}

void TClockPainter::DrawAll(const Face& F, TBitmap& Target) {
    std::vector<Rect> Tiles;
    AddTiles(Tiles, {0, 0, F.Size, F.Size});
    for (const Rect& T : Tiles) DrawTile(F, T, Target);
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
    // From here on Size is the picture's edge.
    Size = ClockPictureSize(Size);
    if (Size == 0) {
        MakeEmpty();
        return Changed_;
    }

    std::unique_ptr<Face> F;
    try {
        F = std::make_unique<Face>(Plan(Size, ShowText, Time, Back, Colors));
    } catch (...) {
        // The face itself cannot be drawn (its text cannot be measured, say): the empty picture.
        MakeEmpty();
        return Changed_;
    }

    const bool InPlace =
        Target.PixelFormat() == pf24bit && Target.Width() == Size && Target.Height() == Size;
    if (InPlace && Last_ && LastTarget_ == &Target && Last_->SameLook(*F)) {
        std::vector<Rect> Blocks = ChangedBlocks(*Last_, *F);
        long long Total = 0;
        for (const Rect& R : Blocks) Total += Area(R);
        // Beyond half the picture, tiles laid edge to edge draw it for less.
        if (Total * 2 > static_cast<long long>(Size) * Size) Blocks.assign(1, {0, 0, Size, Size});
        std::vector<Rect> Tiles;
        for (const Rect& R : Blocks) AddTiles(Tiles, R);
        try {
            for (const Rect& T : Tiles) DrawTile(*F, T, Target);
        } catch (...) {
            MakeEmpty();
            return Changed_;
        }
        Changed_ = std::move(Blocks);
        Last_ = std::move(F);
        return Changed_;
    }

    if (InPlace) {
        try {
            DrawAll(*F, Target);
        } catch (...) {
            MakeEmpty();
            return Changed_;
        }
        Changed_.assign(1, {0, 0, Size, Size});
    } else {
        // A new picture: Target keeps the old one until the new one is complete.
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetWidth(Size);
        Picture.SetHeight(Size);
        try {
            DrawAll(*F, Picture);
        } catch (...) {
            MakeEmpty();
            return Changed_;
        }
        Target.Assign(std::move(Picture));
    }
    Last_ = std::move(F);
    LastTarget_ = &Target;
    return Changed_;
}
