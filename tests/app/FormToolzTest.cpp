// Centring arithmetic and CenterForm over the headless screen.
#include <gtest/gtest.h>

#include "platform/headless/Headless.h"
#include "toolbox/FormToolz.h"

namespace {

struct OffsetCase {
    int Work, Window, Expected;
};

TEST(CenteredOffset, HalvesTheDifferenceTowardZero) {
    const OffsetCase Cases[] = {
        {1920, 265, 827},  // 1655 halved
        {300, 487, -93},   // -187 halved toward zero, not -94
        {1040, 289, 375},  // a top taskbar 40 high on a 1080 screen
        {1920, 1920, 0},  {0, 1, 0},
        {0, 3, -1},       {2147483647, -2147483647 - 1, 2147483647},  // no overflow at the extremes
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CenteredOffset(C.Work, C.Window), C.Expected) << C.Work << " - " << C.Window;
}

class CenterFormTest : public ::testing::Test {
protected:
    void SetUp() override { Headless::Reset(); }
    void TearDown() override { Headless::Reset(); }
    TForm Form;
};

TEST_F(CenterFormTest, ReadsTheWorkAreaOnceForEachAxis) {
    Headless::SetFrame(16, 39);
    Form.SetClientWidth(249);   // outer 265
    Form.SetClientHeight(448);  // outer 487
    // The first query answers the width, the second the height.
    Headless::QueueWorkAreas({{0, 0, 1920, 5000}, {0, 0, 5000, 300}});
    CenterForm(Form);
    EXPECT_EQ(Headless::WorkAreaQueries(), 2);
    EXPECT_EQ(Form.Left(), 827);
    EXPECT_EQ(Form.Top(), -93);
}

TEST_F(CenterFormTest, IgnoresTheWorkAreaOffset) {
    Headless::SetFrame(16, 39);
    Form.SetClientWidth(248);
    Form.SetClientHeight(250);  // outer 289
    Headless::SetWorkArea({0, 40, 1920, 1080});
    CenterForm(Form);
    EXPECT_EQ(Form.Top(), 375);
    EXPECT_EQ(Form.Left(), 828);
}

TEST_F(CenterFormTest, PumpMessagesDispatchesEveryWaitingMessage) {
    std::vector<int> Order;
    Headless::Post([&] {
        Order.push_back(1);
        Headless::Post([&] { Order.push_back(3); });  // posted while pumping: dispatched too
    });
    Headless::Post([&] { Order.push_back(2); });
    PumpMessages();
    EXPECT_EQ(Order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Headless::PendingMessages(), 0u);
}

}  // namespace
