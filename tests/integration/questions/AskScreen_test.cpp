// The ask screen in the app on the stack, as 13800000003 (a plain user,
// whose home tab has the launcher) meets it: "提问题" opens it with the
// devserver's urgent information; a portal hand-over opens it once; the
// confirmed form, with a recorded clip, pictures and a scanned code, reaches
// a recording submitter, and on success the question's chat opens on the
// questions tab; then the app's own submitter sends a question to the
// devserver, whose room opens, and the next form counts down to the next
// urgent question.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/MySingleton.h"
#include "chat/screen/IMInfoViewController.h"
#include "home/FirstViewController.h"
#include "home/TDAnimationView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "shell/AppDelegate.h"
#include "shell/AppScreens.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackFixture.h"

namespace integration {
namespace {

const std::string kAsker = "13800000003";

class RecordingSubmitter : public questions::AskSubmitting {
  public:
    void submitQuestion(const questions::AskForm& form,
                        std::function<void(const questions::AskOutcome&)> done) override {
        forms.push_back(form);
        pending.push_back(std::move(done));
    }
    std::vector<questions::AskForm> forms;
    std::deque<std::function<void(const questions::AskOutcome&)>> pending;
};

TEST(AskScreen, OpenedFromHomeAndThePortalTheFormReachesTheSubmitterAndTheChatOpens) {
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAsker);
    ASSERT_TRUE(delegate);
    MySingleton& services = MySingleton::instance();

    // The home tab's screen (the tab bar may be made again).
    auto homeScreen = [&]() -> home::FirstViewController* {
        auto* nav = dynamic_cast<ui::NavigationController*>(
            delegate->getTabbarViewControllers().at(0).get());
        return nav ? dynamic_cast<home::FirstViewController*>(nav->viewControllers().at(0).get())
                   : nullptr;
    };
    ASSERT_NE(homeScreen(), nullptr);
    auto presentedAsk = [&]() -> questions::TDAskQuestionViewController* {
        auto* nav = dynamic_cast<ui::NavigationController*>(
            delegate->MainTabBarController()->presentedViewController());
        return nav ? dynamic_cast<questions::TDAskQuestionViewController*>(nav->topViewController())
                   : nullptr;
    };

    // "提问题" on the launcher: the form, with the user's urgent state from
    // the server (no urgent question yet: the toggle works).
    homeScreen()->animationView()->handleTapAskQueEvent();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() != nullptr; }));
    questions::TDAskQuestionViewController* ask = presentedAsk();
    EXPECT_EQ(ask->title(), "提问题");
    ASSERT_TRUE(waitUntil([&] { return ask->urgentView()->tapUrgentBtn()->isEnabled(); }));
    EXPECT_TRUE(ask->urgentView()->timerView()->isHidden());
    ask->backAction();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() == nullptr; }));

    // The portal hands a question over: the home tab opens the form once.
    ASSERT_TRUE(delegate->handleOpenURL("voktAppAsker://portal-7&" + kAsker));
    delegate->setSelectedBar(1);
    delegate->setSelectedBar(0);
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() != nullptr; }));
    EXPECT_EQ(services.userDefaults().string(questions::kCanOpenSystemIdKey), "");
    EXPECT_EQ(services.userDefaults().string(questions::kCanOpenPhoneNoKey), "");
    presentedAsk()->backAction();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() == nullptr; }));
    delegate->setSelectedBar(1);
    delegate->setSelectedBar(0);
    for (int i = 0; i < 20; ++i)
        foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(presentedAsk(), nullptr);

    // A form as the user fills it, handed to the submitter on "确定".
    auto submitter = std::make_shared<RecordingSubmitter>();
    questions::AskQuestionContext context;
    context.submitter = submitter;
    context.openChat = shell::openQuestionChat;
    auto screen = std::make_shared<questions::TDAskQuestionViewController>(context);
    delegate->MainTabBarController()->presentViewController(
        std::make_shared<ui::NavigationController>(screen), false);
    ASSERT_TRUE(waitUntil([&] { return screen->urgentView()->tapUrgentBtn()->isEnabled(); }));
    screen->textView()->setText("三楼打印机卡纸");
    photos::ImagePickerInfo picture;
    picture.UIImagePickerControllerOriginalImage = media::Image(media::Bitmap(40, 30, 0xFF2E9E5Bu));
    screen->askQueImageCell()->didTakeMedia(0, "image", &picture);
    screen->askQueImageCell()->didTakeMedia(2, "image", &picture);
    screen->selectAudioAction();
    auto& voice = *screen->askQueAudioCell();
    voice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(voice.tdRecord().isRecording());
    ASSERT_TRUE(waitUntil([&] { return voice.tdRecord().imTimerNum() >= 1; }));
    voice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return voice.getAskQueAudioFilePathList().size() == 1; }));
    screen->askQueScanCell()->scanResult(1, "text", {"6901234567892", {}});
    screen->urgentView()->tapUrgentBtnAction();
    screen->publishQuestion();
    ASSERT_EQ(submitter->forms.size(), 1u);
    const questions::AskForm& form = submitter->forms[0];
    EXPECT_EQ(form.description, "三楼打印机卡纸");
    EXPECT_EQ(form.pictures.size(), 2u);
    ASSERT_EQ(form.voiceClips.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(form.voiceClips[0]));
    EXPECT_EQ(std::filesystem::path(form.voiceClips[0]).parent_path(),
              std::filesystem::path(services.getTDTmpFileDocument()));
    EXPECT_EQ(form.scanTexts, std::vector<std::string>{"6901234567892"});
    EXPECT_TRUE(form.urgent);

    // A failure keeps the form; a success closes it and opens the chat.
    questions::AskOutcome failed;
    failed.message = "问题提交失败，请稍后再试，或联系系统管理人员。";
    auto first = std::move(submitter->pending.front());
    submitter->pending.pop_front();
    first(failed);
    EXPECT_NE(delegate->MainTabBarController()->presentedViewController(), nullptr);
    EXPECT_EQ(screen->askQueAudioCell()->getAskQueAudioFilePathList().size(), 1u);
    screen->publishQuestion();
    ASSERT_EQ(submitter->pending.size(), 1u);
    questions::AskOutcome ok;
    ok.ok = true;
    ok.roomId = "dorva_1_" + kAsker + "_0_1_1";
    ok.questionId = "1";
    ok.serialNo = "Q1";
    submitter->pending.front()(ok);
    auto openChat = [&]() -> IMInfoViewController* {
        auto tabs = delegate->getTabbarViewControllers();
        auto* nav = dynamic_cast<ui::NavigationController*>(tabs.at(2).get());
        return nav ? dynamic_cast<IMInfoViewController*>(nav->topViewController()) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        return delegate->MainTabBarController()->presentedViewController() == nullptr && openChat();
    }));
    EXPECT_EQ(openChat()->imJID, ok.roomId);

    // The real submission on the stack, from the launcher's form: the
    // question reaches the devserver, its room opens on the questions tab.
    IMInfoViewController* fakeChat = openChat();
    delegate->setSelectedBar(0);
    homeScreen()->animationView()->handleTapAskQueEvent();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() != nullptr; }));
    questions::TDAskQuestionViewController* real = presentedAsk();
    ASSERT_TRUE(waitUntil([&] { return real->urgentView()->tapUrgentBtn()->isEnabled(); }));
    real->textView()->setText("会议室投影仪没有声音");
    real->askQueImageCell()->didTakeMedia(0, "image", &picture);
    auto& realVoice = *real->askQueAudioCell();
    realVoice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchDown);
    ASSERT_TRUE(waitUntil([&] { return realVoice.tdRecord().imTimerNum() >= 1; }));
    realVoice.speakButtonByIndex(0)->sendActions(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitUntil([&] { return realVoice.getAskQueAudioFilePathList().size() == 1; }));
    real->askQueScanCell()->scanResult(0, "text", {"6901234567892", {}});
    real->urgentView()->tapUrgentBtnAction();
    real->publishQuestion();
    ASSERT_TRUE(waitUntil([&] {
        return delegate->MainTabBarController()->presentedViewController() == nullptr &&
               openChat() && openChat() != fakeChat;
    }, std::chrono::seconds(120))) << "no chat for the new question";
    EXPECT_TRUE(openChat()->imJID.starts_with("dorva_1_" + kAsker + "_0_")) << openChat()->imJID;

    // The question was urgent: the next form counts down to the next one and
    // lists who urged.
    delegate->setSelectedBar(0);
    homeScreen()->animationView()->handleTapAskQueEvent();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() != nullptr; }));
    questions::TDAskQuestionViewController* next = presentedAsk();
    ASSERT_TRUE(waitUntil([&] { return !next->urgentView()->timerView()->isHidden(); }));
    EXPECT_FALSE(next->urgentView()->tapUrgentBtn()->isEnabled());
    ASSERT_GE(next->urgentView()->urgentPersons().size(), 1u);
    EXPECT_EQ(next->urgentView()->urgentPersons()[0].value("LOGIN_NAME", ""), "李娜");
    next->backAction();
    ASSERT_TRUE(waitUntil([&] { return presentedAsk() == nullptr; }));
}

}  // namespace
}  // namespace integration
