#pragma once
// What the home tab and the statistics screens work with: the services
// singleton, the server calls, the notification centre, the one-at-a-time
// hint alert and the app's bar look. The app fills in its own; tests pass
// fakes. Every screen the home tab opens comes from `HomeRoutes`.

#include <functional>
#include <memory>
#include <string>

#include "home/HomeServer.h"
#include "platform/foundation/Json.h"

class MySingleton;

namespace foundation {
class NotificationCenter;
}
namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace home {

struct HomeContext {
    MySingleton* app = nullptr;  // default MySingleton::instance()
    std::shared_ptr<HomeServer> server;  // default HomeServer::jsonRpc()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    // The hint alert (one at a time); default: an alert without a title.
    std::function<void(const std::string& message)> hint;
    // The bar look of a navigation controller the screens present.
    std::function<void(ui::NavigationController& nav)> styleNavigation;
    // The back or close button of a pushed or presented screen.
    std::function<void(ui::ViewController& screen, std::function<void()> action)> backButton;

    HomeContext resolved() const;
};

// The screens of other parts of the app the home tab opens; a missing one
// opens nothing.
struct HomeRoutes {
    using Maker = std::function<std::shared_ptr<ui::ViewController>()>;
    Maker makeAskQuestion;
    Maker makeFindExpert;
    // The short-process catalogue, titled "短流程".
    Maker makeShortProcess;
    // The business-opportunity form for a new opportunity, titled "提商机".
    Maker makeNewBusiness;
    // The web page screen loading `url` directly.
    std::function<std::shared_ptr<ui::ViewController>(const std::string& url)> makeWebPage;
    // The notice detail for {ID, readStatus}, entered from the home tab.
    std::function<std::shared_ptr<ui::ViewController>(const foundation::Json& notice)>
        makeNoticeDetail;
    Maker makeNoticeList;
    // The unread counts of the notice room and of every conversation.
    std::function<int()> unreadNotices;
    // Keeps the notice room's count at the server's number of unread notices.
    std::function<void(int count)> setUnreadNotices;
    std::function<int()> unreadMessages;
    // Whether the directory download runs now (the loading indicator).
    std::function<bool()> isContactLoading;
};

}  // namespace home
