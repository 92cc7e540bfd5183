// The flow track: the sentence of each operation with and without its
// target, the transfer's reason, the times; the screen's rows, its picture
// and its failures; long names wrap inside the fixed row.

#include "business/track/TDBusHistoryViewController.h"

#include "business/testing/BusinessTest.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "ui/controls/NavigationBarStyle.h"

namespace business {
namespace {

using foundation::Json;

TEST(BusinessTrackSentences, EachOperationWithAndWithoutItsTarget) {
    struct Case {
        Json entry;
        const char* content;
    } cases[] = {
        {{{"OPR_TYPE", "0"}, {"OPERATOR", "张伟"}}, "张伟取回商机单"},
        {{{"OPR_TYPE", "1"}, {"OPERATOR", "张伟"}, {"TO_NAME", "王芳"}}, "张伟指派王芳为项目经理 生成商机单"},
        {{{"OPR_TYPE", "1"}, {"OPERATOR", "张伟"}}, "生成商机单"},
        {{{"OPR_TYPE", "2"}, {"PROJECT_CIRCLE", "智慧园区"}}, "商机单关联的项目圈智慧园区成立"},
        {{{"OPR_TYPE", "2"}}, "商机单关联的项目圈成立"},
        {{{"OPR_TYPE", "3"}, {"OPERATOR", "王芳"}}, "项目经理王芳申请结案"},
        {{{"OPR_TYPE", "4"}, {"OPERATOR", "王芳"}}, "项目经理王芳结案评价"},
        {{{"OPR_TYPE", "5"}, {"OPERATOR", "王芳"}, {"TO_NAME", "张伟"}}, "王芳退回商机单至张伟"},
        {{{"OPR_TYPE", "5"}, {"OPERATOR", "王芳"}}, "王芳退回商机单"},
        {{{"OPR_TYPE", "6"}, {"OPERATOR", "王芳"}}, ""},
        {{{"OPR_TYPE", "7"}, {"OPERATOR", "张伟"}}, "张伟提出商机"},
        {{{"OPR_TYPE", "8"}, {"TO_NAME", "王芳"}}, "系统自动转派至商机管理员王芳"},
        {{{"OPR_TYPE", "8"}}, "系统自动转派至商机管理员"},
        {{{"OPR_TYPE", "9"}, {"OPERATOR", "王芳"}, {"TO_NAME", "刘洋"}}, "王芳将商机单转派给商机管理员刘洋"},
        {{{"OPR_TYPE", "9"}, {"OPERATOR", "王芳"}}, "王芳将商机单转派给商机管理员"},
        {{{"OPR_TYPE", "10"}, {"OPERATOR", "王芳"}}, "商机管理员王芳将商机单转入责任圈"},
        {{{"OPR_TYPE", "11"}, {"OPERATOR", "王芳"}}, "商机管理员王芳申请办结"},
        {{{"OPR_TYPE", "12"}, {"OPERATOR", "张伟"}}, "商机发起人张伟结案评价"},
        {{{"OPR_TYPE", "13"}, {"OPERATOR", "张伟"}}, ""},
        {{{"OPERATOR", "张伟"}}, ""},
        {{{"OPR_TYPE", Json::array()}, {"OPERATOR", "张伟"}}, ""},  // no code
        {{{"OPR_TYPE", "7"}, {"OPERATOR", Json::array()}}, "提出商机"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(businessTrackRow(c.entry).content, c.content) << c.entry.dump();
}

TEST(BusinessTrackSentences, NamesAndReasonsAreOnlyTexts) {
    // A name or a reason of another type counts as absent.
    for (const Json& value : {Json(15), Json::array({1, 7}), Json{{"a", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "7"}, {"OPERATOR", value}}).content, "提出商机");
        EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "5"}, {"OPERATOR", "王芳"}, {"TO_NAME", value}}).content,
                  "王芳退回商机单");
        EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "9"}, {"REASON", value}}).reason, "转派理由：");
    }
}

TEST(BusinessTrackSentences, ATransferCarriesItsReasonLine) {
    EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "9"}, {"REASON", "区域调整"}}).reason, "转派理由：区域调整");
    EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "9"}}).reason, "转派理由：");
    EXPECT_EQ(businessTrackRow({{"OPR_TYPE", "11"}, {"REASON", "x"}}).reason, std::nullopt);
}

TEST(BusinessTrackSentences, OnlyAFullTimeGivesDateAndTime) {
    const auto full = businessTrackRow({{"OPR_TIME", "2026-12-31 23:59:01"}});
    EXPECT_EQ(full.bigTime, "2026/12/31");
    EXPECT_EQ(full.smallTime, "23:59:01");
    for (const char* time : {"2026-12-31", "", "2026-12-31 23:59", "2026/12/31 23:59:01", "abcd-ef-gh ij:kl:mn"}) {
        const auto row = businessTrackRow({{"OPR_TIME", time}});
        EXPECT_EQ(row.bigTime, "") << time;
        EXPECT_EQ(row.smallTime, "") << time;
    }
}

class TrackTest : public testing::BusinessTest {
  protected:
    void open() {
        track = std::make_shared<TDBusHistoryViewController>(app(), fake);
        track->businessId = "NB7";
        auto nav = std::make_shared<ui::NavigationController>(track);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        ui.advance(0.3);
    }
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDBusHistoryViewController> track;
    std::shared_ptr<ui::Window> window;
};

TEST_F(TrackTest, TheOperationsNewestFirstWithTheCurrentOneMarked) {
    open();
    EXPECT_EQ(track->title(), "流程轨迹");
    EXPECT_EQ(fake->fieldsOf("qryBusinessTrack"), std::vector<Json>{(Json{{"business_id", "NB7"}})});
    EXPECT_EQ(prompts->waitingTexts().back(), "加载中");
    ASSERT_TRUE(fake->answer(
        "qryBusinessTrack",
        {{"STATUS", "0"},
         {"TRACE_LIST",
          Json::array({{{"OPR_TYPE", "11"}, {"OPERATOR", "刘洋"}, {"OPR_TIME", "2026-12-13 11:20:00"}},
                       {{"OPR_TYPE", "9"}, {"OPERATOR", "王芳"}, {"TO_NAME", "刘洋"},
                        {"REASON", "区域调整"}, {"OPR_TIME", "2026-12-13 10:05:12"}},
                       {{"OPR_TYPE", "8"}, {"OPERATOR", "系统"}, {"TO_NAME", "王芳"},
                        {"OPR_TIME", "2026-12-13 09:00:01"}},
                       {{"OPR_TYPE", "7"}, {"OPERATOR", "张伟"}, {"OPR_TIME", "2026-12-13 09:00:00"}}})}}));
    ui.advance(0.3);
    EXPECT_FALSE(prompts->waiting());
    ASSERT_EQ(track->dataAry().size(), 4u);
    auto* first = dynamic_cast<questions::TDQuestionFlowCell*>(
        track->listTableView()->cellForRow(ui::IndexPath{0, 0}));
    auto* second = dynamic_cast<questions::TDQuestionFlowCell*>(
        track->listTableView()->cellForRow(ui::IndexPath{0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->arrow()->isHidden());
    EXPECT_TRUE(second->arrow()->isHidden());
    EXPECT_TRUE(first->clAdvise()->isHidden());
    EXPECT_FALSE(second->clAdvise()->isHidden());
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_track"));
}

TEST_F(TrackTest, LongNamesWrapInTheirRowAndTheReasonFollows) {
    open();
    const std::string admin = "王芳·欧阳慕容诸葛上官司马端木";
    ASSERT_TRUE(fake->answer(
        "qryBusinessTrack",
        {{"STATUS", "0"},
         {"TRACE_LIST",
          Json::array({{{"OPR_TYPE", "8"}, {"TO_NAME", admin}, {"OPR_TIME", "2026-12-13 09:00:01"}},
                       {{"OPR_TYPE", "9"}, {"OPERATOR", admin}, {"TO_NAME", "刘洋"},
                        {"REASON", "区域调整"}, {"OPR_TIME", "2026-12-13 10:05:12"}}})}}));
    ui.advance(0.3);
    auto* sentenceRow = dynamic_cast<questions::TDQuestionFlowCell*>(
        track->listTableView()->cellForRow(ui::IndexPath{0, 0}));
    auto* reasonRow = dynamic_cast<questions::TDQuestionFlowCell*>(
        track->listTableView()->cellForRow(ui::IndexPath{0, 1}));
    ASSERT_TRUE(sentenceRow && reasonRow);
    // The whole sentence, the administrator's name too, inside the row.
    const ui::Label& sentence = *sentenceRow->nameLabel();
    const ui::Size whole = ui::TextMeasurer::current().size(sentence.text(), sentence.font(), sentence.frame().width());
    EXPECT_GT(whole.height, 30) << "the sentence takes two lines";
    EXPECT_GE(sentence.frame().height(), whole.height);
    ui::TableView& table = *track->listTableView();
    EXPECT_LE(sentence.frame().maxY(), track->heightForRow(table, {0, 0}));
    // A transfer's reason line starts under its sentence and stays in the row.
    const ui::Rect named = reasonRow->nameLabel()->frame();
    const ui::Rect reason = reasonRow->clAdvise()->frame();
    EXPECT_GE(reason.minY(), named.maxY());
    EXPECT_LE(reason.maxY(), track->heightForRow(table, {0, 1}));
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_track_long_names"));
}

// A transfer to an administrator with a long name, for a long reason: the
// row grows, the sentence names the administrator whole and the reason is
// read to its end; nothing ends in "…".
TEST_F(TrackTest, ATransferRowWrapsItsTargetAndItsWholeReason) {
    open();
    const std::string admin = "王芳·欧阳慕容诸葛上官司马端木";
    const std::string target = "刘洋·欧阳慕容诸葛上官司马端木皇甫";
    const std::string why = "区域调整：园区二期的门禁与停车系统改由华东区商机管理员统一跟进，原负责人已调往西南区。";
    ASSERT_TRUE(fake->answer(
        "qryBusinessTrack",
        {{"STATUS", "0"},
         {"TRACE_LIST",
          Json::array({{{"OPR_TYPE", "9"}, {"OPERATOR", admin}, {"TO_NAME", target},
                        {"REASON", why}, {"OPR_TIME", "2026-12-13 10:05:12"}},
                       {{"OPR_TYPE", "7"}, {"OPERATOR", "张伟"}, {"OPR_TIME", "2026-12-13 09:00:00"}}})}}));
    ui.advance(0.3);
    ui::TableView& table = *track->listTableView();
    auto* row = dynamic_cast<questions::TDQuestionFlowCell*>(table.cellForRow(ui::IndexPath{0, 0}));
    ASSERT_NE(row, nullptr);
    const ui::Label& sentence = *row->nameLabel();
    const ui::Label& reason = *row->clAdvise();
    EXPECT_EQ(sentence.text(), admin + "将商机单转派给商机管理员" + target);
    EXPECT_EQ(reason.text(), "转派理由：" + why);
    for (const ui::Label* label : {&sentence, &reason}) {
        const double needed =
            ui::TextMeasurer::current().size(label->text(), label->font(), label->frame().width()).height;
        EXPECT_GE(label->frame().height() + 1e-6, needed) << label->text();
        EXPECT_EQ(label->numberOfLines(), 0);
    }
    EXPECT_GT(reason.frame().height(), 30) << "the reason takes lines of its own";
    EXPECT_GE(reason.frame().minY(), sentence.frame().maxY() - 1e-6);
    EXPECT_GT(track->heightForRow(table, {0, 0}), 70);
    EXPECT_LE(reason.frame().maxY(), track->heightForRow(table, {0, 0}));
    EXPECT_EQ(track->heightForRow(table, {0, 1}), 70);
    EXPECT_TRUE(render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, "business_track_transfer"));
}

TEST_F(TrackTest, AFailureSaysWhyAndAnEmptyTrackIsQuiet) {
    struct Case {
        Json reply;
        foundation::Status error;
        const char* message;
    } cases[] = {
        {nullptr, foundation::Status::error("offline"), "连接失败，请检查你的网络设置。"},
        {nullptr, foundation::Status::ok(), "当前服务器繁忙或网络异常,请稍后再试!"},
        {{{"STATUS", "2"}, {"DESC", "无权查看该商机"}}, foundation::Status::ok(), "无权查看该商机"},
        {{{"STATUS", "1"}}, foundation::Status::ok(), "当前服务器繁忙或网络异常,请稍后再试!"},
    };
    for (const Case& c : cases) {
        open();
        fake->answer("qryBusinessTrack", c.reply, c.error);
        EXPECT_EQ(prompts->alerts().back().title, "温馨提示");
        EXPECT_EQ(prompts->alerts().back().message, c.message);
        EXPECT_TRUE(track->dataAry().empty());
    }
    const std::size_t alerts = prompts->alerts().size();
    open();
    fake->answer("qryBusinessTrack", {{"STATUS", "0"}, {"TRACE_LIST", Json::array()}});
    EXPECT_TRUE(track->dataAry().empty());
    EXPECT_EQ(prompts->alerts().size(), alerts);
}

}  // namespace
}  // namespace business
