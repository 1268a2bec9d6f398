// HalveBitmap against a plain 2 x 2 average on random pictures, and what the bitmaps promise when
// pixel memory runs out (the drawing layer's own allocations refused through its test seam).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "clock/ClockColors.h"
#include "clock/ClockPainter.h"
#include "clock/ClockToolz.h"
#include "platform/DrawingFaults.h"
#include "unit/CanvasTestSupport.h"

namespace {

using canvas_test::PictureBytes;

// A W x H picture of random bytes. Where the rows are padded (GDI pads them to 4 bytes), the
// padding is random too: the halving must not read it.
std::unique_ptr<TBitmap> RandomPicture(int W, int H, std::mt19937& Random) {
    auto B = std::make_unique<TBitmap>();
    B->SetPixelFormat(pf24bit);
    B->SetWidth(W);
    B->SetHeight(H);
    std::uniform_int_distribution<int> Byte(0, 255);
    const std::ptrdiff_t Stride = H > 1 ? B->ScanLine(1) - B->ScanLine(0) : 3 * W;
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t* Row = B->ScanLine(Y);
        const std::ptrdiff_t Length = Y + 1 < H ? Stride : 3 * W;
        for (std::ptrdiff_t I = 0; I < Length; ++I)
            Row[I] = static_cast<std::uint8_t>(Byte(Random));
    }
    return B;
}

// The plain definition: each channel of each output pixel is the truncated mean of the four
// source pixels of its block.
std::vector<std::uint8_t> ScalarHalf(const std::vector<std::uint8_t>& Source, int W, int H) {
    const int HalfW = W / 2, HalfH = H / 2;
    std::vector<std::uint8_t> Out(std::size_t(HalfW) * HalfH * 3);
    auto At = [&](int X, int Y, int K) { return int(Source[(std::size_t(Y) * W + X) * 3 + K]); };
    for (int Y = 0; Y < HalfH; ++Y)
        for (int X = 0; X < HalfW; ++X)
            for (int K = 0; K < 3; ++K)
                Out[(std::size_t(Y) * HalfW + X) * 3 + K] = static_cast<std::uint8_t>(
                    (At(2 * X, 2 * Y, K) + At(2 * X + 1, 2 * Y, K) + At(2 * X, 2 * Y + 1, K) +
                     At(2 * X + 1, 2 * Y + 1, K)) /
                    4);
    return Out;
}

}  // namespace

TEST(HalveBitmap, MatchesThePlainAverageOnRandomPictures) {
    std::mt19937 Random(20120101);
    struct Size {
        int W, H;
    };
    std::vector<Size> Sizes;
    // Every even width from 2 to 70: odd and even output widths, every remainder of the rows'
    // padding and of the vector loops.
    for (int W = 2; W <= 70; W += 2) Sizes.push_back({W, 2 + (W % 6)});
    // A few large ones, as the clock uses them and beyond.
    for (Size S : {Size{1600, 6}, Size{802, 4}, Size{1602, 2}, Size{2, 400}, Size{3998, 2}})
        Sizes.push_back(S);
    for (const Size& S : Sizes) {
        SCOPED_TRACE(testing::Message() << S.W << " x " << S.H);
        auto Source = RandomPicture(S.W, S.H, Random);
        const std::vector<std::uint8_t> Expected = ScalarHalf(PictureBytes(*Source), S.W, S.H);
        auto Half = HalveBitmap(std::move(Source));
        ASSERT_EQ(Half->Width(), S.W / 2);
        ASSERT_EQ(Half->Height(), S.H / 2);
        EXPECT_EQ(Half->PixelFormat(), pf24bit);
        const std::vector<std::uint8_t> Got = PictureBytes(*Half);
        ASSERT_EQ(Got.size(), Expected.size());
        std::size_t Differ = 0, First = 0;
        for (std::size_t I = 0; I < Got.size(); ++I)
            if (Got[I] != Expected[I] && Differ++ == 0) First = I;
        EXPECT_EQ(Differ, 0u) << "first at byte " << First << " (pixel " << First / 3 << ")";
    }
}

TEST(TBitmapAssign, MovingTakesThePixelsAndEmptiesTheSource) {
    std::mt19937 Random(7);
    auto Source = RandomPicture(30, 14, Random);
    const std::vector<std::uint8_t> Picture = PictureBytes(*Source);
    const std::uint8_t* Pixels = Source->ScanLine(0);
    TBitmap Target;
    Target.SetPixelFormat(pf24bit);
    Target.SetWidth(5);
    Target.SetHeight(5);
    int Changes = 0;
    Target.OnChange = [&](TObject*) { ++Changes; };

    Target.Assign(std::move(*Source));
    EXPECT_EQ(Target.Width(), 30);
    EXPECT_EQ(Target.Height(), 14);
    EXPECT_EQ(Target.PixelFormat(), pf24bit);
    EXPECT_EQ(PictureBytes(Target), Picture);
    EXPECT_EQ(Target.ScanLine(0), Pixels) << "the pixels were copied, not taken";
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Source->Width(), 0);
    EXPECT_EQ(Source->Height(), 0);
    EXPECT_EQ(Source->Surface(), nullptr);
    EXPECT_THROW(Source->ScanLine(0), EInvalidGraphicOperation);

    // Moving an empty bitmap in empties the target; moving a bitmap onto itself changes nothing.
    Target.Assign(std::move(Target));
    EXPECT_EQ(PictureBytes(Target), Picture);
    Target.Assign(std::move(*Source));
    EXPECT_EQ(Target.Width(), 0);
    EXPECT_EQ(Target.Height(), 0);
    EXPECT_EQ(Target.Surface(), nullptr);
}

// ---- lack of memory ----

// The sizes below stay under the drawing layers' pools of reused pixel memory, so every bitmap
// here takes fresh memory and meets the refusal.

// Where each drawing layer takes a bitmap's pixels, pinned: the clock's painter relies on it to
// take a new picture's pixels before it draws.
TEST(OutOfMemory, ASizeChangeTakesPixelsWhereTheDrawingLayerTakesThem) {
    std::mt19937 Random(11);
    auto B = RandomPicture(20, 10, Random);
    const std::vector<std::uint8_t> Picture = PictureBytes(*B);
    {
        DrawingLayer::RefuseAllocations Refuse;
#ifdef _WIN32
        // GDI takes them when the size is set: the change fails whole and nothing changes.
        EXPECT_THROW(B->SetWidth(40), EOutOfResources);
        EXPECT_GT(Refuse.Refused(), 0);
    }
    EXPECT_EQ(B->Width(), 20);
    EXPECT_EQ(PictureBytes(*B), Picture);
#else
        // Cairo takes them on the first touch of a row: the size takes effect, and the rows
        // cannot be had while memory is short.
        EXPECT_NO_THROW(B->SetWidth(40));
        EXPECT_EQ(Refuse.Refused(), 0);
        EXPECT_THROW(B->ScanLine(0), EOutOfResources);
        EXPECT_GT(Refuse.Refused(), 0);
    }
    EXPECT_EQ(B->Width(), 40);
    EXPECT_EQ(B->Height(), 10);
    // Once memory is back they are, in the brush's colour as after any change of size.
    for (int Y = 0; Y < 10; ++Y) {
        const std::uint8_t* Row = B->ScanLine(Y);
        EXPECT_EQ(std::count(Row, Row + 120, 0xFF), 120) << "row " << Y;
    }
#endif
}

// The painter runs out of memory as DrawClock does: memory refused for the new picture's own
// pixels reaches the caller, and the target keeps the picture it had; memory refused for anything
// drawing needs gives the empty picture.
TEST(OutOfMemory, ThePainterLacksMemoryAsDrawClockDoes) {
    constexpr int Size = 36;
    const TDateTime Time = 40909.0 + 36620000.0 / 86400000.0;  // 10:10:20
    const auto Paint = [&](TClockPainter& Painter, TBitmap& Target) {
        Painter.Paint(Target, Size, true, Time, 0xF0CCCC, ClockColors);
    };
    int Total = 0, ForPicture = 0;
    {
        TClockPainter Painter;
        TBitmap Target;
        DrawingLayer::RefuseAllocations Count(1 << 30);
        Paint(Painter, Target);
        ASSERT_EQ(Target.Width(), Size);
        Total = Count.Allocations();
    }
    {
        DrawingLayer::RefuseAllocations Count(1 << 30);
        TBitmap Picture;
        Picture.SetPixelFormat(pf24bit);
        Picture.SetWidth(Size);
        Picture.SetHeight(Size);
        Picture.ScanLine(Size - 1);
        ForPicture = Count.Allocations();
    }
    ASSERT_GT(ForPicture, 0);
    ASSERT_GT(Total, ForPicture) << "drawing took no memory of its own";

    std::mt19937 Random(15);
    int Reached = 0;
    for (int Granted = 0; Granted < Total; ++Granted) {
        SCOPED_TRACE(testing::Message() << Granted << " of " << Total << " allocations granted");
        // Another size than the painter's: a new picture.
        auto Target = RandomPicture(20, 10, Random);
        const std::vector<std::uint8_t> Picture = PictureBytes(*Target);
        TClockPainter Painter;
        DrawingLayer::RefuseAllocations Refuse(Granted);
        try {
            Paint(Painter, *Target);
            EXPECT_EQ(Target->Width(), 0);
            EXPECT_EQ(Target->Height(), 0);
        } catch (const EOutOfResources&) {
            ++Reached;
            ASSERT_EQ(Target->Width(), 20);
            EXPECT_EQ(PictureBytes(*Target), Picture);
        }
        EXPECT_GT(Refuse.Refused(), 0);
    }
    EXPECT_EQ(Reached, ForPicture) << "only the picture's own pixels reach the caller";
}

TEST(OutOfMemory, ACopyThatCannotGetPixelsKeepsTheTargetsPicture) {
    std::mt19937 Random(12);
    auto Source = RandomPicture(24, 8, Random);
    auto Target = RandomPicture(10, 6, Random);
    PictureBytes(*Source);  // the source's own rows are in place before memory runs out
    const std::vector<std::uint8_t> Picture = PictureBytes(*Target);
    {
        DrawingLayer::RefuseAllocations Refuse;
        EXPECT_THROW(Target->Assign(*Source), EOutOfResources);
        EXPECT_GT(Refuse.Refused(), 0);
    }
    EXPECT_EQ(Target->Width(), 10);
    EXPECT_EQ(Target->Height(), 6);
    EXPECT_EQ(PictureBytes(*Target), Picture);
}

TEST(OutOfMemory, AFailedHalvingReportsTheLack) {
    std::mt19937 Random(13);
    auto Source = RandomPicture(40, 20, Random);
    PictureBytes(*Source);
    DrawingLayer::RefuseAllocations Refuse;
    EXPECT_THROW(HalveBitmap(std::move(Source)), EOutOfResources);
    EXPECT_GT(Refuse.Refused(), 0);
}

// DrawClock asks for memory a few times (the large drawing, each halving). Refusing each one in
// turn: a refusal while drawing gives an empty target (the drawing is all or nothing); a refusal
// in a halving reaches the caller, and the target keeps the picture it had.
TEST(OutOfMemory, DrawClockKeepsTheTargetsPictureWhenAHalvingLacksMemory) {
    constexpr int Size = 36;                                   // drawn at 144 x 144
    const TDateTime Time = 40909.0 + 36620000.0 / 86400000.0;  // 10:10:20
    auto Draw = [&](TBitmap& Target) {
        DrawClock(Target, Size, true, Time, 0xF0CCCC, 0x808080, 0xFFFFFF, 0x008000, 0x0000FF,
                  0x808080, 0x808080, 0x0000FF, 0x808080);
    };
    // How many allocations drawing the clock takes, and how many of them the drawing itself.
    int Total = 0, ForDrawing = 0;
    {
        TBitmap Target;
        DrawingLayer::RefuseAllocations Count(1 << 30);
        Draw(Target);
        Total = Count.Allocations();
    }
    {
        DrawingLayer::RefuseAllocations Count(1 << 30);
        auto Big = RenderClock(4 * Size, true, Time, 0xF0CCCC, 0x808080, 0xFFFFFF, 0x008000,
                               0x0000FF, 0x808080, 0x808080, 0x0000FF, 0x808080);
        ASSERT_EQ(Big->Width(), 4 * Size);
        ForDrawing = Count.Allocations();
    }
    ASSERT_GT(ForDrawing, 0);
    ASSERT_GT(Total, ForDrawing) << "the halvings took no memory of their own";

    std::mt19937 Random(14);
    for (int Granted = 0; Granted < Total; ++Granted) {
        SCOPED_TRACE(testing::Message() << Granted << " of " << Total << " allocations granted");
        auto Target = RandomPicture(Size, Size, Random);
        const std::vector<std::uint8_t> Picture = PictureBytes(*Target);
        DrawingLayer::RefuseAllocations Refuse(Granted);
        if (Granted < ForDrawing) {
            EXPECT_NO_THROW(Draw(*Target));
            EXPECT_EQ(Target->Width(), 0);
            EXPECT_EQ(Target->Height(), 0);
        } else {
            EXPECT_THROW(Draw(*Target), EOutOfResources);
            ASSERT_EQ(Target->Width(), Size);
            ASSERT_EQ(Target->Height(), Size);
            EXPECT_EQ(PictureBytes(*Target), Picture);
        }
        EXPECT_GT(Refuse.Refused(), 0);
    }
    // With memory enough, the same steps give the picture.
    TBitmap Target;
    Draw(Target);
    EXPECT_EQ(Target.Width(), Size);
}
