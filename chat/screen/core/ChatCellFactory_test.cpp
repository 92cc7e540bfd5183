#include <gtest/gtest.h>

#include "app/testing/CoreServicesTest.h"
#include "chat/screen/core/ChatCellFactory.h"
#include "chat/screen/testing/FakeChatEngine.h"

namespace {

class ChatRowHeightTest : public CoreServicesTest {
  protected:
    static MessageInfo textRow(std::string id, std::string storedHeight) {
        MessageInfo row;
        row.mMessageID = std::move(id);
        row.mMessage = "hello";
        row.mStyle = "1";
        row.mFrom = "2";
        row.mSmallImageURL = std::move(storedHeight);
        return row;
    }
};

TEST_F(ChatRowHeightTest, ARowWithoutAUsableStoredHeightIsMeasured) {
    const chatcore::testing::FakeChatEngine engine;
    const chatcore::ChatRowMetrics metrics{&app, &engine};
    const double measured = app.getAndCacheIMCellHeightForMessage("hello", "probe", "1", "");
    ASSERT_GT(measured, 0);
    // Reception stores 0 when it leaves the measuring to the chat screen; a
    // received text row must not collapse under the next one.
    const struct {
        const char* stored;
        double expected;
    } cases[] = {
        {"97.5", 97.5}, {"0.000000", measured}, {"kovara", measured},
        {"", measured}, {"-3", measured},       {"tall", measured},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto row = textRow("m" + std::to_string(n++), c.stored);
        EXPECT_DOUBLE_EQ(metrics.textHeight(row), c.expected) << c.stored;
    }
}

}  // namespace
