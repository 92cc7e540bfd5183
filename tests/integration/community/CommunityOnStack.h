#pragma once
// What the community's stack tests share: the devserver's control routes,
// forum calls as another phone makes them, and the community module opened
// from the found page as the user opens it.

#include <httplib.h>

#include <string>

#include "app/MySingleton.h"
#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "processes/found/TDFoundViewController.h"
#include "shell/AppDelegate.h"
#include "tests/integration/StackFixture.h"

namespace integration {

inline httplib::Client control() {
    std::string base = stack().httpBase;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return httplib::Client(base);
}

inline foundation::Json post(const std::string& path, const foundation::Json& body) {
    auto reply = control().Post(path, body.dump(), "application/json");
    return reply ? foundation::Json::parse(reply->body, nullptr, false) : foundation::Json();
}

// A forum call as another phone makes it.
inline foundation::Json forum(const std::string& phone, const std::string& method, foundation::Json body) {
    const foundation::Json token = post("/throwbill/CXF/rest/tokenservice/qrytoken", {{"phone_no", phone}});
    body["phone_no"] = phone;
    body["token"] = token.value("token", "");
    return post("/voktForum/CXF/rest/knowledgeCommunity/" + method, body);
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

}  // namespace integration
