/*
 * Gives the business screens their common groundwork: a room's unread count read from the store,
 * default collaborators, an alert, a root view and a back button. The functions keep no state of
 * their own and work on what the caller passes. `fillDefaults` replaces only what is empty, so
 * anything a caller has set beforehand stays in place.
 */
#include "business/BusinessRooms.h"

#include "app/MySingleton.h"
#include "business/BusinessServer.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"

namespace business {

std::int64_t roomUnread(IMDBAction* store, const std::string& jid) {
    if (!store || jid.empty())
        return 0;
    const std::string look =
        store->GetOneQueListInfoByModeAndJID(std::string("room"), jid).mLook.value_or("0");
    std::int64_t count = 0;
    // Reads the leading digits only: "12a" gives 12 and "abc" gives 0. The limit is tested before
    // each multiplication, so the count cannot pass 10,000,009; "12345678" stops at 1234567.
    for (char c : look) {
        if (c < '0' || c > '9' || count > 1'000'000)
            break;
        count = count * 10 + (c - '0');
    }
    return count;
}

void fillDefaults(MySingleton*& app, std::function<std::shared_ptr<IMDBAction>()>& store,
                  std::shared_ptr<BusinessServer>& server, foundation::NotificationCenter*& center) {
    if (!app)
        app = &MySingleton::instance();
    // Stores a function rather than the store itself, so the instance is looked up at each use and
    // not fixed when the context is filled.
    if (!store)
        store = [] { return IMDBAction::instance(); };
    if (!server)
        server = BusinessServer::jsonRpc();
    if (!center)
        center = &foundation::NotificationCenter::defaultCenter();
}

void showBusinessAlert(MySingleton& app, const std::string& message) {
    if (message.empty())
        return;
    // Without a prompts object the message is dropped silently.
    if (auto prompts = app.userPrompts())
        prompts->showAlert({foundation::localizedString("温馨提示"), message, foundation::localizedString("确定"), {}, 0},
                           nullptr);
}

std::shared_ptr<ui::View> makeRootView() {
    // The size is only a starting frame; the flexible width and height let the view follow its
    // parent.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    return root;
}

void setUpBackButton(ui::ViewController& screen, std::function<void()> back) {
    // A screen outside a navigation controller has no bar to style, yet still gets its back button
    // item below.
    if (auto* nav = screen.navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    // The button's closure holds a liveness handle instead of owning the screen, so a tap arriving
    // after the screen is gone does not run `back`.
    auto weak = ui::alive(&screen);
    navstyle::setLeftBarButtonItem(
        screen.navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak, back = std::move(back)] {
            if (!!weak.isAlive())
                back();
        },
        20, 20);
}

}  // namespace business
