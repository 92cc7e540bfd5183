#include "platform/ui/ScreenTimer.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "platform/foundation/AppState.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/UiTestEnvironment.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

class Counter : public View {
  public:
    int ticks = 0;
};

struct ScreenTimerTest : ::testing::Test {
    ~ScreenTimerTest() override { foundation::AppState::setInBackground(false); }
    testing::UiTestEnvironment ui;
};

TEST_F(ScreenTimerTest, TicksEveryIntervalAndRestsInTheBackground) {
    auto counter = std::make_shared<Counter>();
    auto timer = screenTimer(counter.get(), 1s, [](Counter& self) { ++self.ticks; });
    ui.advance(2);
    EXPECT_EQ(counter->ticks, 2);

    foundation::AppState::setInBackground(true);
    ui.advance(30);
    EXPECT_EQ(counter->ticks, 2) << "nothing wakes for a screen in the background";
    foundation::AppState::setInBackground(false);
    ui.advance(0);
    EXPECT_EQ(counter->ticks, 3) << "the missed steps come back as one";
    ui.advance(1);
    EXPECT_EQ(counter->ticks, 4);
}

TEST_F(ScreenTimerTest, EndsItselfOnceItsTargetIsGone) {
    auto counter = std::make_shared<Counter>();
    auto timer = screenTimer(counter.get(), 1s, [](Counter& self) { ++self.ticks; });
    std::weak_ptr<Counter> gone = counter;
    counter.reset();
    EXPECT_TRUE(gone.expired()) << "the timer must not keep its target";
    ui.advance(1);
    EXPECT_FALSE(timer->isValid());
}

}  // namespace
}  // namespace ui
