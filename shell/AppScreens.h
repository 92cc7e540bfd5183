#pragma once
// The screens the application delegate puts up itself: the welcome screen,
// the sign-in navigation, the two gesture-lock screens, the five tab roots,
// the chat screen the conversation list opens, and the targets of local
// notifications. The delegate asks for them here, so a test can hand it
// screens of its own; the app's own come from AppScreens::standard().

#include <memory>
#include <string>
#include <vector>

#include "chat/parts/IMListHost.h"
#include "chat/parts/IMListViewController.h"
#include "chat/parts/ProjectRoomOpening.h"
#include "platform/foundation/Json.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

class AppDelegate;
namespace home {
class HomeServer;
}

class AppScreens {
  public:
    virtual ~AppScreens() = default;

    // The welcome screen in its navigation controller: the window root at launch.
    virtual std::shared_ptr<ui::NavigationController> makeWelcome(AppDelegate& app) = 0;
    // The navigation controller whose root is the sign-in screen.
    virtual std::shared_ptr<ui::NavigationController> makeSignInNavigation(AppDelegate& app) = 0;
    // The lock screen: asks for the pattern. `isPresentView`: presented
    // modally (else the window root).
    virtual std::shared_ptr<ui::ViewController> makeGestureLock(AppDelegate& app,
                                                                bool isPresentView) = 0;
    // The set-up screen: draws a new pattern twice; `cancelEnable` shows its skip button.
    virtual std::shared_ptr<ui::ViewController> makeGestureLockSet(AppDelegate& app,
                                                                   bool cancelEnable) = 0;
    // The root screens of the five tabs, in tab order: home, the conversation
    // list, the question list, the found page, the personal page.
    virtual std::vector<std::shared_ptr<ui::ViewController>> makeTabRoots() = 0;
    virtual std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) = 0;

    // Targets of local notifications.
    struct BusinessLogin {
        // The page's address: never with the password in it.
        std::string url;
        // The sign-in form the page posts to that address.
        foundation::Json form;
    };
    virtual std::shared_ptr<ui::ViewController> makeBusinessSearchPage(
        const BusinessLogin& login, const std::string& orderId) = 0;
    virtual std::shared_ptr<ui::ViewController> makeNoticeDetail(const std::string& noticeId) = 0;
    // A forum post; `listType`, `deleteType` and `supportType` as the tag chooses them.
    virtual std::shared_ptr<ui::ViewController> makeTalkDetail(const std::string& postId,
                                                               const std::string& listType,
                                                               const std::string& deleteType,
                                                               const std::string& supportType) = 0;
    // The project room of any opener; null for a record that names no room.
    virtual std::shared_ptr<ui::ViewController> makeProjectRoom(const ProjectRoomOpening& opening) = 0;
    virtual std::shared_ptr<ui::ViewController> makeInviteList() = 0;
    // The one-time guide overlay for `key`; null when it is not to show.
    virtual std::shared_ptr<ui::View> makeGuideView(const std::string& key) = 0;

    // The app's own screens; the conversation lists of the tabs are made
    // with `lists` (the shared store and services by default), the home tab
    // with `homeServer` (null: the shared server client).
    static std::shared_ptr<AppScreens> standard(IMListViewController::Dependencies lists = {},
                                                std::shared_ptr<home::HomeServer> homeServer = nullptr);
};

namespace shell {

// A new question's chat, on the questions tab above its list (the ask
// screen opens it once it has closed).
void openQuestionChat(const IMChatOpening& chat);

}  // namespace shell
