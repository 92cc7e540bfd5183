// Status codes: texts, pictures, the closed set and the chat's state.

#include "questions/chat/QuestionStatus.h"

#include <gtest/gtest.h>

namespace questions {
namespace {

// One case: the two inputs, then the expected result of each of the four functions checked in the
// loop.
struct Row {
    const char* status;
    const char* currentNo;
    const char* text;
    const char* picture;
    bool closed;
    const char* chatState;
};

TEST(QuestionStatus, TableOfCodes) {
    // "0", "1" and "4" appear with and without a handler, because their display text depends on
    // it. The last three rows are values the table doesn't list, the empty text among them; they
    // must stay open and pass through as the chat state unchanged.
    const Row rows[] = {
        {"0", "", "待处理", "TDShortProDetailStatus1.png", false, "0"},
        {"0", "张伟", "处理中", "TDShortProDetailStatus1.png", false, "0"},
        {"1", "", "待处理", "TDShortProDetailStatus1.png", false, "1"},
        {"1", "张伟", "处理中", "TDShortProDetailStatus1.png", false, "1"},
        {"2", "张伟", "", "TDShortProDetailStatus1.png", false, "2"},
        {"3", "张伟", "已结案", "TDShortProDetailStatus3.png", true, "3"},
        {"4", "张伟", "已退单", "TDShortProDetailStatus1.png", true, "4"},
        {"4", "", "退单待撤单", "TDShortProDetailStatus2.png", true, "4"},
        {"5", "", "已撤单", "TDShortProDetailStatus3.png", true, "5"},
        {"6", "张伟", "待结案", "TDShortProDetailStatus2.png", false, "2"},
        {"7", "", "待阅", "TDShortProDetailStatus1.png", false, "7"},
        {"9", "", "", "TDShortProDetailStatus1.png", false, "9"},
        {"", "", "", "TDShortProDetailStatus1.png", false, ""},
        {"20150601", "", "", "TDShortProDetailStatus1.png", false, "20150601"},
    };
    for (const Row& r : rows) {
        // Names the failing row, for example "4/" for a returned question without a handler.
        SCOPED_TRACE(std::string(r.status) + "/" + r.currentNo);
        EXPECT_EQ(questionStatusDisplayText(r.status, r.currentNo), r.text);
        EXPECT_EQ(questionStatusPicture(r.status, r.currentNo), r.picture);
        EXPECT_EQ(isClosedQuestionStatus(r.status), r.closed);
        EXPECT_EQ(chatStateOfQuestionStatus(r.status), r.chatState);
    }
}

// The own text ignores the handler: "0" reads "待分配" here, while the display text is "待处理" or
// "处理中". "4_1" is only a picture key and so has no text.
TEST(QuestionStatus, OwnTextsWithoutTheHandlerRule) {
    EXPECT_EQ(questionStatusText("0"), "待分配");
    EXPECT_EQ(questionStatusText("1"), "待处理");
    EXPECT_EQ(questionStatusText("4"), "已退单");
    EXPECT_EQ(questionStatusText("4_1"), "");
    EXPECT_EQ(questionStatusText("2"), "");
}

}  // namespace
}  // namespace questions
