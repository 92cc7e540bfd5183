#include "platform/ui/TextMeasurer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/testing/ExitRace.h"
#include "platform/ui/FixedMetricsTextMeasurer.h"
#include "platform/ui/Font.h"

namespace ui {
namespace {

// The messaging engine's thread measures the rows of the messages it stores;
// it may do so while the process exits, after the app returned from main and
// the statics go. It measures with the living measurer, never one the
// teardown destroyed.
TEST(TextMeasurerTest, OutlivesTheProcessExit) {
    foundation::testing::expectUsableWhileExiting(
        [] { TextMeasurer::setCurrent(std::make_shared<FixedMetricsTextMeasurer>()); },
        [] { (void)TextMeasurer::current().size("消息", Font::system(14), 200); });
}

}  // namespace
}  // namespace ui
