// The monthly feedback: the month texts, the controls by viewer, the score
// checks, writing, amending and grading against the server calls, and its
// picture.

#include <gtest/gtest.h>

#include "platform/ui/Keyboard.h"
#include "projects/feedback/FeedbackRules.h"
#include "projects/feedback/TDFeedbackCell.h"
#include "projects/feedback/TDFeedbackListViewController.h"
#include "projects/testing/ProjectTest.h"

namespace projects {
namespace {

using foundation::Json;

// Covers both year turns, and "2016.3", which is read without its zero and written back with it. A
// dash in place of the point, a month 13 and an empty text give nothing, and "0001.01" has no
// month before it.
TEST(FeedbackMonths, SteppingAndPickingGiveOneMonthText) {
    struct Step {
        const char* from;
        int delta;
        std::optional<std::string> to;
    } steps[] = {{"2016.12", 1, "2017.01"}, {"2017.01", -1, "2016.12"}, {"2016.3", 1, "2016.04"},
                 {"2016.03", -1, "2016.02"}, {"2016-03", 1, std::nullopt}, {"2016.13", 1, std::nullopt},
                 {"", 1, std::nullopt},       {"0001.01", -1, std::nullopt}};
    for (const auto& s : steps)
        EXPECT_EQ(stepMonth(s.from, s.delta), s.to) << s.from << " " << s.delta;
    // "3" and "03" must give the same text, so that two months can be compared as plain strings.
    EXPECT_EQ(pickedMonth("2016", "3"), "2016.03");
    EXPECT_EQ(pickedMonth("2016", "03"), "2016.03");
    EXPECT_EQ(pickedMonth("2016", "12"), "2016.12");
    EXPECT_EQ(pickedMonth("2016", "13"), std::nullopt);
    EXPECT_EQ(pickedMonth("", "3"), std::nullopt);
}

TEST(FeedbackControlsTable, WhoSeesWhichControl) {
    // own is "1" on the viewer's own row, status "0" while it is ungraded, and open "1" while its
    // score entry is showing; left out, the entry counts as closed.
    auto row = [](const char* own, const char* status, const char* open = "0") {
        return Json{{"IS_USER", own}, {"COM_STATUS", status}, {"IsShowAdd", open}};
    };
    // p says whether grading is open, m whether the viewer is a manager. In the sixth case grading
    // is closed to a manager, so the box shows but takes no typing. The seventh is a manager's own
    // ungraded row, the one case here with both grade and amend. In the eighth the entry is open
    // and submit replaces the grade button.
    struct Case {
        Json row;
        bool p, m;
        FeedbackControls want;  // grade, mark, enabled, add, amend
    } cases[] = {
        {row("1", "0"), true, false, {false, false, false, false, true}},
        {row("1", "0"), false, false, {false, false, false, false, false}},
        {row("1", "1"), true, false, {false, true, false, false, false}},
        {row("0", "0"), true, true, {true, false, false, false, false}},
        {row("0", "1"), true, true, {false, true, true, false, false}},
        {row("0", "0"), false, true, {false, true, false, false, false}},
        {row("1", "0"), true, true, {true, false, false, false, true}},
        {row("0", "0", "1"), true, true, {false, true, true, true, false}},
        {row("0", "0"), true, false, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const FeedbackControls got = feedbackControls(c.row, c.p, c.m);
        // Compared field by field so that a failure names the control; the row and both flags are
        // printed with it.
        EXPECT_EQ(got.gradeBtn, c.want.gradeBtn) << c.row.dump() << c.p << c.m;
        EXPECT_EQ(got.markView, c.want.markView) << c.row.dump() << c.p << c.m;
        EXPECT_EQ(got.scoreEnabled, c.want.scoreEnabled) << c.row.dump() << c.p << c.m;
        EXPECT_EQ(got.addBtn, c.want.addBtn) << c.row.dump() << c.p << c.m;
        EXPECT_EQ(got.amentBtn, c.want.amentBtn) << c.row.dump() << c.p << c.m;
    }
}

TEST(FeedbackScores, ChecksInTheirOrderAndTheNumberSent) {
    // The last three cases fix the order of the checks: an empty entry against an empty grade is a
    // repeat, and only against "80" does it reach the request for a score. "-1" fails on its sign
    // and "101" on the range, yet both get the same alert.
    struct Case {
        const char* entry;
        const char* grade;
        const char* refusal;
        const char* sent;
    } cases[] = {{"100", "", "", "100"},
                 {"0", "", "", "0"},
                 {" 42", "", "", "42"},
                 {"101", "", "请输入0-100以内的分数", ""},
                 {"-1", "", "请输入0-100以内的分数", ""},
                 {"500", "", "请输入0-100以内的分数", ""},
                 {"42abc", "", "请输入0-100以内的分数", ""},
                 {"abc", "", "请输入0-100以内的分数", ""},
                 {"90", "90", "不能重复提交相同分数", ""},
                 {"", "", "不能重复提交相同分数", ""},
                 {"", "80", "请输入分数", ""}};
    for (const auto& c : cases) {
        const ScoreCheck check = checkScore(c.entry, c.grade);
        EXPECT_EQ(check.refusal, c.refusal) << c.entry;
        EXPECT_EQ(check.score, c.sent) << c.entry;
    }
}

class FeedbackTest : public testing::ProjectTest {
  protected:
    // Leaves the first list request unanswered, so that each test gives the reply it needs.
    std::shared_ptr<TDFeedbackListViewController> open() {
        auto screen = std::make_shared<TDFeedbackListViewController>(context(), "P1");
        show(screen);
        return screen;
    }
    // own fills IS_USER and status COM_STATUS, the two fields that decide the row's controls. An
    // ungraded record has status "0" and an empty grade.
    static Json record(const char* id, const char* who, const char* phone, const char* own, const char* status,
                       const char* grade, const char* text) {
        return {{"FEEDBACK_ID", id}, {"FEEDBACK_INFO", text}, {"GRADE", grade}, {"COM_STATUS", status},
                {"IS_USER", own},    {"PHONE_NO", phone},     {"NAME", who},     {"DEPT", "项目组"},
                {"CREATE_TIME", "2026-01-05 09:30:00"}};
    }
    // canWrite goes out as IS_FEEDBAKC. The member test below expects the input box with "0" there
    // and no input box with "1", so read the value and not the parameter's name.
    static Json list(const char* permission, const char* manager, const char* canWrite, Json rows) {
        return {{"STATUS", "0"}, {"SCORE_PERMISSI", permission}, {"IS_CUSMANAGER", manager},
                {"IS_FEEDBAKC", canWrite}, {"FEEDBACKLIST", std::move(rows)}};
    }
};

TEST_F(FeedbackTest, AMemberWritesAmendsAndANewOneStaysNew) {
    signIn(testing::kMember);
    auto screen = open();
    EXPECT_EQ(screen->title(), "月度反馈");
    // Taken from the screen, so the request is checked against whatever month it opened on.
    const std::string month = screen->month();
    ASSERT_EQ(month.size(), 7u);
    EXPECT_EQ(server->paramsOf("monthlyFeedBackList")[0], (Json{{"pro_circle_id", "P1"}, {"month", month}}));
    server->answer("monthlyFeedBackList", list("1", "0", "0", Json::array()));
    settle();
    EXPECT_TRUE(screen->isShowInput());
    EXPECT_FALSE(screen->inputView()->isHidden());
    EXPECT_FALSE(screen->backLabel()->isHidden());

    screen->submitFeedback();  // nothing typed
    EXPECT_EQ(alertTexts().back(), "请输入反馈内容");
    screen->setFeedbackText("   ");
    EXPECT_FALSE(screen->backLabel()->isHidden());  // blanks still show the placeholder
    screen->setFeedbackText("完成机房勘察");
    EXPECT_TRUE(screen->backLabel()->isHidden());
    screen->submitFeedback();
    // The whole object is compared, so a feedback_id in a first submission would fail here.
    EXPECT_EQ(server->paramsOf("memberMonthlyFeedBack")[0], (Json{{"pro_circle_id", "P1"}, {"context", "完成机房勘察"}}));
    server->answer("memberMonthlyFeedBack", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "提交成功");
    EXPECT_EQ(screen->contentStr(), "");
    // The list that follows the submission holds the new row and "1" for IS_FEEDBAKC, which puts
    // the input box away.
    server->answer("monthlyFeedBackList",
                   list("1", "0", "1", Json::array({record("F1", "王芳", "13800000002", "1", "0", "", "完成机房勘察")})));
    settle();
    EXPECT_TRUE(screen->inputView()->isHidden());

    // The tag is the base plus the row number. Amending row 0 brings the input box back with that
    // row's text and holds its id, F1, for the next submission.
    screen->amentFeedbackContent(TDFeedbackCell::kAmendTag + 0);
    EXPECT_FALSE(screen->inputView()->isHidden());
    EXPECT_EQ(screen->contentTextV()->text(), "完成机房勘察");
    EXPECT_EQ(screen->feedbackId(), "F1");
    EXPECT_TRUE(matches("monthly_feedback_amend"));
    screen->setFeedbackText("完成机房勘察与布线");
    screen->submitFeedback();
    // Index 1 is the second submission, the amend, and it must name the feedback it changes.
    EXPECT_EQ(server->paramsOf("memberMonthlyFeedBack")[1]["feedback_id"], "F1");
    server->answer("memberMonthlyFeedBack", {{"STATUS", "0"}});
    // The amend is done: the next feedback is a new one, not another amend.
    EXPECT_FALSE(screen->feedbackId());
    server->answer("monthlyFeedBackList", list("1", "0", "0", Json::array()));
    screen->setFeedbackText("另一条");
    screen->submitFeedback();
    EXPECT_FALSE(server->paramsOf("memberMonthlyFeedBack")[2].contains("feedback_id"));

    // The third submission is still waiting for its answer here. Row 5 is not in the list, so the
    // tap must leave the typed text alone; the last check of this test would show a change.
    screen->amentFeedbackContent(TDFeedbackCell::kAmendTag + 5);  // no such row
    server->answer("memberMonthlyFeedBack", {{"STATUS", "3"}, {"DESC", "本月已提交反馈"}});
    EXPECT_EQ(alertTexts().back(), "本月已提交反馈");
    EXPECT_EQ(screen->contentStr(), "另一条");  // a failed submission keeps the text
}

TEST_F(FeedbackTest, AMonthChangeForgetsTheAmendAndStepsTheMonth) {
    auto screen = open();
    server->answer("monthlyFeedBackList",
                   list("1", "1", "1", Json::array({record("F1", "张伟", "13800000001", "1", "0", "", "周报")})));
    // Starts an amend on row 0 so that there is an id for the month change to drop.
    screen->amentFeedbackContent(TDFeedbackCell::kAmendTag);
    ASSERT_TRUE(screen->feedbackId());
    const std::string month = screen->month();
    screen->getFeedbackList();  // still on its way when the month changes
    screen->getTopMonthData();
    EXPECT_FALSE(screen->feedbackId());
    EXPECT_EQ(screen->month(), stepMonth(month, -1).value());
    // The month left behind answers late: its rows never show under the new month.
    server->answer("monthlyFeedBackList",
                   list("1", "1", "1", Json::array({record("F1", "张伟", "13800000001", "1", "0", "", "周报")})));
    EXPECT_TRUE(screen->dataAry().empty());
    // The newest request must name the month now shown, not the one left behind.
    EXPECT_EQ(server->paramsOf("monthlyFeedBackList").back()["month"], screen->month());
    screen->getBottomMonthData();
    EXPECT_EQ(screen->month(), month);
    // The picker's month without its zero is the month shown: nothing fetched.
    const std::size_t fetched = server->paramsOf("monthlyFeedBackList").size();
    const std::string year = month.substr(0, 4);
    // Going through a number drops the zero: "03" becomes "3". From October to December there is
    // no zero to drop, and the check holds all the same.
    const std::string bare = std::to_string(std::stoi(month.substr(5)));
    screen->pickerChose(year, bare);
    EXPECT_EQ(server->paramsOf("monthlyFeedBackList").size(), fetched);
    // Another month does fetch, and the request carries the padded text, not the picker's "3".
    screen->pickerChose("2016", "3");
    EXPECT_EQ(screen->month(), "2016.03");
    EXPECT_EQ(server->paramsOf("monthlyFeedBackList").back()["month"], "2016.03");
}

TEST_F(FeedbackTest, TheManagerGradesARow) {
    // The three rows cover a manager's cases: F1 is a member's ungraded row, F2 is already graded
    // 80 and F3 is the manager's own, still ungraded.
    auto screen = open();
    server->answer("monthlyFeedBackList",
                   list("1", "1", "1",
                        Json::array({record("F1", "王芳", "13800000002", "0", "0", "", "完成机房勘察"),
                                     record("F2", "刘洋", "13800000004", "0", "1", "80", "整理需求清单，形成方案初稿"),
                                     record("F3", "张伟", "13800000001", "1", "0", "", "协调客户")})));
    settle();
    EXPECT_EQ(screen->gradeAry(), (std::vector<std::string>{"", "80", ""}));
    EXPECT_TRUE(matches("monthly_feedback_manager"));

    screen->showMarkView(TDFeedbackCell::kGradeTag + 0);
    EXPECT_EQ(screen->selectTextNum(), 0);
    // The open entry is kept in the row's own data as IsShowAdd, which feedbackControls reads to
    // show the submit button.
    EXPECT_EQ(screen->dataAry()[0]["IsShowAdd"], "1");
    // Measured with row 0's entry open; the list has to come back to this height once the keyboard
    // is gone.
    const double listTop = screen->listTableView()->frame().origin.y;
    screen->showMarkView(TDFeedbackCell::kGradeTag + 2);  // closes row 0's entry
    EXPECT_EQ(screen->dataAry()[0]["IsShowAdd"], "0");
    EXPECT_EQ(screen->selectTextNum(), 2);
    // The keyboard rose for row 2's score: the list moved up to keep the row above it.
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    EXPECT_LT(screen->listTableView()->frame().origin.y, listTop);
    settle();
    EXPECT_TRUE(matches("monthly_feedback_grading"));
    // Ending the editing puts the keyboard away, which must undo the list's move.
    screen->view()->endEditing(true);
    settle();
    EXPECT_EQ(screen->listTableView()->frame().origin.y, listTop);
    // Row 2's entry had closed row 0's, so it is opened again before a score is typed.
    screen->showMarkView(TDFeedbackCell::kGradeTag + 0);

    // The refused "101" must send nothing: the first cusManagerScore request checked below is the
    // one for " 90", with its blank removed.
    screen->textFieldDidChange(TDFeedbackCell::kScoreTag + 0, "101");
    screen->addGradeForFeedback(TDFeedbackCell::kSubmitTag + 0);
    EXPECT_EQ(alertTexts().back(), "请输入0-100以内的分数");
    screen->textFieldDidChange(TDFeedbackCell::kScoreTag + 0, " 90");
    screen->addGradeForFeedback(TDFeedbackCell::kSubmitTag + 0);
    EXPECT_EQ(server->paramsOf("cusManagerScore")[0], (Json{{"feedback_id", "F1"}, {"score", "90"}}));
    server->answer("cusManagerScore", {{"STATUS", "0"}});
    EXPECT_EQ(prompts->hints().back(), "评价成功");
    // The accepted score is written into the row at once, with no new list answered in between,
    // and the entry closes.
    EXPECT_EQ(screen->dataAry()[0]["GRADE"], "90");
    EXPECT_EQ(screen->dataAry()[0]["COM_STATUS"], "1");
    EXPECT_EQ(screen->dataAry()[0]["IsShowAdd"], "0");
    // Now that the row's grade is "90", the same score is a repeat. The request count staying at 1
    // shows that it was stopped before the server.
    screen->textFieldDidChange(TDFeedbackCell::kScoreTag + 0, "90");
    screen->addGradeForFeedback(TDFeedbackCell::kSubmitTag + 0);
    EXPECT_EQ(alertTexts().back(), "不能重复提交相同分数");
    EXPECT_EQ(server->paramsOf("cusManagerScore").size(), 1u);

    // Row 1 already has a grade, so its box takes typing without an entry being opened. "70"
    // differs from "80" and is sent; the server's refusal must leave the old grade in place.
    screen->textFieldDidChange(TDFeedbackCell::kScoreTag + 1, "70");
    screen->addGradeForFeedback(TDFeedbackCell::kSubmitTag + 1);
    server->answer("cusManagerScore", {{"STATUS", "3"}, {"DESC", "该月已不能评分"}});
    EXPECT_EQ(alertTexts().back(), "该月已不能评分");
    EXPECT_EQ(screen->dataAry()[1]["GRADE"], "80");  // kept
    // Row 9 is past the three rows, so the count stays at the two requests sent so far.
    screen->addGradeForFeedback(TDFeedbackCell::kSubmitTag + 9);  // no such row
    EXPECT_EQ(server->paramsOf("cusManagerScore").size(), 2u);
}

TEST_F(FeedbackTest, RowHeightsFollowTheText) {
    // One short line falls under the 20 pt minimum or meets it, giving 20 + 80 = 100.
    EXPECT_EQ(feedbackRowHeight("周报", 320), 100);
    const std::string text(300, 'W');
    // 290 is the list width of 320 less the 30 that feedbackRowHeight takes off.
    const double h = ui::TextMeasurer::current().size(text, ui::Font::system(16), 290).height;
    // Makes sure the text really outgrows the minimum; otherwise the next check would pass without
    // testing any growth.
    ASSERT_GT(h, 20);
    EXPECT_EQ(feedbackRowHeight(text, 320), std::max(h + 80, 100.0));
}

}  // namespace
}  // namespace projects
