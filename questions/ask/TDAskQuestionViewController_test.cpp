// The ask screen: what it does when it loads, the checks before the
// confirmation, the form it hands the submitter and what it does with the
// outcome, the weekly tip and the panels' bar requests.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/TouchSynthesizer.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/ask/TDAskTimeLineView.h"
#include "questions/ask/TDAskTimeLineViewIOS6.h"
#include "questions/ask/TDAudioView.h"
#include "questions/ask/testing/AskTest.h"

namespace questions {
namespace {

using foundation::Json;

// Fixture for the question form. open() builds and presents a fresh screen, type() and confirm()
// drive it as a user would, and `opened` collects what the form passes to openChat. The server's
// replies and the defaults are set before open(), because the screen reads them while it loads.
class AskScreenTest : public testing::AskTest {
  protected:
    // May be called again within one test: screen, root and window are replaced, while `opened`
    // and the recorded alerts carry over.
    void open() {
        AskQuestionContext context = askContext();
        context.openChat = [this](const IMChatOpening& chat) { opened.push_back(chat); };
        screen = std::make_shared<TDAskQuestionViewController>(context);
        root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        // The form gets a navigation controller of its own, presented by root, so a null
        // root->presentedViewController() is how the tests see that it closed.
        root->presentViewController(std::make_shared<ui::NavigationController>(screen), false);
        // The tests look at server calls and alerts right after open(), so loading has to be
        // finished when it returns.
        ui.advance(0.5);
    }
    void type(const std::string& text) { screen->textView()->setText(text); }
    // Buttons count from the cancel button: 0 is "取消", 1 is "确定". A failed ASSERT leaves only this
    // helper, not the test that called it.
    void confirm(int button = 1) {
        screen->commitQueAction();
        ASSERT_FALSE(prompts->alerts().empty());
        prompts->tap(button);
    }
    // The recorder goes on listing alerts after they are tapped, so this is the latest one shown,
    // not necessarily one still on screen. With none shown it gives an empty string, as back() on
    // an empty list is undefined.
    std::string lastMessage() {
        const auto shown = prompts->alerts();
        return shown.empty() ? "" : shown.back().message;
    }
    // The colour, alpha first, works as a label: a test reads pixel 0 of a submitted picture to
    // tell which one it is.
    media::Image solid(std::uint32_t colour) { return media::Image(media::Bitmap(4, 4, colour)); }

    std::shared_ptr<TDAskQuestionViewController> screen;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::vector<IMChatOpening> opened;
};

// Both keys are filled before open(), since loading is what clears them.
TEST_F(AskScreenTest, LoadingClearsThePortalHandOverAndAsksForTheWeeklyTip) {
    env.defaults().set(kCanOpenSystemIdKey, "portal-7");
    env.defaults().set(kCanOpenPhoneNoKey, "13800000003");
    open();
    EXPECT_EQ(env.defaults().string(kCanOpenSystemIdKey), "");
    EXPECT_EQ(env.defaults().string(kCanOpenPhoneNoKey), "");
    EXPECT_EQ(screen->title(), "提问题");
    EXPECT_EQ(screen->textView()->placeholder(), "您可以通过文字、语音、图片等方式提交问题。");
    // Comparing the whole list checks the number asked for and also that there was exactly one
    // request.
    EXPECT_EQ(server->weekMobiles, std::vector<std::string>{testing::kAsker});
    EXPECT_EQ(server->urgentCalls, 1);
    EXPECT_TRUE(prompts->alerts().empty());  // flag "1": no tip
    EXPECT_EQ(screen->selectedTab(), TDAskQuestionViewController::kPicturesTab);
    EXPECT_FALSE(screen->askQueImageCell()->isHidden());
    EXPECT_TRUE(screen->askQueAudioCell()->isHidden());
    EXPECT_TRUE(screen->askQueScanCell()->isHidden());
}

// Each row pairs a reply to the weekly request with the alert it should lead to. A missing flag
// counts like "0", and flag 1 keeps the tip back whether it comes as text or as a number.
TEST_F(AskScreenTest, TheWeeklyTip) {
    struct Case {
        const char* name;
        // nullptr becomes a null Json, a reply without any content.
        Json reply;
        bool error;
        const char* title;  // empty: no alert
        const char* message;
    };
    const Case cases[] = {
        {"first question", {{"status", "0"}, {"flag", "0"}, {"tips", "本周首次提问可获得积分"}}, false,
         "提示", "本周首次提问可获得积分"},
        {"no flag", {{"status", "0"}, {"tips", "t"}}, false, "提示", "t"},
        {"flag 1", {{"status", "0"}, {"flag", 1}}, false, "", ""},
        // No words, or words that are no text: no empty "提示".
        {"no tip", {{"status", "0"}, {"flag", "0"}}, false, "", ""},
        {"a number for the tip", {{"status", "0"}, {"flag", "0"}, {"tips", 15}}, false, "", ""},
        // No status: no success, whatever else came.
        {"no status", {{"flag", "0"}, {"tips", "成功"}}, false, "温馨提示",
         "当前服务器繁忙或网络异常,请稍后再试!"},
        {"no reply", nullptr, false, "温馨提示", "当前服务器繁忙或网络异常,请稍后再试!"},
        {"transport error", nullptr, true, "温馨提示", "连接失败，请检查你的网络设置。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps earlier alerts out of the count below. It has to be
        // installed before open(), which already triggers the request.
        prompts = std::make_shared<RecordingUserPrompts>();
        env.app().setUserPrompts(prompts);
        // The status text "offline" differs from the expected message on purpose: the user reads
        // the form's own wording for a lost connection.
        server->week = {c.reply, c.error ? foundation::Status::error("offline") : foundation::Status::ok()};
        open();
        const auto shown = prompts->alerts();
        if (std::string(c.title).empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            // ASSERT rather than EXPECT, because shown[0] does not exist when the list is empty.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, c.title);
            EXPECT_EQ(shown[0].message, c.message);
        }
    }
}

// The check before the confirmation looks at the raw text: "" is refused whatever is attached,
// while three spaces pass and reach the submitter untrimmed.
TEST_F(AskScreenTest, AnEmptyTextIsRefusedEvenWithPicturesSpacesAreNot) {
    open();
    photos::ImagePickerInfo picture;
    picture.UIImagePickerControllerOriginalImage = solid(0xFF0000FFu);
    // Fills slots 0 to 4, so the refusal cannot be put down to a lack of attachments.
    for (int i = 0; i < 5; ++i)
        screen->askQueImageCell()->didTakeMedia(i, "image", &picture);
    screen->commitQueAction();
    EXPECT_EQ(lastMessage(), "问题提交失败，内容描述不能为空。");
    EXPECT_TRUE(submitter->forms.empty());

    type("   ");
    // Cancelling must leave the form ready for another try; the confirm(1) further down depends on
    // it.
    confirm(0);  // "取消": nothing more
    EXPECT_EQ(prompts->alerts().back().message, "确定要提交该问题?");
    EXPECT_EQ(prompts->alerts().back().cancelButton, "取消");
    EXPECT_EQ(prompts->alerts().back().otherButtons, std::vector<std::string>{"确定"});
    EXPECT_TRUE(submitter->forms.empty());
    confirm(1);
    ASSERT_EQ(submitter->forms.size(), 1u);
    EXPECT_EQ(submitter->forms[0].description, "   ");
}

// The slots are filled in the order 3, 1, 0, so a form listing pictures in the order they were
// added would give red before blue and fail.
TEST_F(AskScreenTest, TheConfirmedFormCarriesEveryPanelInSlotOrder) {
    // Set before open(), because the urgent request goes out once during loading.
    server->urgent = {{{"status", "0"}, {"is_urgent", "Y"}}, {}};
    open();
    type("三楼打印机卡纸");
    auto& images = *screen->askQueImageCell();
    photos::ImagePickerInfo red, blue, clip;
    red.UIImagePickerControllerOriginalImage = solid(0xFFFF0000u);
    blue.UIImagePickerControllerOriginalImage = solid(0xFF0000FFu);
    clip.UIImagePickerControllerMediaURL = "file:///videos/jam.mp4";
    // Stands in for the real thumbnailer and answers at once, so no video file has to exist. Its
    // black frame matches neither picture.
    images.setThumbnailer([this](const std::string&, auto done) { done(solid(0xFF000000u)); });
    images.didTakeMedia(3, "image", &red);
    images.didTakeMedia(1, "image", &blue);
    images.didTakeMedia(0, "video", &clip);
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    recordClip(voice, 0, 2.5);
    auto& scans = *screen->askQueScanCell();
    // The kind decides where a scan ends up: "text" in slot 4 goes to scanTexts, "image" in slot 2
    // to scanPictures.
    scans.scanResult(4, "text", {"6901234567892", {}});
    scans.scanResult(2, "image", {"", solid(0xFF00FF00u)});
    screen->urgentView()->tapUrgentBtnAction();

    confirm();
    ASSERT_EQ(submitter->forms.size(), 1u);
    const AskForm& form = submitter->forms[0];
    EXPECT_EQ(form.description, "三楼打印机卡纸");
    ASSERT_EQ(form.pictures.size(), 2u);
    EXPECT_EQ(form.pictures[0].image->pixels()[0], 0xFF0000FFu);  // slot 1 before slot 3
    EXPECT_EQ(form.pictures[1].image->pixels()[0], 0xFFFF0000u);
    EXPECT_EQ(form.videos, std::vector<std::string>{"/videos/jam.mp4"});
    ASSERT_EQ(form.voiceClips.size(), 1u);
    // The form hands over paths, not contents, so the recording must still be on disk when the
    // submitter receives it.
    EXPECT_TRUE(std::filesystem::exists(form.voiceClips[0]));
    EXPECT_EQ(form.scanTexts, std::vector<std::string>{"6901234567892"});
    ASSERT_EQ(form.scanPictures.size(), 1u);
    EXPECT_EQ(form.scanPictures[0].image->pixels()[0], 0xFF00FF00u);
    EXPECT_TRUE(form.urgent);
    // The waiting view covers the screen until the outcome.
    EXPECT_EQ(prompts->waiting(), "请稍后...");
    // Still true because the recording submitter holds the form until a test calls answer().
    EXPECT_TRUE(screen->isSubmitting());
}

// The outcome arrives only through submitter->answer(), so the test can look at the form before
// and after the failure and then send the same form again.
TEST_F(AskScreenTest, AFailureShowsWhyAndKeepsTheFormAndItsFiles) {
    open();
    type("网络不通");
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    recordClip(voice, 1, 1.5);
    confirm();
    AskOutcome failed;
    failed.message = "问题提交失败，请稍后再试，或联系系统管理人员。";
    submitter->answer(failed);
    EXPECT_FALSE(prompts->waiting().has_value());
    EXPECT_EQ(lastMessage(), failed.message);
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(root->presentedViewController(), nullptr);
    EXPECT_EQ(screen->textView()->text(), "网络不通");
    EXPECT_EQ(voice.getAskQueAudioFilePathList().size(), 1u);
    // The path list and the folder are checked separately: a listed clip whose file was gone could
    // not be sent again.
    EXPECT_EQ(clipsOnDisk(), 1u);

    // A failure without a message (the connection dropped) only ends the wait.
    const std::size_t alerts = prompts->alerts().size();
    // Sending again works only if the failure ended the running submission; otherwise this tap
    // would be ignored and forms would stay at 1.
    confirm();
    submitter->answer(AskOutcome{});
    // The confirmation accounts for the one extra alert; an empty failure message shown to the
    // user would make it two.
    EXPECT_EQ(prompts->alerts().size(), alerts + 1);  // only the confirmation
    EXPECT_EQ(submitter->forms.size(), 2u);
}

TEST_F(AskScreenTest, SuccessClosesTheFormAndOpensTheQuestionsChat) {
    open();
    type("空调不制冷");
    confirm();
    screen->commitQueAction();  // a second tap while it runs does nothing
    EXPECT_EQ(submitter->forms.size(), 1u);
    AskOutcome ok;
    ok.ok = true;
    ok.roomId = "dorva_1_13800000003_0_4_1";
    ok.questionId = "4";
    ok.serialNo = "Q20261213004";
    // The chat opens after the form has closed, so the closing needs time to finish before
    // `opened` is checked.
    submitter->answer(ok);
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].imMode, "room");
    // The outcome's room id becomes the chat's JID and its question id becomes queId.
    EXPECT_EQ(opened[0].imJID, "dorva_1_13800000003_0_4_1");
    EXPECT_EQ(opened[0].queId, "4");
    EXPECT_TRUE(opened[0].isShowQuestionMsg);
    // Not an expert group's chat, which would hide the input bar.
    EXPECT_EQ(opened[0].imViewType, IMChatOpening::kPlainChat);
    // The chat's name is the asker's number followed by the serial number in square brackets.
    EXPECT_EQ(opened[0].otherName, std::string(testing::kAsker) + "[Q20261213004]");
    EXPECT_EQ(opened[0].listQueInfo.value("serial_no", ""), "Q20261213004");
}

TEST_F(AskScreenTest, AServerThatDoesNotAnswerCanBeLeftAndSaysWhatHappened) {
    open();
    type("空调不制冷");
    confirm();
    // Back is ignored while the waiting view is up, so the form must still be presented a second
    // later.
    screen->backAction();  // the waiting view covers the form
    ui.advance(1);
    ASSERT_NE(root->presentedViewController(), nullptr);
    // One second has passed already and 30 - 2 = 28 more make 29, just short of the patience. The
    // next 2 seconds bring it to 31 and past the limit.
    ui.advance(static_cast<double>(TDAskQuestionViewController::kSubmitPatience.count()) - 2);
    EXPECT_EQ(prompts->waiting(), "请稍后...");
    ui.advance(2);
    EXPECT_FALSE(prompts->waiting().has_value());
    EXPECT_EQ(lastMessage(), "服务器长时间没有回应，问题可能已经提交，请稍后在问题列表中查看。");
    // No second question while the first may still land.
    screen->publishQuestion();
    EXPECT_EQ(submitter->forms.size(), 1u);
    // The text is still in the form, yet no prompt is tapped here: after the long wait, back
    // closes without asking about lost input.
    screen->backAction();
    ui.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The late answer finds the form gone from the screen and shows nothing more.
    const std::size_t alerts = prompts->alerts().size();
    // The test's own pointer keeps the screen alive after it has closed, so the late outcome does
    // reach it.
    submitter->answer(AskOutcome{});
    EXPECT_EQ(prompts->alerts().size(), alerts);
}

TEST_F(AskScreenTest, LeavingDiscardsTheFormsFiles) {
    open();
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    recordClip(voice, 0, 1.5);
    ASSERT_EQ(clipsOnDisk(), 1u);
    int stops = 0;
    // Added after the recording, so only notices sent from here on are counted.
    center.addObserver(this, kModifyIsStopMusicNotice, [&](const auto&) { ++stops; });
    // The clip would be lost: the user is asked first, and "取消" keeps it.
    screen->backAction();
    ASSERT_EQ(lastMessage(), "退出后已填写的内容将不会保存，确定退出吗？");
    prompts->tap(0);
    ui.advance(1);
    EXPECT_NE(root->presentedViewController(), nullptr);
    EXPECT_EQ(clipsOnDisk(), 1u);
    screen->backAction();
    prompts->tap(1);
    ui.advance(1);
    // One notice over both attempts to leave, the cancelled one included.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(clipsOnDisk(), 0u);
    EXPECT_TRUE(opened.empty());
    // The observer writes to the local `stops`, so it must be gone before the test returns.
    center.removeObserver(this);
}

// Leaving a form with text in it asks first; a blank form goes at once.
TEST_F(AskScreenTest, LeavingAsksFirstOnlyWhenSomethingWouldBeLost) {
    struct Case {
        const char* text;
        bool asks;
    };
    // Spaces and line breaks count as nothing to lose here, although the submit check accepts them
    // as text.
    for (const Case& c : {Case{"", false}, Case{"  \n ", false}, Case{"空调不制冷", true}}) {
        SCOPED_TRACE(c.text);
        open();
        type(c.text);
        // Taken after open(), so an alert shown while loading does not count as the question about
        // leaving.
        const std::size_t before = prompts->alerts().size();
        screen->backAction();
        ui.advance(1);
        EXPECT_EQ(prompts->alerts().size() > before, c.asks);
        EXPECT_EQ(root->presentedViewController() != nullptr, c.asks);
        if (c.asks) {
            prompts->tap(1);
            ui.advance(1);
            EXPECT_EQ(root->presentedViewController(), nullptr);
        }
    }
}

// One request drives three things together: the form's own flag, the screen's status bar and the
// navigation bar.
TEST_F(AskScreenTest, PanelRequestsHideAndShowTheBars) {
    open();
    screen->performSubViewsActionByInfo({{"actionType", "HiddenStatusBar"}, {"value", "YES"}});
    EXPECT_TRUE(screen->isHiddenStatusBar());
    EXPECT_TRUE(ui::Screen::main().statusBarHidden());
    EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden());
    // "NO" would bring the bars back if the action type were not checked. The request after it has
    // no type at all and must be ignored too.
    screen->performSubViewsActionByInfo({{"actionType", "Other"}, {"value", "NO"}});
    EXPECT_TRUE(screen->isHiddenStatusBar());
    screen->performSubViewsActionByInfo({{"value", "NO"}});
    EXPECT_TRUE(screen->isHiddenStatusBar());
    screen->performSubViewsActionByInfo({{"actionType", "HiddenStatusBar"}, {"value", "NO"}});
    EXPECT_FALSE(screen->isHiddenStatusBar());
    EXPECT_FALSE(ui::Screen::main().statusBarHidden());
    EXPECT_FALSE(screen->navigationController()->isNavigationBarHidden());
}

}  // namespace
}  // namespace questions

namespace questions {
namespace {

class ShortProAskTest : public testing::AskTest {
  protected:
    void open(foundation::Json node) {
        AskQuestionContext context = askContext();
        context.comeFrom = kShortProComeFrom;
        context.shortProInfo = std::move(node);
        context.showProcesses = [this] { ++processListsShown; };
        screen = std::make_shared<TDAskQuestionViewController>(context);
        // Pushed on the catalogue's presented navigation.
        auto catalogue = std::make_shared<ui::ViewController>();
        auto nav = std::make_shared<ui::NavigationController>(catalogue);
        root = std::make_shared<ui::ViewController>();
        window = ui.showWindow(root);
        root->presentViewController(nav, false);
        nav->pushViewController(screen, false);
        ui.advance(0.5);
    }
    std::shared_ptr<TDAskQuestionViewController> screen;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    int processListsShown = 0;
};

TEST_F(ShortProAskTest, TheFormTakesTheProcessTypeAndItsWishedDay) {
    server->week = {{{"status", "0"}, {"flag", "0"}, {"tips", "本周首次提问可获得积分"}},
                    foundation::Status::ok()};
    // The lead time is in minutes and arrives as text: 4320 / 1440 = 3 days.
    open({{"node_id", "SP01"}, {"node_name", "电脑报修"}, {"default_time_line", "4320"}});
    EXPECT_EQ(screen->title(), "电脑报修");
    // The weekly tip is asked for on a process form too, and shown.
    EXPECT_EQ(server->weekMobiles, std::vector<std::string>{testing::kAsker});
    ASSERT_EQ(prompts->alerts().size(), 1u);
    EXPECT_EQ(prompts->alerts()[0].title, "提示");
    EXPECT_EQ(prompts->alerts()[0].message, "本周首次提问可获得积分");
    EXPECT_EQ(screen->textView()->placeholder(), "请输入需求详情：");
    EXPECT_EQ(screen->urgentView(), nullptr);
    ASSERT_NE(screen->timeLineView(), nullptr);
    screen->selectTimeLineAction();
    EXPECT_FALSE(screen->timeLineView()->isHidden());
    EXPECT_TRUE(screen->askQueImageCell()->isHidden());
    const auto& rows = screen->timeLineView()->timeLineList();
    // Row 0 is day 0, so 3 + 30 + 1 = 34 rows, and a row's index is its distance in days. The lead
    // time therefore preselects rows[3].
    ASSERT_EQ(rows.size(), 34u);  // 3 days ahead, and 30 more
    EXPECT_EQ(screen->timeLineView()->timeLineValue(), rows[3].value);

    screen->textView()->setText("");
    screen->commitQueAction();
    EXPECT_EQ(prompts->alerts().back().message, "短流程提交失败，内容描述不能为空。");
    screen->textView()->setText("蓝屏");
    screen->commitQueAction();
    EXPECT_EQ(prompts->alerts().back().message, "确定要提交该流程?");
    prompts->tap(1);
    ASSERT_EQ(submitter->processes.size(), 1u);
    EXPECT_EQ(submitter->processes[0].spId, "SP01");
    // The wheel was never touched, so the preselected day must be sent as it stands.
    EXPECT_EQ(submitter->processes[0].needDoneDate, rows[3].value);

    // A refusal keeps the form; success closes the catalogue and shows the list.
    submitter->answer({false, "流程不存在", "", "", "", ""});
    EXPECT_EQ(prompts->alerts().back().message, "流程不存在");
    EXPECT_EQ(screen->textView()->text(), "蓝屏");
    screen->commitQueAction();
    prompts->tap(1);
    // What the form prepared for the upload goes once the process stands.
    { std::ofstream(tmpFolder() / "compressed.jpg") << "x"; }
    submitter->answer({true, "", "dorva_0_13800000003_1", "", "SP1", ""});
    ui.advance(1);
    EXPECT_EQ(processListsShown, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(tmpFolder() / "compressed.jpg"));
}

// The device profile names the system: before 7 the date tab is the wheel
// drawn here, with its own titles, starting on the lead time's day; a fast
// upward swipe turns it on to later days and the day it stops on is sent.
TEST_F(ShortProAskTest, AnOlderSystemGetsTheWheelDrawnHere) {
    // 7.0 is the boundary and already gets the system's wheel.
    struct Case {
        const char* version;
        bool drawnHere;
    } cases[] = {{"6.1", true}, {"7.0", false}, {"12.4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        foundation::DeviceInfo device = foundation::DeviceInfo::current();
        device.systemVersion = c.version;
        // The profile is shared by the whole process. It is set before open(), which picks the
        // wheel, and reset right after, before an ASSERT could leave the test with it still
        // changed.
        foundation::DeviceInfo::setCurrent(device);
        open({{"node_id", "SP01"}, {"node_name", "电脑报修"}, {"default_time_line", "4320"}});
        foundation::DeviceInfo::resetCurrent();
        screen->selectTimeLineAction();
        auto* older = dynamic_cast<TDAskTimeLineViewIOS6*>(screen->timeLineView());
        EXPECT_EQ(older != nullptr, c.drawnHere);
        // Together with the cast above, this checks that the view is exactly one of the two
        // classes.
        EXPECT_EQ(dynamic_cast<TDAskTimeLineView*>(screen->timeLineView()) != nullptr,
                  !c.drawnHere);
        const auto& rows = screen->timeLineView()->timeLineList();
        ASSERT_EQ(rows.size(), 34u);
        EXPECT_EQ(screen->timeLineView()->timeLineValue(), rows[3].value);
        // "yyyy     MM月     dd日" here, " yyyy    MM月    dd日" on the system's wheel.
        EXPECT_EQ(rows[0].title.substr(0, 1) == " ", !c.drawnHere);
        // Five spaces in a row occur only in the titles of the wheel drawn here; the others have
        // at most four.
        EXPECT_EQ(rows[0].title.find(c.drawnHere ? "     " : "    ") != std::string::npos, true);
        if (!older)
            continue;
        EXPECT_FALSE(older->isHidden());
        ASSERT_EQ(older->typePicker()->tables().size(), 1u);
        WheelView& wheel = *older->typePicker()->tables()[0];
        EXPECT_EQ(wheel.currentIndex(), 3);
        const ui::Point mid = ui::testing::centreOf(wheel);
        const double h = wheel.bounds().height();
        // The finger goes from 5 points above the bottom edge to 5 below the top. Where the wheel
        // stops depends on its run, so the test asks only for a row later than 3.
        ui::testing::drag(wheel, {mid.x, h - 5}, {mid.x, 5}, 5, 0.05);
        // Gives the wheel time to run out and settle; until then its index may still change.
        ui.advance(2);
        EXPECT_GT(wheel.currentIndex(), 3);
        EXPECT_EQ(screen->timeLineView()->timeLineValue(),
                  rows[std::size_t(wheel.currentIndex())].value);
        screen->textView()->setText("蓝屏");
        screen->commitQueAction();
        prompts->tap(1);
        // Checked first because back() on an empty list is undefined.
        ASSERT_FALSE(submitter->processes.empty());
        EXPECT_EQ(submitter->processes.back().needDoneDate,
                  rows[std::size_t(wheel.currentIndex())].value);
    }
}

// Part days are dropped, so 1439 minutes give 0. Negative, missing and unreadable values give 0 as
// well, and 1e12 minutes, some 694 million days, stops at 366. Text and number are both accepted.
TEST(ShortProTimeLine, TheLeadTimeIsClampedToTheWheel) {
    using foundation::Json;
    struct Case {
        Json minutes;
        int days;
    } cases[] = {{"4320", 3}, {"1439", 0}, {Json(), 0}, {"-2880", 0}, {"1e12", 366}, {"abc", 0}, {4320, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(TDAskTimeLineViewSuper::defaultDaysOf({{"default_time_line", c.minutes}}), c.days)
            << c.minutes.dump();
}

}  // namespace
}  // namespace questions
