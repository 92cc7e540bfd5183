#pragma once
// What the notice and bulletin screens work with: the services singleton, the
// server calls, the notification centre, the alert, the app's bar look and
// back button, the attachment downloads and the open-in port. The app fills
// in its own; tests pass fakes.

#include <functional>
#include <memory>
#include <string>

#include "notices/NoticeServer.h"

class MySingleton;
class DocumentOpener;

namespace foundation {
class NotificationCenter;
}
namespace ui {
class NavigationController;
class ViewController;
}  // namespace ui

namespace notices {

// Posted when read states may have changed; the home tab reloads its ticker.
inline constexpr const char* kNewNoticeMessage = "NewNoticeMessage";
// Posted when a detail recorded a notice as read ({"ID"}): an open notice
// list shows it read without being pulled down.
inline constexpr const char* kNoticeRead = "TDNoticeRead";

struct NoticeContext {
    // Fetches `url` into `folder`/`name`; `done(true)` once the file is there.
    using Download = std::function<void(const std::string& url, const std::string& folder,
                                        const std::string& name, std::function<void(bool ok)> done)>;

    MySingleton* app = nullptr;  // default MySingleton::instance()
    std::shared_ptr<NoticeServer> server;  // default NoticeServer::jsonRpc()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    // An alert titled "温馨提示" with one button; default: the toolkit's alert.
    std::function<void(const std::string& message, const std::string& button)> alert;
    // The bar look of a navigation controller and the back button of a screen.
    std::function<void(ui::NavigationController& nav)> styleNavigation;
    std::function<void(ui::ViewController& screen, std::function<void()> action)> backButton;
    // Default: the shared download manager.
    Download download;
    // Default: the services singleton's open-in port.
    std::shared_ptr<DocumentOpener> opener;
    // The notice file folder; default the services singleton's.
    std::string noticeFolder;

    NoticeContext resolved() const;
};

// Leaves a notice detail by its entry type: "1" (pushed from a list) pops
// it; any other (presented) tells the app that read states may have changed
// and closes it.
void leaveNoticeDetail(ui::ViewController& detail, const std::string& type,
                       foundation::NotificationCenter& center);

}  // namespace notices
