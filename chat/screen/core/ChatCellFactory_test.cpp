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

// A question's or a work item's notice from the server is stored by reception
// with 0 for its height too; measured here it shows, it is not a row of no
// height.
TEST_F(ChatRowHeightTest, AServerNoticeWithoutAStoredHeightIsMeasured) {
    const chatcore::testing::FakeChatEngine engine;
    const chatcore::ChatRowMetrics metrics{&app, &engine};
    for (const char* from : {"5001", "10035001"}) {
        MessageInfo row = textRow(std::string("notice-") + from, "0.000000");
        row.mStyle = "1001";
        row.mQueSubtype = "51";
        row.mFrom = from;
        row.mBigImageOrRecordURL = "model_1";
        EXPECT_GT(metrics.textHeight(row), 30) << from;
    }
}

TEST(ChatCellFactoryVariants, AStyleWithAVariantIsToldApartByItInPlaceOfTheSubtype) {
    chatcore::ChatCellFactory cells({});
    auto kind = [](const char* name) {
        chatcore::ChatRowKind k;
        k.name = name;
        return k;
    };
    cells.add("1001", "1", kind("question text"));
    cells.add("1006", "7", kind("flow"));
    cells.add("1006", "", kind("any flow"));
    cells.setVariant("1006", [](const MessageInfo& row) { return row.mQueState.value_or(""); });
    auto row = [](const char* style, const char* subtype, const char* state) {
        MessageInfo r;
        r.mStyle = style;
        r.mQueSubtype = subtype;
        r.mQueState = state;
        return r;
    };
    const struct {
        MessageInfo row;
        const char* kind;  // null: the fallback
    } cases[] = {
        {row("1006", "1", "7"), "flow"},
        {row("1006", "7", "3"), "any flow"},       // the subtype no longer decides
        {row("1001", "1", "7"), "question text"},  // other styles keep their subtype
        {row("1001", "2", "7"), nullptr},
    };
    for (const auto& c : cases) {
        const chatcore::ChatRowKind* found = cells.kindFor(c.row);
        if (!c.kind)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found ? found->name : "", c.kind);
    }
}

}  // namespace
