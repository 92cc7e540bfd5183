// Every screen that asks the server, left while its work is in flight: the
// devserver holds every request it gets (/_control/hold) so the screen's
// requests stay unanswered, the screen is opened as the app opens it, its
// first request reaches the devserver, the screen is left again (popped,
// dismissed, or its tab changed), and only then does the devserver answer.
// What was in flight finishes, every alert it put up is answered, and
// nothing of it may touch the screen that went: under ASan a use after free
// ends the program. A popped or dismissed screen must be freed at once,
// while its requests are still out: nothing it started holds it, so nothing
// can run on it later.
//
// One table over the screens; a screen that starts work of this kind joins
// it with one row. It runs in CI with the other stack tests.

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DownloadAddress.h"
#include "app/MySingleton.h"
#include "chat/parts/IMListHost.h"
#include "chat/screen/project/ICTIMViewController.h"
#include "media/MoviePlayerViewController.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertWindow.h"
#include "platform/ui/Animator.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "questions/chat/QuestionChatServer.h"
#include "questions/chat/TDExpertFlowViewController.h"
#include "questions/chat/TDQuestionFlowViewController.h"
#include "shell/AppBusinessScreens.h"
#include "shell/AppDelegate.h"
#include "shell/AppExpertScreens.h"
#include "shell/AppNoticeScreens.h"
#include "shell/AppProcessScreens.h"
#include "shell/AppProjectRoom.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"
#include "tests/integration/TestUsers.h"

namespace integration {
namespace {

using foundation::Json;

const std::string kAdmin = "13800000001";

enum class Leave { Pop, Dismiss, TabChange };

struct ScreenCase {
    const char* name;
    Leave leave;
    // Pop and dismiss: the screen to open. Tab change: null (the tab's root).
    std::function<std::shared_ptr<ui::ViewController>(AppDelegate&, MySingleton&)> make;
    int tab = 0;  // the tab the screen is opened on (or, for a tab change, the tab itself)
    // Whether it asks the server as it opens, so that it is left with a
    // request in flight; a screen that asks only when the user acts is left
    // with what else it started (observers, timers, its waiting views).
    bool asksAsItOpens = true;
};

IMChatOpening chatOpening(const std::string& mode, const std::string& jid, const std::string& name) {
    IMChatOpening opening;
    opening.imMode = mode;
    opening.imJID = jid;
    opening.otherName = name;
    return opening;
}

std::vector<ScreenCase> screens() {
    return {
        {"find-expert screen", Leave::Dismiss,
         [](AppDelegate&, MySingleton& app) { return shell::makeFindExpertScreen(app, {}); }},
        {"person card", Leave::Pop,
         [](AppDelegate&, MySingleton& app) { return shell::makePersonCard(app, "13800000002"); }},
        {"notice list", Leave::Pop,
         [](AppDelegate&, MySingleton& app) { return shell::makeNoticeList(app); }},
        {"notice detail", Leave::Dismiss,
         [](AppDelegate&, MySingleton& app) {
             return shell::makeNoticeDetailScreen(app, Json{{"ID", "1"}, {"readStatus", "0"}});
         }},
        {"short-process catalogue", Leave::Dismiss,
         [](AppDelegate&, MySingleton& app) { return shell::makeShortProCatalogue(app); }},
        {"short-process status", Leave::Pop,
         [](AppDelegate&, MySingleton& app) {
             return shell::makeShortProStatus(app, Json{{"sid", "1"}, {"SP_CODE", "1"}});
         }},
        // It asks when it is sent.
        {"new business form", Leave::Dismiss,
         [](AppDelegate&, MySingleton& app) { return shell::makeNewBusiness(app); }, 0, false},
        {"business list", Leave::Pop,
         [](AppDelegate&, MySingleton& app) { return shell::makeBusinessList(app, {}); }},
        {"invitation list", Leave::Pop,
         [](AppDelegate&, MySingleton& app) { return shell::makeInviteList(app, false); }},
        {"circle business detail", Leave::Pop,
         [](AppDelegate&, MySingleton& app) { return shell::makeCircleBusinessDetail(app, "1"); }},
        {"project room", Leave::Pop,
         [](AppDelegate&, MySingleton& app) {
             return shell::makeProjectRoom(
                 app, ICTIMViewController::Opening::fromFoundItem(Json{
                          {"CIRCLE_ID", "1"}, {"CIRCLE_NAME", "项目"}, {"GROUP_ID", "dorva_5_1"}}));
         }},
        {"question trail", Leave::Pop,
         [](AppDelegate&, MySingleton& app) {
             auto trail = std::make_shared<questions::TDQuestionFlowViewController>(
                 app, questions::makeAppQuestionChatServer());
             trail->questionId = "1";
             return std::static_pointer_cast<ui::ViewController>(trail);
         }},
        {"expert group trail", Leave::Pop,
         [](AppDelegate&, MySingleton& app) {
             auto trail = std::make_shared<questions::TDExpertFlowViewController>(
                 app, questions::makeAppQuestionChatServer());
             trail->groupId = "expert_1";
             return std::static_pointer_cast<ui::ViewController>(trail);
         }},
        {"notice detail from a notification", Leave::Pop,
         [](AppDelegate& delegate, MySingleton&) {
             return delegate.screens().makeNoticeDetail("1");
         }},
        {"question chat", Leave::Pop,
         [](AppDelegate& delegate, MySingleton&) {
             IMChatOpening opening = chatOpening("room", "qa_1", "专家[问题]");
             opening.queId = "1";
             opening.queState = "0";
             opening.isShowQuestionMsg = true;
             opening.imViewType = IMChatOpening::kExpertGroup;
             return delegate.makeChatScreen(opening);
         }},
        // Its history is the store's and the peer is known; it reports
        // the visit as it is left.
        {"one-to-one chat", Leave::Pop,
         [](AppDelegate& delegate, MySingleton&) {
             return delegate.makeChatScreen(chatOpening("chat", "13800000002", "13800000002"));
         }, 0, false},
        {"forum post", Leave::Pop,
         [](AppDelegate& delegate, MySingleton&) {
             return delegate.screens().makeTalkDetail("1", "0", "0", "0");
         }},
        // A video of the file server (the devserver): the player reads it
        // on a thread of its own, and closing it ends the read.
        {"movie player", Leave::Dismiss,
         [](AppDelegate&, MySingleton&) -> std::shared_ptr<ui::ViewController> {
             return std::make_shared<photos::MoviePlayerViewController>(media::downloadBase() + "00/00/clip.mp4");
         }},
        {"home tab", Leave::TabChange, nullptr, 0},
        // Its rows are the stored question conversations.
        {"question lists tab", Leave::TabChange, nullptr, 2, false},
        {"found tab", Leave::TabChange, nullptr, 3},
        {"personal page tab", Leave::TabChange, nullptr, 4},
    };
}

// How many requests the devserver holds unanswered now.
std::size_t requestsHeld() {
    auto reply = controlClient().Get("/_control/held");
    const Json answer = reply ? Json::parse(reply->body, nullptr, false) : Json();
    return answer.is_object() && answer.contains("held") && answer["held"].is_array()
               ? answer["held"].size()
               : 0;
}

// Every request that reaches the devserver waits there until resume().
class HeldDevserver {
  public:
    HeldDevserver() {
        auto held = controlClient().Post("/_control/hold?path=/&times=0", "", "text/plain");
        EXPECT_TRUE(held && held->status == 200) << "the devserver holds nothing";
    }
    ~HeldDevserver() { resume(); }
    void resume() {
        if (held_)
            EXPECT_TRUE(controlClient().Post("/_control/hold/release", "", "text/plain"));
        held_ = false;
    }

  private:
    bool held_ = true;
};

std::size_t requestsInFlight() {
    return JsonRpcMethods::instance().sharedQueue().transferCount();
}

// Until what was in flight has finished and its answers have been handled:
// no request out, the main queue run empty, no animation (an alert slides
// in), on three looks in a row.
bool waitUntilAtRest() {
    int restful = 0;
    return waitUntil([&] {
        const bool rest = requestsInFlight() == 0 && foundation::RunLoop::main().pendingCount() == 0 &&
                          ui::Animator::runningCount() == 0;
        restful = rest ? restful + 1 : 0;
        return restful >= 3;
    });
}

// Answers every alert and sheet up now (their first button, as a tap would),
// and tells how many there were.
int answerEverything() {
    int answered = 0;
    for (int round = 0; round < 20; ++round) {
        auto overlays = ui::AlertWindow::shared().overlays();
        if (overlays.empty())
            break;
        const auto& front = overlays.back();
        if (auto* alert = dynamic_cast<ui::AlertView*>(front.get())) {
            alert->clickButton(alert->numberOfButtons() > 0 ? 0 : -1);
        } else if (auto* sheet = dynamic_cast<ui::ActionSheet*>(front.get())) {
            sheet->clickButton(sheet->cancelButtonIndex() >= 0 ? sheet->cancelButtonIndex() : 0);
        } else {
            ui::AlertWindow::shared().reset();
        }
        ++answered;
        // Until it has faded out: answered twice, an alert would tell its
        // delegate twice.
        waitUntil([answeredOne = front.get()] {
            for (const auto& overlay : ui::AlertWindow::shared().overlays())
                if (overlay.get() == answeredOne)
                    return false;
            return true;
        });
    }
    ui::AlertWindow::shared().reset();
    return answered;
}

ui::NavigationController* tabNavigation(AppDelegate& delegate, int tab) {
    return dynamic_cast<ui::NavigationController*>(delegate.getTabbarViewControllers().at(tab).get());
}

TEST(ScreenLifetimes, NoScreenIsTouchedByWorkThatFinishesAfterItWent) {
    ASSERT_TRUE(stack().hasDevserver()) << "the stack runs without its devserver";
    foundation::testing::TemporaryDirectory root;
    auto delegate = launchSignedIn(root.path(), kAdmin);
    ASSERT_TRUE(delegate);
    MySingleton& app = MySingleton::instance();
    // What the launch asked for settles first, so each case starts quiet.
    waitUntil([] { return requestsInFlight() == 0; });
    answerEverything();

    for (const ScreenCase& c : screens()) {
        SCOPED_TRACE(c.name);
        auto* tabs = delegate->MainTabBarController();
        ASSERT_NE(tabs, nullptr);
        std::weak_ptr<ui::ViewController> left;
        if (c.leave == Leave::TabChange) {
            // Away from the tab first, and what that asked answered, so
            // that what is held next is the tab's own.
            delegate->setSelectedBar(c.tab == 1 ? 0 : 1);
            EXPECT_TRUE(waitUntil([] { return requestsInFlight() == 0; }));
            answerEverything();
        }
        {
            HeldDevserver held;
            if (c.leave == Leave::TabChange) {
                // The tab's root asks as it appears; another tab is chosen
                // while it waits.
                delegate->setSelectedBar(c.tab);
                if (c.asksAsItOpens)
                    EXPECT_TRUE(waitUntil([] { return requestsHeld() > 0; }))
                        << "the tab asked the server nothing";
                foundation::RunLoop::main().runUntilIdle();
                delegate->setSelectedBar(c.tab == 1 ? 0 : 1);
            } else {
                auto screen = c.make(*delegate, app);
                ASSERT_NE(screen, nullptr);
                left = screen;
                auto* nav = tabNavigation(*delegate, c.tab);
                ASSERT_NE(nav, nullptr);
                tabs->setSelectedIndex(c.tab);
                if (c.leave == Leave::Pop) {
                    nav->pushViewController(std::move(screen), false);
                } else {
                    tabs->presentViewController(std::make_shared<ui::NavigationController>(std::move(screen)), false);
                }
                // Its first request reaches the server, which holds it.
                if (c.asksAsItOpens)
                    EXPECT_TRUE(waitUntil([] { return requestsHeld() > 0; }))
                        << "the screen asked the server nothing";
                foundation::RunLoop::main().runUntilIdle();
                if (c.leave == Leave::Pop)
                    nav->popToRootViewController(false);
                else
                    tabs->dismissViewController(false);
                foundation::RunLoop::main().runUntilIdle();
                // The waiting views, toasts and prompts that the screen put up
                // hold nothing of it either.
                EXPECT_TRUE(waitUntil([&] { return left.expired(); }))
                    << "something the screen started still holds it";
            }
            held.resume();
        }
        // Everything in flight finishes, and every answer it asks for is given.
        EXPECT_TRUE(waitUntilAtRest());
        answerEverything();
        waitUntil([] { return requestsInFlight() == 0; }, std::chrono::seconds(60));
        answerEverything();
        EXPECT_TRUE(left.expired());
    }
    // The app is still whole: the home tab answers again.
    delegate->setSelectedBar(0);
    EXPECT_TRUE(waitUntil([] { return requestsInFlight() == 0; }));
}

}  // namespace
}  // namespace integration
