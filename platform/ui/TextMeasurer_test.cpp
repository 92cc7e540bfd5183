#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/Font.h"

namespace ui {
namespace {

// The messaging engine's thread measures the rows of the messages it stores;
// it may do so while the process exits, after the app returned from main and
// the statics go. It measures with the living measurer, never one the
// teardown destroyed.
TEST(TextMeasurerTest, OutlivesTheProcessExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The slot is the measurer's only holder, as in the app.
            TextMeasurer::setCurrent(std::make_shared<FixedMetricsTextMeasurer>());
            std::thread([] {
                for (;;)
                    (void)TextMeasurer::current().size("消息", Font::system(14), 200);
            }).detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ui
