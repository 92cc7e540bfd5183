// The status screen: its state table, the kept detail and the reloads, the
// state button, the room's badge and chat, and its pictures in each state.

#include "processes/status/TDShortProStatusViewController.h"

#include <gtest/gtest.h>

#include "media/VHPhotoBrowser.h"

#include "platform/render/PangoTextMeasurer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/LayoutCheck.h"
#include "processes/ShortProRecord.h"
#include "processes/actions/TDShortProIMProcess.h"
#include "processes/testing/ProcessTest.h"
#include "media/MoviePlayerViewController.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "questions/detail/QueDetailCellView2.h"
#include "questions/detail/QueDetailVoiceCellView.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/testing/LongTexts.h"

namespace processes {
namespace {

using foundation::Json;

// The id given to the screen as im_group_id. The tests use the same string to seed unread
// messages, post notices and check the opened chat, so those steps meet in one room.
constexpr const char* kRoom = "dorva_0_13800000003_0";
// The voice cache and the picture row are both built with this prefix. A clip address that starts
// otherwise is not downloaded, which the tabs test relies on.
constexpr const char* kBase = "http://files.test/dfs/download/M00/";

// The unread badge of a bar button sits above its title's end, whatever the
// count: it never covers a character.
TEST(ShortProDetailRightView, ItsBadgeLeavesTheTitleReadable) {
    // Installs Pango's measurer for the length of the test, because whether a badge touches a
    // title depends on how wide the characters really are.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    struct Case {
        const char* title;
        double fontSize;
    } cases[] = {{"群聊", 15}, {"服务台", 14}, {"项目包", 14}};
    for (const Case& c : cases) {
        // One digit, two digits and a count past 99 give the badge three different widths to fit
        // beside the title.
        for (std::int64_t count : {1, 42, 100}) {
            auto view = std::make_shared<TDShortProDetailRightView>();
            view->setTitle(c.title, c.fontSize);
            view->setBadegeNum(count);
            // No findings give an empty description. Comparing the text instead of a flag makes a
            // failure print which layout finding it was, along with the title and the count.
            EXPECT_EQ(ui::testing::describeFindings(c.title, ui::testing::checkLayout(*view)), "")
                << count;
        }
    }
}

// The state alone does not decide the look. State "5" with a handler reads 处理中 with the third
// icon, and without one it reads 退单待撤单 with the second. States "3" and "4" keep a titled button
// that is disabled.
TEST(ShortProStates, EachStateHasItsHeadAndButton) {
    struct Case {
        const char* s;
        const char* handler;
        const char* icon;
        const char* text;
        int tag;
        bool enabled;
        const char* title;
    } cases[] = {
        {"0", "13800000002", "TDShortProDetailStatus1.png", "待处理", 1, true, "待处理"},
        {"1", "13800000002", "TDShortProDetailStatus1.png", "处理中", 2, true, "结案"},
        {"2", "13800000002", "TDShortProDetailStatus2.png", "申请办结", 2, true, "结案"},
        {"3", "", "TDShortProDetailStatus3.png", "已结案", 3, false, "已结案"},
        {"4", "", "TDShortProDetailStatus3.png", "已撤单", 4, false, "已撤单"},
        {"5", "13800000002", "TDShortProDetailStatus3.png", "处理中", 2, true, "结案"},
        {"5", "", "TDShortProDetailStatus2.png", "退单待撤单", 2, true, "结案"},
    };
    // These are EXPECTs with the state streamed in, so one wrong row is named and the remaining
    // rows still run.
    for (const auto& c : cases) {
        const auto look = shortProStateLook(c.s, c.handler);
        EXPECT_TRUE(look.textShown);
        EXPECT_EQ(look.icon, c.icon) << c.s;
        EXPECT_EQ(look.text, c.text) << c.s;
        EXPECT_EQ(look.buttonTag, c.tag) << c.s;
        EXPECT_EQ(look.buttonEnabled, c.enabled) << c.s;
        EXPECT_EQ(look.buttonTitle, c.title) << c.s;
    }
    // A status outside the table gives neither text nor button. Only the two flags are checked,
    // since the other fields mean nothing when nothing is shown.
    const auto other = shortProStateLook("9", "");
    EXPECT_FALSE(other.textShown);
    EXPECT_FALSE(other.buttonShown);
}

// Builds a reply to querySpInfo. The outer "status" is the result of the request, where "0" is
// success; the state of the process is "sp_status". The default handler is not the signed-in user,
// so the state button stays visible. With two pictures entries, no clips and one code, the screen
// opens on the pictures tab.
Json detail(const char* status, const char* handler = "13800000002") {
    return {{"status", "0"},
            {"sid", "S1"},
            {"sp_code", "SP01"},
            {"sp_status", status},
            {"current_handler_id", handler},
            {"current_handler_name", *handler ? "王芳" : ""},
            {"sp_content", "三楼打印机旁的电脑蓝屏，重启后仍然出现。"},
            {"done_content", "已更换内存条，请确认。"},
            {"need_done_date", "2026-12-20"},
            {"camera_list", Json::array({{{"TYPE", "image"}, {"VALUE", std::string(kBase) + "1.jpg"}},
                                         {{"TYPE", "video"}, {"VALUE", std::string(kBase) + "2.mp4"}}})},
            {"voice_list", Json::array()},
            {"scancode_list", Json::array({{{"TYPE", "text"}, {"VALUE", "SN-4711"}}})}};
}

// Runs the real screen in a navigation controller and replaces its surroundings with recorders.
// Server requests stay open until a test answers them, so a test can look at the screen both
// before and after a reply.
class StatusTest : public testing::ProcessTest {
  protected:
    // Anything the screen should find on opening, such as a kept detail or unread messages, has to
    // be seeded before this call. The name ends up in the title of the chat: 李娜 gives
    // "李娜[SP20261213001]".
    void open(const std::string& myName = "李娜") {
        StatusContext context;
        context.app = &app();
        context.center = &center;
        context.store = [this] { return store; };
        context.server = server;
        // Keeps the opening for the test to inspect and returns an empty controller, so the screen
        // has something to show without building a real chat.
        context.makeChat = [this](const IMChatOpening& o) {
            chats.push_back(o);
            return std::make_shared<ui::ViewController>();
        };
        // Joins room and count into one string, such as "dorva_0_13800000003_0:5", so a test can
        // compare both with a single expected value.
        context.reduceBadge = [this](std::int64_t n, const std::string& jid) {
            reduced.push_back(jid + ":" + std::to_string(n));
        };
        // The question detail's rows over a file server that is never asked:
        // clip downloads and first frames are recorded, never answered.
        voices = std::make_shared<media::VoiceClipCache>(
            folder.path(), "map.plist", kBase,
            [this](const std::string& url, const std::string&, const std::string&, std::function<void(bool)>) {
                // Only the address is kept and the completion callback is dropped. A requested
                // clip therefore stays in its waiting state, which the voice tab's test and
                // picture depend on.
                downloads.push_back(url);
            });
        // The screen gets makers, not finished rows, so it decides when the rows are built. The
        // tests cast the results back to the concrete classes named here.
        context.rows.attachmentRow = [this] {
            return std::make_shared<questions::QueDetailCellView2>(
                kBase, [this](const std::string& url, std::function<void(const ui::Image&)>) {
                    firstFrames.push_back(url);
                });
        };
        context.rows.voiceRow = [this] { return std::make_shared<questions::QueDetailVoiceCellView>(voices, &center); };
        // The process as known before any detail arrives. Its sp_status is "0" and is replaced by
        // the state in the server's reply.
        screen = std::make_shared<TDShortProStatusViewController>(
            context, Json{{"sid", "S1"}, {"sp_code", "SP01"}, {"im_group_id", kRoom}, {"myName", myName},
                          {"serial_no", "SP20261213001"}, {"sp_status", "0"}});
        // A plain root below the screen makes the screen a pushed one, as opposed to the first on
        // the stack. The bar gets its styling before the window is shown because the snapshots
        // include it.
        auto root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(screen, false);
        ui.advance(0.3);
    }
    // What the screen presented (the toolkit may present from its
    // navigation controller).
    ui::ViewController* presented() const {
        return nav->presentedViewController() ? nav->presentedViewController() : screen->presentedViewController();
    }
    // Has to follow the same choice as presented(): whichever controller holds the presentation
    // dismisses it. The wait lets the dismissal finish before the next step looks again.
    void dismissPresented() {
        if (nav->presentedViewController())
            nav->dismissViewController(false);
        else
            screen->dismissViewController(false);
        ui.advance(0.5);
    }
    ::testing::AssertionResult matches(const std::string& name) {
        // Compares the whole window, navigation bar included, with the stored picture of that
        // name. Returning the AssertionResult lets EXPECT_TRUE print its message.
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }

    // Declared ahead of the screen and the window, so it is constructed before them and destroyed
    // after them, and their layout does not run without a measurer.
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<TDShortProStatusViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<IMChatOpening> chats;
    std::vector<std::string> reduced;
    foundation::testing::TemporaryDirectory folder;
    std::shared_ptr<media::VoiceClipCache> voices;
    std::vector<std::string> downloads, firstFrames;
};

// The attachment tabs show the question detail's rows: thumbnails that open
// the photo browser, a video that plays, a clip that is fetched and plays,
// a code that opens its popup; the wished day's tab hides them all.
TEST_F(StatusTest, TheTabsShowTheAttachmentsAsTheQuestionDetailDoes) {
    open();
    Json d = detail("1");
    // One clip lies under kBase and one on another host, so the later check on downloads can tell
    // which of the two was fetched.
    d["voice_list"] = Json::array({{{"ATTACHMENT_URL", std::string(kBase) + "a1.caf"}},
                                   {{"ATTACHMENT_URL", "http://elsewhere.test/a2.caf"}}});
    ASSERT_TRUE(server->answer("querySpInfo", d));
    ui.advance(0.3);
    ASSERT_EQ(screen->selectedTab(), TDShortProStatusViewController::kCameraTab);
    // The screen exposes its rows by their base types, while the checks below need the concrete
    // ones. A null here means the screen did not use the makers from open().
    auto* row = dynamic_cast<questions::QueDetailCellView2*>(screen->detailCellView());
    auto* clips = dynamic_cast<questions::QueDetailVoiceCellView*>(screen->detailVoiceCellView());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(clips, nullptr);
    EXPECT_FALSE(row->isHidden());
    EXPECT_TRUE(clips->isHidden());
    EXPECT_EQ(row->nameLabel()->text(), "影像");
    EXPECT_EQ(row->addressAt(0), std::string(kBase) + "1.jpg");
    EXPECT_TRUE(row->videoMarkAt(0)->isHidden());
    EXPECT_EQ(row->addressAt(1), std::string(kBase) + "2.mp4");
    EXPECT_FALSE(row->videoMarkAt(1)->isHidden());
    // The picture at slot 0 asks for no first frame; only the video at slot 1 does.
    EXPECT_EQ(firstFrames, std::vector<std::string>{std::string(kBase) + "2.mp4"});
    // camera_list has two entries, so slot 2 is empty and its button must not react to a tap.
    EXPECT_FALSE(row->buttonAt(2)->isEnabled());
    EXPECT_TRUE(screen->tabButton(TDShortProStatusViewController::kCameraTab)->isSelected());
    EXPECT_TRUE(matches("status_pictures_tab"));

    // The video plays in the movie player over the screen.
    row->showContentAction(1);
    ui.advance(0.5);
    auto* player = dynamic_cast<photos::MoviePlayerViewController*>(presented());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url(), std::string(kBase) + "2.mp4");
    dismissPresented();
    // The player has to be gone before the picture is tapped, or the browser would be tested with
    // another screen still on top.
    ASSERT_EQ(presented(), nullptr);
    // The picture opens the photo browser over the navigation, as the
    // question detail's row does; its back closes it.
    row->showContentAction(0);
    ui.advance(0.5);
    // The browser is looked up over the navigation controller and not through presented(), because
    // it is shown in a different way from the movie player.
    auto browser = photos::VHPhotoBrowser::shownOver(*nav);
    ASSERT_NE(browser, nullptr);
    browser->backAction();
    ui.advance(1.0);
    EXPECT_EQ(photos::VHPhotoBrowser::shownOver(*nav), nullptr);

    // The voice tab fetches the file server's clip only, into its slot.
    screen->showTab(TDShortProStatusViewController::kVoiceTab);
    ui.advance(0.3);
    EXPECT_TRUE(row->isHidden());
    EXPECT_FALSE(clips->isHidden());
    EXPECT_EQ(downloads, std::vector<std::string>{std::string(kBase) + "a1.caf"});
    // The slot still waits because the recorded download is never completed.
    EXPECT_TRUE(clips->isWaitingAt(0));
    EXPECT_TRUE(screen->tabButton(TDShortProStatusViewController::kVoiceTab)->isSelected());
    EXPECT_TRUE(matches("status_voice_tab"));

    // The code opens its popup, reading only.
    screen->showTab(TDShortProStatusViewController::kScanTab);
    EXPECT_FALSE(row->isHidden());
    EXPECT_TRUE(clips->isHidden());
    // The scan tab reuses the row object of the pictures tab with another list and name, so slot 0
    // now holds the code and no longer 1.jpg.
    EXPECT_EQ(row->nameLabel()->text(), "扫码");
    EXPECT_EQ(row->textAt(0)->text(), "SN-4711");
    row->showContentAction(0);
    ui.advance(0.5);
    EXPECT_NE(row->resultView(), nullptr);

    screen->showTab(TDShortProStatusViewController::kTimeLineTab);
    EXPECT_TRUE(row->isHidden());
    EXPECT_TRUE(clips->isHidden());
    EXPECT_FALSE(screen->timeLineLabel()->isHidden());
}

// A process with only clips opens on the voice tab, one with only codes on
// the scan tab; none at all on the empty pictures tab.
TEST_F(StatusTest, TheFirstTabIsTheFirstListThatHasEntries) {
    // The lists are tried in the order pictures, clips, codes. The choice is made again on each
    // reply, so one open screen can go through the three cases by reloading.
    open();
    Json clipsOnly = detail("1");
    clipsOnly["camera_list"] = Json::array();
    clipsOnly["voice_list"] = Json::array({{{"ATTACHMENT_URL", std::string(kBase) + "a1.caf"}}});
    clipsOnly["scancode_list"] = Json::array();
    ASSERT_TRUE(server->answer("querySpInfo", clipsOnly));
    EXPECT_EQ(screen->selectedTab(), TDShortProStatusViewController::kVoiceTab);
    // Copied from clipsOnly, so camera_list is already empty and only the other two lists need
    // changing.
    Json codesOnly = clipsOnly;
    codesOnly["voice_list"] = Json::array();
    codesOnly["scancode_list"] = Json::array({{{"TYPE", "text"}, {"VALUE", "SN-1"}}});
    screen->reloadShortProDetailInfo();
    ASSERT_TRUE(server->answer("querySpInfo", codesOnly));
    EXPECT_EQ(screen->selectedTab(), TDShortProStatusViewController::kScanTab);
    Json none = codesOnly;
    // A value that is not an array must count as an empty list. With the other two empty as well,
    // the screen falls back to the pictures tab.
    none["scancode_list"] = "not a list";
    screen->reloadShortProDetailInfo();
    ASSERT_TRUE(server->answer("querySpInfo", none));
    EXPECT_EQ(screen->selectedTab(), TDShortProStatusViewController::kCameraTab);
    auto* row = dynamic_cast<questions::QueDetailCellView2*>(screen->detailCellView());
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < questions::QueDetailCellView2::kSlots; ++i)
        EXPECT_FALSE(row->buttonAt(i)->isEnabled());
}

TEST_F(StatusTest, EachStateOnScreen) {
    open();
    // No detail was kept for this process, so the loading view stays up until the first reply.
    EXPECT_FALSE(screen->loadingView()->isHidden());
    for (const char* s : {"0", "1", "2", "3", "4", "5"}) {
        // open() has already sent the first request, so state "0" answers that one. The later
        // states need a reload first to have a request to answer.
        if (std::string(s) == "0")
            ASSERT_TRUE(server->answer("querySpInfo", detail(s)));
        else {
            screen->reloadShortProDetailInfo();
            // State "5" is sent without a handler, so its picture shows 退单待撤单. With a handler it
            // would read 处理中, like state "1".
            ASSERT_TRUE(server->answer("querySpInfo", detail(s, std::string(s) == "5" ? "" : "13800000002")));
        }
        ui.advance(0.3);
        EXPECT_EQ(screen->proInfo()["sp_status"], s);
        EXPECT_TRUE(matches(std::string("status_") + s)) << s;
    }
    screen->showTab(TDShortProStatusViewController::kTimeLineTab);
    // The need_done_date "2026-12-20" is written out as 2026年12月20日 inside the sentence.
    EXPECT_EQ(screen->timeLineLabel()->text(), "我希望能在2026年12月20日前完成");
}

// With a long name in the title, a long handler's name and texts of 1,000
// characters the detail still looks finished, on both tabs.
TEST_F(StatusTest, LongTextsOnScreen) {
    // The long name goes in through open() because the title is made from the process info,
    // whereas the handler and the two texts come with the reply.
    open(controls::testing::longName());
    Json d = detail("1");
    d["current_handler_name"] = controls::testing::longName();
    d["sp_content"] = controls::testing::longText();
    d["done_content"] = controls::testing::longText();
    ASSERT_TRUE(server->answer("querySpInfo", d));
    ui.advance(0.3);
    EXPECT_TRUE(matches("status_long"));
    screen->showTab(TDShortProStatusViewController::kTimeLineTab);
    ui.advance(0.3);
    EXPECT_TRUE(matches("status_long_timeline"));
}

TEST_F(StatusTest, TheKeptDetailShowsAtOnceAndTheServersFollows) {
    // Stored under the sid before the screen opens, so loading finds it and skips the loading
    // view.
    app().synShortProDetailBySid("S1", detail("1"));
    open();
    EXPECT_TRUE(screen->loadingView()->isHidden());
    EXPECT_EQ(screen->statusLabel()->text(), "处理中");
    ASSERT_TRUE(server->answer("querySpInfo", detail("2")));
    EXPECT_EQ(screen->statusLabel()->text(), "申请办结");
    // The server's detail also replaces the kept one, so the next opening starts from state "2"
    // and not from the old "1".
    EXPECT_EQ(app().getShortProDetailBySid("S1").value()["sp_status"], "2");
    // A quiet reload that fails changes nothing.
    screen->reloadShortProDetailInfo();
    // A reply can arrive and still report failure through its own "status". The screen must then
    // keep the detail it already shows.
    server->answer("querySpInfo", {{"status", "1"}});
    EXPECT_EQ(screen->statusLabel()->text(), "申请办结");
}

TEST_F(StatusTest, AFailedFirstLoadSaysSoAndStops) {
    open();
    // Here the request itself fails and there is no body, unlike a reply whose "status" is not
    // "0".
    server->answer("querySpInfo", nullptr, foundation::Status::error("offline"));
    EXPECT_FALSE(screen->loadingLabel()->isHidden());
    EXPECT_TRUE(screen->contentView()->isHidden());
}

TEST_F(StatusTest, AProcessNoticeReloadsAnOtherMessageOnlyTheBadge) {
    open();
    server->answer("querySpInfo", detail("1"));
    // The message is stored before the notices are posted, because a notice carries only the kind
    // and the room id, not the text.
    store->receivedIMToDBandMode(std::string("room"), kRoom, std::string("900"), std::string("m1"),
                                 std::string("王芳已处理完毕"), std::string("model_0"),
                                 std::string("2026-12-13 10:00:00"), std::string("1002"), std::string("2"),
                                 std::string("1"), std::string("kovara"), std::string("kovara"),
                                 std::string("kovara"), std::string("kovara"), std::string("kovara"));
    // Opening has already asked once, so the test compares with the count at this point and not
    // with a fixed number.
    const std::size_t before = server->paramsOf("querySpInfo").size();
    // A notice for another room must not cause a request. The same notice with this screen's room
    // then causes exactly one.
    center.post(kListNewMessage, Json::array({"room", "dorva_0_other_0"}));
    EXPECT_EQ(server->paramsOf("querySpInfo").size(), before);
    center.post(kListNewMessage, Json::array({"room", kRoom}));
    EXPECT_EQ(server->paramsOf("querySpInfo").size(), before + 1);
}

TEST_F(StatusTest, TheBadgeButtonOpensTheRoomAndMarksItRead) {
    // Seeded before open() so that the badge already reads 5 when the screen is first shown.
    seedUnread(kRoom, 5);
    open();
    server->answer("querySpInfo", detail("1"));
    EXPECT_EQ(screen->detailRightView()->badgeLabel()->text(), "5");
    screen->detailRightView()->tapRightBtnAction();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].imViewType, IMChatOpening::kShortProcess);
    EXPECT_EQ(chats[0].imJID, kRoom);
    // The chat gets the state and the handler from the server's detail, not from the info the
    // screen was opened with, where the state was still "0".
    EXPECT_EQ(chats[0].queState, "1");
    EXPECT_EQ(chats[0].firstExp, "13800000002");
    EXPECT_EQ(chats[0].otherName, "李娜[SP20261213001]");
    // The badge is reduced by the room's full unread count, and the room's own count in the store
    // drops to "0". Both have to happen, or the two numbers drift apart.
    EXPECT_EQ(reduced, std::vector<std::string>{std::string(kRoom) + ":5"});
    EXPECT_EQ(store->GetOneQueListInfoByJID(kRoom).mLook.value_or(""), "0");
}

TEST_F(StatusTest, TheStateButtonClosesWithARatingAndWaitingOffersTheWithdrawal) {
    open();
    server->answer("querySpInfo", detail("2"));
    screen->changeStatusBtnAction();
    ASSERT_EQ(server->paramsOf("queryEvaluationInfo").size(), 1u);
    // The parameter named sp_code carries the sid "S1" here, not the process code "SP01".
    EXPECT_EQ(server->paramsOf("queryEvaluationInfo")[0],
              (Json{{"sp_code", "S1"}, {"evaluationType", "flow"}, {"create_date", ""}}));
    server->answer("queryEvaluationInfo",
                   {{"status", "0"}, {"rule_score", "5"},
                    {"evaluations", Json::array({{{"ESTIMATE_LEVEL", "1"}, {"EVALUATION_MSG", "不满意"}, {"ISCANCLICK", "1"}},
                                                 {{"ESTIMATE_LEVEL", "2"}, {"EVALUATION_MSG", "一般"}, {"ISCANCLICK", "0"}},
                                                 {{"ESTIMATE_LEVEL", "3"}, {"EVALUATION_MSG", "满意"}, {"ISCANCLICK", "1"}}})}});
    auto* process = screen->shortProIMProcess();
    ASSERT_NE(process, nullptr);
    // Level "2" has ISCANCLICK "0" and is left out, so button positions no longer match the
    // levels. Button 1 of the sheet stands for the second kept id, "3", which is what endSpInfo
    // must receive as estimate_level.
    EXPECT_EQ(process->rateIdArr(), (std::vector<std::string>{"1", "3"}));
    auto sheet = process->currentSheet();
    ASSERT_TRUE(sheet);
    sheet->clickButton(1);
    ui.advance(1);
    ASSERT_EQ(server->paramsOf("endSpInfo").size(), 1u);
    EXPECT_EQ(server->paramsOf("endSpInfo")[0]["estimate_level"], "3");
    // The score is the rule_score of the evaluation reply, whichever level was chosen.
    EXPECT_EQ(server->paramsOf("endSpInfo")[0]["score"], "5");
    server->answer("endSpInfo", {{"status", "0"}});
    ui.advance(0.2);
    EXPECT_EQ(prompts->hints().back(), "结案成功");
    // The test calls no reload here: a successful closing makes the screen ask for the detail
    // again. State "3" then leaves the button disabled.
    ASSERT_TRUE(server->answer("querySpInfo", detail("3", "")));
    EXPECT_FALSE(screen->changeStatusBtn()->isEnabled());

    // Waiting: the button reads the state, and a tap offers the withdrawal
    // as what it is; only "撤单" sends it.
    screen->reloadShortProDetailInfo();
    server->answer("querySpInfo", detail("0", ""));
    EXPECT_EQ(screen->changeStatusBtn()->currentTitle(), "待处理");
    screen->changeStatusBtnAction();
    auto withdrawal = screen->withdrawalSheet();
    ASSERT_TRUE(withdrawal);
    EXPECT_EQ(withdrawal->buttonTitleAtIndex(0), "撤单");
    // Cancelling must send nothing, and the button must be able to offer the sheet again
    // afterwards.
    withdrawal->clickButton(withdrawal->cancelButtonIndex());
    ui.advance(1);
    EXPECT_TRUE(server->paramsOf("retreatSpInfo").empty());
    screen->changeStatusBtnAction();
    ui.advance(1);
    ASSERT_TRUE(screen->withdrawalSheet());
    EXPECT_TRUE(screen->withdrawalSheet()->isVisible());
    screen->withdrawalSheet()->clickButton(0);
    ui.advance(1);
    ASSERT_EQ(server->paramsOf("retreatSpInfo").size(), 1u);
    // Unlike the evaluation request, the withdrawal sends the sid under its own name.
    EXPECT_EQ(server->paramsOf("retreatSpInfo")[0]["sid"], "S1");
    server->answer("retreatSpInfo", {{"status", "0"}});
    ui.advance(1);
    EXPECT_EQ(prompts->hints().back(), "撤单成功");
}

// The state button is the submitter's: the process's handler sees none.
TEST_F(StatusTest, TheHandlerIsOfferedNoStateButton) {
    open();
    // Handled by the signed-in user.
    server->answer("querySpInfo", detail("1", testing::kSubmitter));
    // State "1" normally has an enabled 结案 button, so it is the handler's id that hides it here.
    EXPECT_TRUE(screen->changeStatusBtn()->isHidden());
    // The same state with another handler brings the button back, which shows that visibility is
    // worked out again on each reply.
    screen->reloadShortProDetailInfo();
    server->answer("querySpInfo", detail("1", "13800000002"));
    EXPECT_FALSE(screen->changeStatusBtn()->isHidden());
}

}  // namespace
}  // namespace processes
