/*
 * Provides the fixture on which project screen tests are built. A test creates a screen with
 * context(), puts it in a window with show(), answers the calls that the fake server has stored,
 * lets the clock run with settle(), and then checks prompts, parameters or a snapshot. The screen
 * and the test share the same server and notification centre, so replies and notices reach the
 * screen as they would in the app. Member order matters, because it decides what is still alive
 * while the screens are destroyed.
 */
#pragma once
// What the project screens' tests run in: a virtual clock and a 320 x 568
// screen, the services singleton with a signed-in user, recorded prompts,
// the app's pictures and a fake of the server calls that answers when the
// test says.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/RecordedCalls.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/render/PangoTextMeasurer.h"
#include "platform/render/testing/SnapshotAssertion.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTestEnvironment.h"
#include "projects/ProjectContext.h"
#include "store/messages/testing/MessageStoreTest.h"
#include "ui/controls/NavigationBarStyle.h"

namespace projects::testing {

inline constexpr const char* kCreator = "13800000001";
inline constexpr const char* kMember = "13800000002";

// Each call is stored under a fixed name with its parameters and its reply, and nothing is
// answered until a test does so. Tests look calls up by exactly these strings, so their spelling
// must stay in step.
class FakeProjectServer : public ProjectServer, public RecordedCalls {
  public:
    using ProjectServer::Reply;
    void projectDetail(const foundation::Json& r, Reply reply) override { record("getProjectDetails", r, reply); }
    void endItem(const foundation::Json& r, Reply reply) override { record("applyClosureAndClosure", r, reply); }
    void taskList(const foundation::Json& r, Reply reply) override { record("getTaskList", r, reply); }
    void taskDetail(const foundation::Json& r, Reply reply) override { record("getTaskDeatails", r, reply); }
    void handleTask(const foundation::Json& r, Reply reply) override { record("operateTask", r, reply); }
    void feedbackList(const foundation::Json& r, Reply reply) override { record("monthlyFeedBackList", r, reply); }
    void addFeedback(const foundation::Json& r, Reply reply) override { record("memberMonthlyFeedBack", r, reply); }
    void addGrade(const foundation::Json& r, Reply reply) override { record("cusManagerScore", r, reply); }
};

class ProjectTest : public MessageStoreTest {
  protected:
    // The members are already constructed when this body runs, so `prompts` can be handed over
    // here. kCreator is the user until a test calls signIn.
    ProjectTest() {
        env.app().setUserMobile(kCreator);
        env.app().setUserPrompts(prompts);
        const auto resources = std::filesystem::path(APP_SOURCE_DIR) / "shell/resources";
        media::ImageResources::shared().reset(resources / "images", 2);
    }
    ~ProjectTest() override {
        // An unanswered call holds its screen, which holds the server.
        server->calls.clear();
        // The image resources are shared by the whole process, so they are reset for whatever test
        // runs next.
        media::ImageResources::shared().reset({}, 1);
    }

    MySingleton& app() { return env.app(); }
    void signIn(const std::string& mobile) { env.app().setUserMobile(mobile); }

    // `app` and `center` are plain pointers and the card maker captures this fixture, so a context
    // must not be used after the fixture is gone.
    ProjectContext context() {
        ProjectContext c;
        c.app = &env.app();
        c.center = &center;
        c.server = server;
        c.makePersonCard = [this](const std::string& mobile) {
            personCards.push_back(mobile);
            auto card = std::make_shared<ui::ViewController>();
            card->setTitle("card");
            return card;
        };
        return c;
    }
    // Pushes `screen` over a root in a navigation controller in the window.
    void show(std::shared_ptr<ui::ViewController> screen) {
        // The plain root lies under the tested screen, so that the screen can be popped like any
        // pushed one.
        auto root = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(root);
        navstyle::setNavigationBGImage(*nav->navigationBar());
        window = ui.showWindow(nav);
        nav->pushViewController(std::move(screen), false);
        settle();
    }
    void settle() { ui.advance(0.6); }
    ::testing::AssertionResult matches(const std::string& name) {
        // Dereferences `window`, which is null until show() has been called.
        return render::testing::snapshotMatches(*window, APP_TEST_DATA_DIR, name);
    }
    std::vector<std::string> alertTexts() const {
        std::vector<std::string> out;
        for (const auto& a : prompts->alerts())
            out.push_back(a.message);
        return out;
    }

    // The centre outlives the windows, which hold the screens that observe it.
    foundation::NotificationCenter center;
    // Declared before `nav` and `window`, so it is destroyed after them.
    ui::testing::UiTestEnvironment ui;
    ui::ScopedTextMeasurer font{render::PangoTextMeasurer::create().value()};
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    std::shared_ptr<FakeProjectServer> server = std::make_shared<FakeProjectServer>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> personCards;
};

}  // namespace projects::testing
