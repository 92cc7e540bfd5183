#pragma once
// What the community's stack tests share: the devserver's control routes,
// forum calls as another phone makes them, the community module opened from
// the found page as the user opens it, and a fixture with one user's app
// signed in, its prompts recorded and its comment notices counted.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "app/MySingleton.h"
#include "app/services/UserPrompts.h"
#include "community/detail/TDChatDetailViewController.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TemporaryDirectory.h"
#include "platform/ui/NavigationController.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "shell/VeskoMain.h"
#include "tests/integration/BusinessToken.h"
#include "tests/integration/SignInOnStack.h"
#include "tests/integration/StackControl.h"
#include "tests/integration/StackFixture.h"

namespace integration {

inline httplib::Client control() {
    return controlClient();
}

inline foundation::Json post(const std::string& path, const foundation::Json& body) {
    auto reply = control().Post(path, body.dump(), "application/json");
    return reply ? foundation::Json::parse(reply->body, nullptr, false) : foundation::Json();
}

// A forum call as another phone makes it.
inline foundation::Json forum(const std::string& phone, const std::string& method,
                              foundation::Json body) {
    auto client = newConnection();
    if (!signInOn(*client, phone))
        return foundation::Json();
    body["phone_no"] = phone;
    body["token"] = businessTokenOn(*client, phone);
    auto reply = client->perform(
        http::Request::post(stack().httpBase + "voktForum/CXF/rest/knowledgeCommunity/" + method,
                            http::Body::bytes(body.dump()), "application/json"));
    return reply.isOk() ? foundation::Json::parse(reply->body, nullptr, false) : foundation::Json();
}

// The community module, presented by the found page's "Merrow社区".
inline ui::NavigationController* openCommunity(AppDelegate& delegate) {
    constexpr int kFoundTab = 3;
    delegate.setSelectedBar(kFoundTab);
    auto* foundNav = dynamic_cast<ui::NavigationController*>(delegate.getTabbarViewControllers().at(kFoundTab).get());
    auto* found = foundNav ? dynamic_cast<processes::TDFoundViewController*>(foundNav->topViewController()) : nullptr;
    if (!found)
        return nullptr;
    found->didClickedViewAtRow(1, MySingleton::instance().isAddBusiness() == "1" ? 0 : 1);
    return dynamic_cast<ui::NavigationController*>(delegate.MainTabBarController()->presentedViewController());
}

class CommunityAppTest : public ::testing::Test {
  protected:
    ~CommunityAppTest() override {
        foundation::NotificationCenter::defaultCenter().removeObserver(this, community::kNewChatNoticeMessage);
        if (delegate)
            shell::quitApp(*delegate, MySingleton::instance());
    }
    // `phone`'s app, signed in, on the found page's community; null when it did not open.
    ui::NavigationController* launchCommunity(const std::string& phone) {
        delegate = launchSignedIn(root.path(), phone);
        if (!delegate)
            return nullptr;
        MySingleton& app = MySingleton::instance();
        app.setUserPrompts(prompts);
        foundation::NotificationCenter::defaultCenter().addObserver(
            this, community::kNewChatNoticeMessage, [this](const foundation::Notification&) { ++notices; });
        if (!waitUntil([&] { return !app.isAddBusiness().empty(); }))
            return nullptr;
        return openCommunity(*delegate);
    }
    std::string lastAlert() const {
        const auto alerts = prompts->alerts();
        return alerts.empty() ? "" : alerts.back().message;
    }
    template <typename T>
    T* top(ui::NavigationController* nav) {
        return nav ? dynamic_cast<T*>(nav->topViewController()) : nullptr;
    }

    foundation::testing::TemporaryDirectory root;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<RecordingUserPrompts> prompts = std::make_shared<RecordingUserPrompts>();
    int notices = 0;  // comment notices the app's engine received
};

}  // namespace integration
