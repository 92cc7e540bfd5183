// The trail's step sentences, times and row marks, and its failures.

#include "questions/chat/TDQuestionFlowViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/TextMeasurer.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "questions/chat/testing/QuestionChatTest.h"

namespace questions {
namespace {

using foundation::Json;

// One entry of the server's list and the texts it must give. The sentence is checked as one joined
// string, so a case fixes the words but not where the name ends and the status begins. Json keeps
// the entry's member types, which lets later cases put a number, an object or null where a text
// belongs.
struct StepCase {
    const char* name;
    Json entry;
    const char* line;  // firstShowName + statusLabel
    const char* desc;
};

// Value-parameterised, so each case runs and fails as a test of its own instead of hiding the ones
// behind it.
class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, ReadAsTheTrailShowsThem) {
    // questionFlowStep is a free function of the entry alone, so the wording is tested without a
    // screen or a server.
    const auto step = questionFlowStep(GetParam().entry);
    EXPECT_EQ(step.firstShowName + step.statusLabel, GetParam().line);
    // A step without an opinion has a desc of one blank, not an empty string; the cases expect " "
    // for it.
    EXPECT_EQ(step.desc, GetParam().desc);
}

// Each case reports under its own name, as Codes/Steps.ReadAsTheTrailShowsThem/Urged, so names
// must be unique and hold only letters, digits and underscores. A sentence leaves out what is
// missing: a code that is not known gives the performer alone, and no performer gives the status
// alone. With the code "1" the receiver is a person under a department, or a group under a
// department, and when group and department have the same name it is written once.
INSTANTIATE_TEST_SUITE_P(
    Codes, Steps,
    ::testing::Values(
        StepCase{"Created",
                 {{"OPR_TYPE", "0"}, {"QUESTION_DISPATHER_NAME", "李娜"}, {"QUESTION_OWNER_DEPT", "市场部"},
                  {"QUESTION_OWNER_NAME", "李娜"}},
                 "李娜市场部下的李娜创建", " "},
        StepCase{"SentToAPerson",
                 {{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", "调度"}, {"QUESTION_TO_NAME", "王芳"},
                  {"QUESTION_TO_DEPT", "研发部"}, {"REASON", "请处理"}},
                 "调度转派至研发部下的王芳", "转派意见:请处理"},
        StepCase{"SentToADepartmentOfTheGroupsName",
                 {{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", "调度"},
                  {"QUESTION_TO_DEPT_NAME", "服务台"}, {"QUESTION_TO_GROUP_NAME", "服务台"}},
                 "调度转派至服务台", " "},
        StepCase{"SentToAGroup",
                 {{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", "调度"},
                  {"QUESTION_TO_DEPT_NAME", "研发部"}, {"QUESTION_TO_GROUP_NAME", "网络组"}},
                 "调度转派至研发部下的网络组", " "},
        StepCase{"Urged", {{"OPR_TYPE", "5"}, {"QUESTION_DISPATHER_NAME", "李娜"}}, "李娜催单", " "},
        StepCase{"Closed", {{"OPR_TYPE", "7"}, {"QUESTION_DISPATHER_NAME", "李娜"}, {"REASON", "满意"}},
                 "李娜结案", "结案意见:满意"},
        StepCase{"HandedOver",
                 {{"OPR_TYPE", "12"}, {"QUESTION_DISPATHER_NAME", "王芳"}, {"QUESTION_TO_NAME", "张伟"}},
                 "张伟从王芳处交接取单", " "},
        StepCase{"HandedOn",
                 {{"OPR_TYPE", "13"}, {"QUESTION_DISPATHER_NAME", "王芳"}, {"QUESTION_TO_NAME", "张伟"},
                  {"REASON", "出差"}},
                 "王芳交接转单至张伟", "交接转单意见:出差"},
        StepCase{"TakenBack", {{"OPR_TYPE", "14"}, {"QUESTION_DISPATHER_NAME", "王芳"}}, "王芳取回", " "},
        StepCase{"UnknownCode", {{"OPR_TYPE", "99"}, {"QUESTION_DISPATHER_NAME", "王芳"}}, "王芳", " "},
        StepCase{"NoPerformer", {{"OPR_TYPE", "3"}}, "取单", " "},
        // Members of another type count as absent.
        StepCase{"WrongTypes", {{"OPR_TYPE", 5}, {"QUESTION_DISPATHER_NAME", {{"n", 1}}}, {"REASON", nullptr}},
                 "催单", " "},
        // Names and an opinion are words: a number there is no name.
        StepCase{"NumbersAsNames",
                 {{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", 15}, {"QUESTION_TO_NAME", 7},
                  {"QUESTION_TO_DEPT_NAME", "服务台"}, {"QUESTION_TO_GROUP_NAME", Json::array({1})},
                  {"REASON", 3}},
                 "转派至服务台", " "},
        StepCase{"NumbersAsTheOwner",
                 {{"OPR_TYPE", "0"}, {"QUESTION_OWNER_DEPT", 12}, {"QUESTION_OWNER_NAME", "李娜"}},
                 "李娜创建", " "}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(FlowTimes, DateAndTimeSplitAtTheBlank) {
    // The day's dashes become slashes and the time behind the blank loses its fraction, but a
    // short time such as "9:5" is not padded.
    struct Row {
        Json when;
        const char* big;
        const char* small;
    };
    // The last row gives a number, not a text; it leaves both labels empty as the empty text does,
    // although its digits could be read as a day.
    for (const Row& r : {Row{"2015-03-04 09:15:30", "2015/03/04", "09:15:30"},
                         Row{"2015-03-04 09:15:30.123", "2015/03/04", "09:15:30"},
                         Row{"2015-03-04 9:5", "2015/03/04", "9:5"},
                         // Without its blank the time gives empty labels.
                         Row{"2015-03-04T09:15:30", "", ""}, Row{"", "", ""}, Row{20150304, "", ""}}) {
        // The code is there only to make an ordinary entry; the labels compared come from
        // SWITCH_DATA.
        const auto step = questionFlowStep({{"OPR_TYPE", "5"}, {"SWITCH_DATA", r.when}});
        // The dumped value names the failing row, since all rows share this one line.
        EXPECT_EQ(step.bigtime, r.big) << r.when.dump();
        EXPECT_EQ(step.smalltime, r.small) << r.when.dump();
    }
}

// Opens the trail over a question's chat. Tests answer queryFlowLocus themselves after push()
// returns, so each decides what the new screen receives.
class Trail : public testing::QuestionChatTest {
  protected:
    std::shared_ptr<TDQuestionFlowViewController> push() {
        openQuestion("1", kExpert);
        auto flow = std::make_shared<TDQuestionFlowViewController>(env.app(), server);
        // Set before the push, so that the screen already has its question when it comes up.
        flow->questionId = "Q1";
        nav->pushViewController(flow, false);
        settle();
        return flow;
    }
};

TEST_F(Trail, OnlyTheFirstRowIsMarked) {
    auto flow = push();
    EXPECT_EQ(flow->title(), "流程轨迹");
    // The newest step comes first. The third element is a text, not an object, and still counts as
    // a row, as the size of 3 below shows.
    server->answer("queryFlowLocus",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     {{{"OPR_TYPE", "5"}, {"QUESTION_DISPATHER_NAME", "李娜"}, {"SWITCH_DATA", "2015-03-04 09:15:30"}},
                      {{"OPR_TYPE", "3"}, {"QUESTION_DISPATHER_NAME", "王芳"}, {"SWITCH_DATA", "2015-03-04 09:00:00"}},
                      "not an entry"}}});
    // An ASSERT, because the test goes on to index the list and must stop here if it is short.
    ASSERT_EQ(flow->flowList().size(), 3u);
    auto& table = *flow->flowTableView();
    for (int row = 0; row < 2; ++row) {
        // The index is section 0 and then the row. Only the two real entries are looked at.
        auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(flow->cellForRow(table, {0, row}));
        ASSERT_NE(cell, nullptr);
        // Row 0 shows its arrow and row 1 hides it.
        EXPECT_EQ(cell->arrow()->isHidden(), row != 0);
    }
    // A row without an opinion is one blank's height plus 47.
    EXPECT_DOUBLE_EQ(flow->heightForRow(table, {0, 1}), flow->flowList()[1].cellHeight + 47);
}

// A transfer to a long-named department: the sentence wraps, the opinion
// follows under it, and the row is as tall as both.
TEST_F(Trail, ATransferWrapsAndItsOpinionStaysInTheRow) {
    auto flow = push();
    server->answer("queryFlowLocus",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     {{{"OPR_TYPE", "1"}, {"QUESTION_DISPATHER_NAME", "李娜"},
                       {"QUESTION_TO_DEPT", "华东区网络运维中心第二分部"},
                       {"QUESTION_TO_NAME", "王芳·欧阳慕容诸葛上官司马端木"},
                       {"REASON", "属于二分部辖区，请王芳跟进处理并反馈结果。"},
                       {"SWITCH_DATA", "2015-03-04 09:15:30"}}}}});
    // Guards the row index 0 used below.
    ASSERT_EQ(flow->flowList().size(), 1u);
    auto& table = *flow->flowTableView();
    auto cell = std::dynamic_pointer_cast<TDQuestionFlowCell>(flow->cellForRow(table, {0, 0}));
    ASSERT_NE(cell, nullptr);
    const ui::Label& sentence = *cell->nameLabel();
    // The receiver's name must be there in full: wrapping, not shortening, is what makes room for
    // it.
    EXPECT_NE(sentence.text().find("王芳·欧阳慕容诸葛上官司马端木"), std::string::npos);
    // Measured afresh with the label's own font and width, so the expected height follows the text
    // and does not repeat the screen's own figure.
    const double needed =
        ui::TextMeasurer::current().size(sentence.text(), sentence.font(), sentence.frame().width()).height;
    // Checks the test's own data: with a sentence that fits in fewer lines, the comparisons below
    // would pass without showing any wrapping.
    ASSERT_GT(needed, 40) << "the sentence takes three lines or more";
    // The small term absorbs rounding in the floating-point heights.
    EXPECT_GE(sentence.frame().height() + 1e-6, needed);
    const ui::Rect opinion = cell->clAdvise()->frame();
    // The opinion must start below the measured sentence: with 60 points needed, at kNameY + 60 or
    // lower.
    EXPECT_GE(opinion.minY() + 1e-6, TDQuestionFlowCell::kNameY + needed);
    // The row's height comes from a separate call, so this ties the cell's layout to the height
    // the table is told.
    EXPECT_LE(opinion.maxY(), flow->heightForRow(table, {0, 0}));
}

TEST_F(Trail, FailuresLeaveItEmptyUnderAnAlert) {
    // A null reply comes with error set and without it, which separates a failed request from an
    // answered one that has no content.
    struct Row {
        Json reply;
        bool error;
        const char* alert;
    };
    // Four ways to fail: the request itself, an answer without content, a refusal with its reason,
    // and a refusal without one. Only the reason sent by the server is shown as it is; the others
    // get fixed texts. The four texts all differ, so an alert left from the round before cannot
    // satisfy the next.
    const Row rows[] = {
        {nullptr, true, "查询流程轨迹失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。"},
        {nullptr, false, "查询流程轨迹失败，服务器异常。请稍后再试，或联系系统管理人员。"},
        {{{"status", "1"}, {"desc", "无权查看"}}, false, "无权查看"},
        {{{"status", "1"}}, false, "查询流程轨迹失败，服务器或网络异常。请稍后再试，或联系系统管理人员。"},
    };
    for (const Row& r : rows) {
        // Each round gets a new screen, so an empty list is not left over from an earlier reply.
        auto flow = push();
        server->answer("queryFlowLocus", r.reply,
                       r.error ? foundation::Status::error("offline") : foundation::Status::ok());
        EXPECT_EQ(lastAlert(), r.alert);
        EXPECT_TRUE(flow->flowList().empty());
        // Takes this round's screens off the stack before the next push() opens the question
        // again.
        nav->popToRootViewController(false);
        settle();
    }
}

}  // namespace
}  // namespace questions
