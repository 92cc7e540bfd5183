// The process actions: the withdrawal asks first and takes an optional
// reason, the rating sheet offers the levels the server allows, urging needs
// a handler; the chat's hook runs them and closes the chat's actions; the
// trail's sentences, times and failures, and its picture.

#include <gtest/gtest.h>

#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "processes/actions/TDShortProFlowViewController.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/testing/ProcessTest.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "ui/controls/testing/LongTexts.h"
#include "ui/controls/NavigationBarStyle.h"

namespace processes {
namespace {

using foundation::Json;

// Runs the actions against a recording server: a request lands in server->calls, and its callback
// runs when the test answers it by method name. The prompts keep the hints and alerts shown, and
// kinds collects what the process reports to its owner.
class ActionsTest : public testing::ProcessTest {
  protected:
    // The window is created by the first call and reused by later ones, so a test can make several
    // processes. kinds is shared too and gathers the reports of all of them. "NOBODY" is the
    // handler id that counts as no handler.
    std::shared_ptr<TDShortProIMProcess> make(Json info) {
        if (!window) {
            host = std::make_shared<ui::ViewController>();
            window = ui.showWindow(host);
        }
        auto p = std::make_shared<TDShortProIMProcess>(
            app(), server, [this]() -> ui::View* { return host->view(); }, "NOBODY");
        p->proInfo = std::move(info);
        p->handleMethodResult = [this](int kind, const Json&) { kinds.push_back(kind); };
        return p;
    }
    std::vector<int> kinds;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
};

// The first round cancels, the next two confirm, once without and once with a reason.
TEST_F(ActionsTest, AWithdrawalAsksFirstAndSendsTheReasonTyped) {
    auto p = make({{"sid", "S1"}, {"current_handler_id", "13800000002"}});
    p->RetreatShortProAction();
    auto alert = p->retreatAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(server->calls.empty());
    alert->clickButton(alert->cancelButtonIndex());
    // The process sends 100 ms after the tap, so 0.2 s is enough for a request wrongly queued by
    // the cancel button to show up in the check below.
    ui.advance(0.2);
    EXPECT_TRUE(server->calls.empty());

    // The empty reason has to go through as well: the request is sent with an empty text, not held
    // back or sent without the member.
    for (const char* reason : {"", "不需要了"}) {
        p->RetreatShortProAction();
        p->retreatAlert()->textFieldAtIndex(0)->setText(reason);
        p->retreatAlert()->clickButton(p->retreatAlert()->firstOtherButtonIndex());
        // The request leaves only after the delay; answering before this step would find nothing
        // to answer.
        ui.advance(0.2);
        ASSERT_TRUE(server->answer("retreatSpInfo", {{"status", "0"}}));
        // The success hint is delayed by the same 100 ms, so the clock moves once more before the
        // hints are read.
        ui.advance(0.2);
    }
    const auto sent = server->paramsOf("retreatSpInfo");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["retreat_content"], "");
    EXPECT_EQ(sent[1]["retreat_content"], "不需要了");
    // One report for each confirmed withdrawal and none for the cancelled one.
    EXPECT_EQ(kinds, (std::vector<int>{1, 1}));
    EXPECT_EQ(prompts->hints().back(), "撤单成功");
}

// Three kinds of failure, one for each action: a refusal with the server's own text, a transport
// error, and a refusal without a text. None of them may reach handleMethodResult.
TEST_F(ActionsTest, FailuresSayWhyAndReportNothing) {
    auto p = make({{"sid", "S1"}, {"current_handler_id", "13800000002"}});
    p->RetreatShortProByContent("");
    // The server's desc takes the place of the built-in failure text.
    server->answer("retreatSpInfo", {{"status", "1"}, {"desc", "流程已结案"}});
    EXPECT_EQ(prompts->alerts().back().message, "流程已结案");
    p->EndShortProReq("3", "5");
    server->answer("endSpInfo", nullptr, foundation::Status::error("offline"));
    EXPECT_EQ(prompts->alerts().back().message,
              "短流程结案失败，服务器或网络异常。请检查网络设置，或联系系统管理人员。");
    p->alertShortProAction();
    // Without a desc the built-in text is used, in an alert that carries a title and a second
    // button. The other two actions above check the message alone.
    server->answer("urgeSpInfo", {{"status", "2"}});
    EXPECT_EQ(prompts->alerts().back().title, "温馨提示");
    EXPECT_EQ(prompts->alerts().back().otherButtons, std::vector<std::string>{"确定"});
    EXPECT_TRUE(kinds.empty());
}

// An empty handler id and the configured placeholder are both refused before a request is made; a
// real id goes through to the server.
TEST_F(ActionsTest, UrgingNeedsAHandler) {
    for (const char* handler : {"", "NOBODY"}) {
        auto p = make({{"sid", "S1"}, {"current_handler_id", handler}});
        p->alertShortProAction();
        EXPECT_EQ(prompts->alerts().back().message, "当前尚未分配处理人不能催单");
    }
    // Checked after both refused rounds, so neither of them may have sent anything.
    EXPECT_TRUE(server->calls.empty());
    auto p = make({{"sid", "S1"}, {"current_handler_id", "13800000002"}});
    p->alertShortProAction();
    // Urging asks nothing first and sends at once, so the clock need not move before the
    // parameters are read.
    EXPECT_EQ(server->paramsOf("urgeSpInfo")[0], (Json{{"sid", "S1"}, {"user_id", testing::kSubmitter}}));
    server->answer("urgeSpInfo", {{"status", "0"}});
    ui.advance(0.2);
    // Just the accepted urge reports its kind; the two refusals above leave no entry.
    EXPECT_EQ(kinds, std::vector<int>{3});
    EXPECT_EQ(prompts->hints().back(), "催单成功");
}

// A level's title is a word: of another type it is an empty title, never data.
TEST_F(ActionsTest, OnlyATextTitlesALevel) {
    // The four titles are a number, an array, an object and null. ISCANCLICK is sent as the text
    // "1" and still counts as choosable, so each level gets its button.
    auto p = make({{"sid", "S1"}});
    Json levels = Json::array();
    for (const Json& title : {Json(15), Json::array({1}), Json{{"a", 1}}, Json(nullptr)})
        levels.push_back({{"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", title}, {"ISCANCLICK", "1"}});
    p->endShortProActionSheet(levels);
    ASSERT_TRUE(p->currentSheet());
    // Four levels and the cancel button, which is added last.
    ASSERT_EQ(p->currentSheet()->numberOfButtons(), 5);
    // Stops before index 4, since the cancel button there does have a title.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p->currentSheet()->buttonTitleAtIndex(i), "") << i;
}

// The one level has ISCANCLICK "0" and is left out, so button 0 is the cancel button. With no
// level ids stored, index 0 is already out of range and the choice ends there.
TEST_F(ActionsTest, ASheetWithNoChoosableLevelSendsNothing) {
    auto p = make({{"sid", "S1"}});
    p->endShortProActionSheet(Json::array({{{"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "差"}, {"ISCANCLICK", "0"}}}));
    ASSERT_TRUE(p->currentSheet());
    EXPECT_EQ(p->currentSheet()->numberOfButtons(), 1);
    p->currentSheet()->clickButton(0);
    // Far longer than the 100 ms between a choice and its request.
    ui.advance(1);
    EXPECT_TRUE(server->calls.empty());
}

// One trail entry with the sentence and opinion expected from it. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct FlowCase {
    const char* name;
    Json entry;
    const char* line;
    const char* desc;
};

// Runs the step reader on its own, without a screen or a server.
class FlowSteps : public ::testing::TestWithParam<FlowCase> {};

// An opinion of a single blank means that the entry carries no reason.
TEST_P(FlowSteps, ReadAsTheTrailShowsThem) {
    const auto step = shortProFlowStep(GetParam().entry);
    EXPECT_EQ(step.statusLabel, GetParam().line);
    EXPECT_EQ(step.desc, GetParam().desc);
}

// The cases cover the rules that are easy to break: PRE_STATUS "0" wins over OPR_TYPE "1"; a
// missing receiver leaves the sentence open after "至"; an unknown code gives no sentence but keeps
// its reason; the number 5 reads like the text "5", while null names and reasons count as absent.
INSTANTIATE_TEST_SUITE_P(
    Codes, FlowSteps,
    ::testing::Values(
        FlowCase{"CreatedWhateverTheCode", {{"PRE_STATUS", "0"}, {"OPR_TYPE", "1"}, {"PRE_HANDLER_NAME", "李娜"}},
                 "李娜创建", " "},
        FlowCase{"HandedOverWithoutAReceiver", {{"OPR_TYPE", "1"}, {"PRE_HANDLER_NAME", "王芳"}}, "王芳转派至", " "},
        FlowCase{"Done", {{"OPR_TYPE", "2"}, {"PRE_HANDLER_NAME", "王芳"}, {"REASON", "已换内存"}}, "王芳办结",
                 "办结意见:已换内存"},
        FlowCase{"Returned", {{"OPR_TYPE", "6"}, {"PRE_HANDLER_NAME", "王芳"}, {"CUR_HANDLER_NAME", "李娜"}},
                 "王芳退单李娜", " "},
        FlowCase{"Circulated", {{"OPR_TYPE", "7"}, {"PRE_HANDLER_NAME", "王芳"}}, "传阅", " "},
        FlowCase{"TakenBack", {{"OPR_TYPE", "9"}, {"PRE_HANDLER_NAME", "王芳"}, {"CUR_HANDLER_NAME", "张伟"}},
                 "张伟从王芳处取回", " "},
        FlowCase{"UnknownCode", {{"OPR_TYPE", "42"}, {"PRE_HANDLER_NAME", "王芳"}, {"REASON", "x"}}, "", "意见:x"},
        FlowCase{"WrongTypes", {{"OPR_TYPE", 5}, {"PRE_HANDLER_NAME", nullptr}, {"REASON", nullptr}}, "催单", " "}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// The split needs a blank: an ISO time with "T", an empty text and a bare number give two empty
// labels instead of a half-read date.
TEST(FlowTimes, DateAndTimeSplitAtTheBlank) {
    struct Row {
        Json when;
        const char* big;
        const char* small;
    };
    for (const Row& r : {Row{"2026-12-13 09:15:30", "2026/12/13", "09:15:30"},
                         // Without its blank the labels stay empty.
                         Row{"2026-12-13T09:15:30", "", ""}, Row{"", "", ""}, Row{20261213, "", ""}}) {
        // A known code is used so that the time is the only part that varies.
        const auto step = shortProFlowStep({{"OPR_TYPE", "5"}, {"FLOW_TIME", r.when}});
        EXPECT_EQ(step.bigtime, r.big) << r.when.dump();
        EXPECT_EQ(step.smalltime, r.small) << r.when.dump();
    }
}

// Height the label's text takes within its width.
double needLines(const ui::Label& label) {
    return ui::TextMeasurer::current().size(label.text(), label.font(), label.frame().width()).height;
}

// Shows the trail screen in a navigation controller and measures text with Pango, so the wrapping
// and row heights come from real glyph widths.
class TrailTest : public testing::ProcessTest {
  protected:
    // Each call builds a new screen and window, while the server and the prompts stay those of the
    // test. The query is left unanswered, so the test chooses the reply.
    void open() {
        trail = std::make_shared<TDShortProFlowViewController>(app(), server);
        // Has to be set before the window shows the screen, because loading the view sends the
        // query with it.
        trail->sid = "S1";
        auto nav = std::make_shared<ui::NavigationController>(trail);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        ui.advance(0.3);
    }
    // Declared before the screen and the window, so it is destroyed after them and they never
    // outlive the measurer they were laid out with.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDShortProFlowViewController> trail;
    std::shared_ptr<ui::Window> window;
};

// The query carries the sid and nothing else. The four entries differ in code and in which members
// they have, and the snapshot fixes how the rows look and follow each other.
TEST_F(TrailTest, TheStepsInTheServersOrder) {
    open();
    EXPECT_EQ(server->paramsOf("queryShortFlowTrack")[0], (Json{{"sid", "S1"}}));
    server->answer("queryShortFlowTrack",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     Json::array({{{"FLOW_TIME", "2026-12-13 09:00:05"}, {"OPR_TYPE", "0"}, {"PRE_STATUS", "0"},
                                   {"PRE_HANDLER_NAME", "李娜"}, {"CUR_HANDLER_NAME", "王芳"}},
                                  {{"FLOW_TIME", "2026-12-13 09:30:00"}, {"OPR_TYPE", "5"}, {"PRE_STATUS", "1"},
                                   {"PRE_HANDLER_NAME", "李娜"}},
                                  {{"FLOW_TIME", "2026-12-13 10:12:44"}, {"OPR_TYPE", "2"}, {"PRE_STATUS", "1"},
                                   {"PRE_HANDLER_NAME", "王芳"}, {"REASON", "已更换内存条，请确认。"}},
                                  {{"FLOW_TIME", "2026-12-13 10:40:01"}, {"OPR_TYPE", "3"}, {"PRE_STATUS", "2"},
                                   {"PRE_HANDLER_NAME", "李娜"}}})}});
    // Gives the reloaded table time to lay out its rows before the picture is taken.
    ui.advance(0.3);
    ASSERT_EQ(trail->flowList().size(), 4u);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "process_trail"));
}

// With long names and a long opinion each row says all of it: the sentence
// and the opinion wrap, nothing is cut, and the row holds both.
TEST_F(TrailTest, LongNamesAndOpinionsWrapWhole) {
    // The first row has a long name, the second two long names in one sentence, and the third a
    // long name with a 120-character opinion.
    open();
    const std::string asker = controls::testing::longName() + "·" + controls::testing::longName();
    const std::string handler = "王芳·" + controls::testing::longName();
    server->answer("queryShortFlowTrack",
                   {{"status", "0"},
                    {"FLOWLOCUS",
                     Json::array({{{"FLOW_TIME", "2026-12-13 09:00:05"}, {"OPR_TYPE", "0"}, {"PRE_STATUS", "0"},
                                   {"PRE_HANDLER_NAME", asker}},
                                  {{"FLOW_TIME", "2026-12-13 09:10:00"}, {"OPR_TYPE", "1"}, {"PRE_STATUS", "1"},
                                   {"PRE_HANDLER_NAME", asker}, {"CUR_HANDLER_NAME", handler}},
                                  {{"FLOW_TIME", "2026-12-13 10:12:44"}, {"OPR_TYPE", "2"}, {"PRE_STATUS", "1"},
                                   {"PRE_HANDLER_NAME", handler}, {"REASON", controls::testing::longText(120)}}})}});
    ui.advance(0.3);
    ui::TableView& table = *trail->flowTableView();
    // The full sentences, names and operation words joined without separators, in row order.
    const std::string says[] = {asker + "创建", asker + "转派至" + handler, handler + "办结"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The cast fails if the table hands out another cell type, and the assertion stops the
        // test before the labels are read.
        auto* cell = dynamic_cast<questions::TDQuestionFlowCell*>(table.cellForRow({0, i}));
        ASSERT_NE(cell, nullptr);
        const ui::Label& name = *cell->nameLabel();
        EXPECT_EQ(name.text(), says[i]);
        const ui::Label& advise = *cell->clAdvise();
        // Both labels must be at least as high as their text needs at the width they really got;
        // comparing with the frame catches a layout computed for another width.
        for (const ui::Label* label : {&name, &advise}) {
            const double needed =
                ui::TextMeasurer::current().size(label->text(), label->font(), label->frame().width()).height;
            // The small tolerance absorbs floating-point rounding in the frames.
            EXPECT_GE(label->frame().height() + 1e-6, needed) << label->text();
            // A line limit of 0 lets the text take as many lines as it needs.
            EXPECT_EQ(label->numberOfLines(), 0);
        }
        // The opinion starts below the last line of the sentence, however many lines that takes,
        // so the two never overlap.
        EXPECT_GE(advise.frame().minY(), name.frame().minY() + needLines(name) - 1e-6);
        // The opinion's lower edge lies inside the height the table reserves, so the next row
        // cannot cover it.
        EXPECT_LE(advise.frame().maxY(), trail->heightForRow(table, {0, i}));
    }
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "process_trail_long"));
}

// A refusal without a desc shows the fallback text, while an accepted reply with no entries is a
// valid empty trail and raises no alert.
TEST_F(TrailTest, AFailureSaysWhyAndAnEmptyTrailIsQuiet) {
    open();
    server->answer("queryShortFlowTrack", {{"status", "1"}});
    EXPECT_EQ(prompts->alerts().back().message,
              "流程轨迹查询失败，服务器或网络异常。请稍后再试，或联系系统管理人员。");
    // The prompts are shared by both openings, so the count taken here tells whether the second
    // one added an alert.
    const std::size_t alerts = prompts->alerts().size();
    open();
    server->answer("queryShortFlowTrack", {{"status", "0"}, {"FLOWLOCUS", Json::array()}});
    EXPECT_TRUE(trail->flowList().empty());
    EXPECT_EQ(prompts->alerts().size(), alerts);
}

}  // namespace
}  // namespace processes
