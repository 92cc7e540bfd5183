/*
 * Builds the app's screens on demand: start and sign-in screens, the five tab roots, and the
 * chats, notices, web pages and rooms opened from elsewhere. StandardScreens keeps the list
 * dependencies and the home server and copies what a screen needs into its routes; no route holds
 * the factory itself. Routes run later than the call that makes them, so they look the delegate up
 * again or hold their own screen weakly. The home tab must be made before the found tab, which
 * reuses two of its makers. Two free functions switch tabs and open a room or chat there.
 */
#include "shell/AppScreens.h"

#include "account/ForgotPasswordViewController.h"
#include "account/GestureLockSetViewController.h"
#include "account/GestureLockViewController.h"
#include "account/GuideView.h"
#include "account/MineRedPacketsViewController.h"
#include "account/TDInfoViewController.h"
#include "account/MineViewController.h"
#include "account/V334RegisterViewController.h"
#include "account/V334SignInViewController.h"
#include "account/WelcomeViewController.h"
#include "app/MySingleton.h"
#include "community/detail/TDChatDetailViewController.h"
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "shell/AppProjectRoom.h"
#include "media/TDQRCodeShareController.h"
#include "home/FirstViewController.h"
#include "home/TDSearchViewController.h"
#include "platform/foundation/JsonText.h"
#include "shell/AppDelegate.h"
#include "shell/AppExpertScreens.h"
#include "shell/AppNoticeScreens.h"
#include "store/messages/IMDBAction.h"
#include "shell/HintViews.h"
#include "shell/AppBusinessScreens.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "questions/lists/TDQuestionViewController.h"
#include "shell/AppAskSubmitter.h"
#include "shell/AppProcessScreens.h"

namespace {

// The conversation tab opens the room's chat, as when a room is picked from
// the user's groups.
void openRoomFromConversationList(const std::string& room) {
    AppDelegate* app = AppDelegate::getAppDelegate();
    if (!app)
        return;
    // The tab is switched before the list is searched for, so the user lands there even if the
    // room can't be opened.
    app->setSelectedBar(1);
    const auto tabs = app->getTabbarViewControllers();
    // Three things may be missing on the way: a second tab, a navigation on it, and a conversation
    // list at its root. Each ends in a null list, and the room is not opened.
    auto* nav = tabs.size() > 1 ? dynamic_cast<ui::NavigationController*>(tabs[1].get()) : nullptr;
    auto* list = nav && !nav->viewControllers().empty()
                     ? dynamic_cast<IMListViewController*>(nav->viewControllers().front().get())
                     : nullptr;
    if (list)
        list->gotoInfoFromMyGuoupsView(foundation::Json::array({room, "room"}));
}

std::shared_ptr<ui::NavigationController> styled(std::shared_ptr<ui::NavigationController> nav) {
    hintviews::setNavigationBGImage(*nav->navigationBar());
    return nav;
}

// The sign-in screens call back into the delegate they were made for.
account::AccountContext contextOf(AppDelegate& app) {
    account::AccountContext context;
    context.app = &app.app();
    // Weak, so a screen kept by the delegate doesn't keep the delegate alive in turn; it is empty
    // unless the delegate is owned by a shared_ptr.
    context.host = app.weak_from_this();
    // Captures the app's services, not the delegate, so the card can still be made when the
    // delegate is gone, as long as the services live.
    context.makePersonCard = [services = &app.app()](const std::string& mobile) {
        return shell::makePersonCard(*services, mobile);
    };
    return context;
}

// The app in the list dependencies may be null; the methods that need a reference then take
// MySingleton::instance() instead. lists_ and homeServer_ don't change after construction, while
// makeHome leaves two makers behind for makeFound.
class StandardScreens final : public AppScreens {
  public:
    StandardScreens(IMListViewController::Dependencies lists,
                    std::shared_ptr<home::HomeServer> homeServer)
        : lists_(std::move(lists)), homeServer_(std::move(homeServer)) {}

    std::shared_ptr<ui::NavigationController> makeWelcome(AppDelegate& app) override {
        return account::WelcomeViewController::makeWelcomeNavigation(contextOf(app));
    }

    std::shared_ptr<ui::NavigationController> makeSignInNavigation(AppDelegate& app) override {
        account::SignInRoutes routes;
        // The register screen takes over what the sign-in screen passes on: country, number,
        // process type and binding are set before the screen is handed back.
        routes.makeRegister = [context = contextOf(app)](
                                  const account::SignInRoutes::Registration& registration) {
            auto screen = std::make_shared<account::V334RegisterViewController>(context);
            screen->CountryCodeString = registration.countryCode;
            screen->CountryNameString = registration.countryName;
            screen->PhoneNumString = registration.phoneNumber;
            screen->ProcessType = registration.processType;
            screen->BindingDic = registration.binding;
            return screen;
        };
        routes.makeForgotPassword = [context = contextOf(app)] {
            return std::make_shared<account::ForgotPasswordViewController>(context);
        };
        return styled(account::V334SignInViewController::makeSignInNavigation(contextOf(app),
                                                                              std::move(routes)));
    }

    std::shared_ptr<ui::ViewController> makeGestureLock(AppDelegate& app,
                                                        bool isPresentView) override {
        auto lock = std::make_shared<account::GestureLockViewController>(contextOf(app));
        lock->setDelegate(app.weak_from_this());
        lock->setIsPresentView(isPresentView);
        return lock;
    }

    std::shared_ptr<ui::ViewController> makeGestureLockSet(AppDelegate& app,
                                                           bool cancelEnable) override {
        auto setUp = std::make_shared<account::GestureLockSetViewController>(contextOf(app));
        setUp->setDelegate(app.weak_from_this());
        setUp->setIsCancelEnable(cancelEnable);
        return setUp;
    }

    std::vector<std::shared_ptr<ui::ViewController>> makeTabRoots() override {
        // A braced list is evaluated from left to right, so makeHome has stored its two makers
        // before makeFound reads them. The order is also the one that fixed tab indexes count on:
        // 1 is the conversations, 2 the questions and 3 the found page.
        return {makeHome(),
                std::make_shared<IMListViewController>(lists_),
                std::make_shared<questions::TDQuestionViewController>(lists_, questionLists()),
                makeFound(),
                makeMine()};
    }

    // What the question and expert-group lists work with.
    questions::ListPageContext questionLists() const {
        questions::ListPageContext context;
        context.app = lists_.app;
        context.store = lists_.store;
        context.center = lists_.center;
        // The dependencies are copied into the maker, which may be called after this object and
        // its members are gone.
        context.makeQuestionDetail = [lists = lists_](const foundation::Json& row) {
            questions::QuestionDetailContext detail;
            detail.app = lists.app;
            detail.store = lists.store;
            detail.center = lists.center;
            return std::make_shared<questions::TDQuestionDetailViewController>(row, std::move(detail));
        };
        context.makeBusinessDetail = [app = lists_.app](const std::string& questionId) {
            return shell::makeCircleBusinessDetail(app ? *app : MySingleton::instance(), questionId);
        };
        // Settles on the app now, whereas the business maker above picks it at each call.
        context.setUpQuestionRoom =
            shell::makeQuestionRoomSetUp(lists_.app ? *lists_.app : MySingleton::instance());
        // A business order under way opens its project room.
        context.makeProjectRoom = [app = lists_.app](const ProjectRoomOpening& opening) {
            return shell::makeProjectRoom(app ? *app : MySingleton::instance(), opening);
        };
        return context;
    }

    // The home tab. Its launcher presents the ask screen, find-expert and
    // the other main actions; each gets the close button of a presented
    // screen.
    std::shared_ptr<ui::ViewController> makeHome() const {
        MySingleton* app = lists_.app ? lists_.app : &MySingleton::instance();
        home::HomeContext context;
        context.app = app;
        context.center = lists_.center;
        if (homeServer_)
            context.server = homeServer_;
        context.hint = [app](const std::string& message) {
            hintviews::showAlertViewByMsg(*app, message);
        };
        context.styleNavigation = [](ui::NavigationController& nav) {
            hintviews::setNavigationBGImage(*nav.navigationBar());
        };
        context.backButton = [](ui::ViewController& screen, std::function<void()> action) {
            hintviews::setLeftBarButtonItem(screen.navigationItem(), "RPW_back.png",
                                            "RPW_back_press.png", std::move(action), 20, 20);
        };
        // Adds the close button and returns the same screen, so a route can end with it. The
        // button's action is kept with the screen, so a strong pointer in it would keep the screen
        // alive for ever; the weak one simply does nothing once the screen is gone.
        auto closable = [backButton = context.backButton](std::shared_ptr<ui::ViewController> s) {
            std::weak_ptr<ui::ViewController> weak = s;
            backButton(*s, [weak] {
                if (auto screen = weak.lock())
                    screen->dismissViewController(true);
            });
            return s;
        };
        home::HomeRoutes routes;
        routes.makeAskQuestion = [app]() -> std::shared_ptr<ui::ViewController> {
            questions::AskQuestionContext ask;
            ask.app = app;
            ask.submitter = shell::makeAskSubmitter(*app);
            ask.openChat = shell::openQuestionChat;
            return std::make_shared<questions::TDAskQuestionViewController>(std::move(ask));
        };
        routes.makeFindExpert = [closable]() -> std::shared_ptr<ui::ViewController> {
            // The routes are needed before the screen exists, so they share a box that is filled
            // after the screen is made. Until then, and once the screen is gone, lock() gives null
            // and nothing is pushed. The box holds a weak pointer, or the screen would own itself
            // through its routes.
            auto self = std::make_shared<std::weak_ptr<ui::ViewController>>();
            shell::ExpertScreenRoutes expertRoutes;
            // The navigation is asked for at the moment of the push, as the screen may be put into
            // one only after it was made.
            expertRoutes.push = [self](std::shared_ptr<ui::ViewController> next) {
                auto screen = self->lock();
                if (auto* nav = screen ? screen->navigationController() : nullptr)
                    nav->pushViewController(std::move(next), true);
            };
            // The room lies on another tab, so the presented screen is dismissed first; the room
            // is opened even when the screen has already gone.
            expertRoutes.openRoom = [self](const std::string& room) {
                if (auto screen = self->lock())
                    screen->dismissViewController(true);
                openRoomFromConversationList(room);
            };
            // Without its stores the screen has told the user why and
            // nothing opens.
            auto screen = shell::makeFindExpertScreen(MySingleton::instance(), std::move(expertRoutes));
            if (!screen)
                return nullptr;
            *self = screen;
            return closable(screen);
        };
        routes.makeShortProcess = [app] { return shell::makeShortProCatalogue(*app); };
        routes.makeNewBusiness = [app] { return shell::makeNewBusiness(*app); };
        routes.makeNoticeList = [app] { return shell::makeNoticeList(*app); };
        routes.makeNoticeDetail = [app](const foundation::Json& notice) {
            return shell::makeNoticeDetailScreen(*app, notice);
        };
        // The two helpers are copied out of the context, which is local to makeHome. Back goes
        // through the page's own backAction and not a plain dismissal, so the page decides what it
        // means.
        routes.makeWebPage = [backButton = context.backButton,
                              style = context.styleNavigation](const std::string& url) {
            auto page = std::make_shared<home::TDSearchViewController>(url, "0");
            page->setStyleNavigation(style);
            std::weak_ptr<home::TDSearchViewController> weak = page;
            backButton(*page, [weak] {
                if (auto screen = weak.lock())
                    screen->backAction();
            });
            return std::static_pointer_cast<ui::ViewController>(page);
        };
        // Looks the store up at each use, so a store that appears or changes after the tab is made
        // is still found. An empty getter or one that returns null falls back to the shared
        // instance, and the callers check that result too.
        auto store = [lists = lists_.store]() -> std::shared_ptr<IMDBAction> {
            auto messages = lists ? lists() : nullptr;
            return messages ? messages : IMDBAction::instance();
        };
        routes.unreadNotices = [store] {
            auto messages = store();
            return messages ? messages->getTDNoticeTotalLookValues() : 0;
        };
        routes.setUnreadNotices = [store](int count) {
            if (auto messages = store())
                messages->setTDNoticeTotalLookValues(count);
        };
        // The message area counts conversations; the notice room only holds
        // the notice count, which the notice badge shows.
        routes.unreadMessages = [store] {
            auto messages = store();
            return messages ? messages->getTotalLookValuesButNotices() : 0;
        };
        routes.isContactLoading = [] {
            AppDelegate* delegate = AppDelegate::getAppDelegate();
            return delegate && delegate->isContactLoading();
        };
        // The found page offers the same two entries.
        askMaker_ = routes.makeAskQuestion;
        expertMaker_ = routes.makeFindExpert;
        // The two copies above had to be taken first: the routes are moved away here.
        auto screen = std::make_shared<home::FirstViewController>(context, std::move(routes));
        return screen;
    }

    // The found tab; made after the home tab, whose entries it shares.
    std::shared_ptr<ui::ViewController> makeFound() const {
        MySingleton* app = lists_.app ? lists_.app : &MySingleton::instance();
        // Before makeHome has run both makers are empty functions, and the found page would have
        // nothing to call for those two entries.
        return shell::makeFoundPage(*app, lists_, askMaker_, expertMaker_);
    }

    // The personal page calls back into the delegate that is making the tabs.
    std::shared_ptr<ui::ViewController> makeMine() const {
        account::AccountContext context;
        AppDelegate* app = AppDelegate::getAppDelegate();
        // With no delegate the page works from a default context, and the routes below copy
        // whatever that holds.
        if (app)
            context = contextOf(*app);
        account::MineViewController::Routes routes;
        routes.makeRedPackets = [context] {
            return std::make_shared<account::MineRedPacketsViewController>(context);
        };
        routes.makeKnowledge = [app = context.app] {
            return std::make_shared<account::TDInfoViewController>(app);
        };
        auto store = [lists = lists_.store]() -> std::shared_ptr<IMDBAction> {
            auto messages = lists ? lists() : nullptr;
            return messages ? messages : IMDBAction::instance();
        };
        const std::string prefix(kRedPacketsRoomIDPreStr);
        routes.unreadRedPackets = [store, prefix] {
            auto messages = store();
            return messages ? messages->get900ChatTotalLookValues(prefix, std::string("1")) : 0;
        };
        // Badge and store are brought down apart: the badge by the given count under the shared
        // prefix, the stored rows by their own update. Either half still runs when the delegate or
        // the store needed by the other is missing.
        routes.markRedPacketsRead = [store, prefix](int count) {
            if (AppDelegate* delegate = AppDelegate::getAppDelegate())
                delegate->changeBadgeMode("reduce", count, prefix);
            if (auto messages = store())
                messages->updateRedPacketsInfo(std::string("1"), std::string("1"));
        };
        routes.makeQRShare = [] { return photos::TDQRCodeShareController::initWithNibName(); };
        // The header row: the user's own card, where the avatar is changed.
        routes.makePersonCard = context.makePersonCard;
        routes.store = store;
        // The page names the chat by mode, id and title; the delegate builds it, and without one
        // no chat opens.
        routes.makeChat = [app = context.app](const std::string& mode, const std::string& jid,
                                              const std::string& otherName) -> std::shared_ptr<ui::ViewController> {
            AppDelegate* delegate = AppDelegate::getAppDelegate();
            if (!delegate)
                return nullptr;
            IMChatOpening opening;
            opening.imMode = mode;
            opening.imJID = jid;
            opening.otherName = otherName;
            opening.myAvatar = app ? app->getYouAvatar() : ui::Image();
            return delegate->makeChatScreen(opening);
        };
        routes.reduceBadge = [](std::int64_t count, const std::string& jid) {
            if (AppDelegate* delegate = AppDelegate::getAppDelegate())
                delegate->changeBadgeMode("reduce", count, jid);
        };
        routes.searchColleagues = searchSharedColleagues;
        return std::make_shared<account::MineViewController>(context, std::move(routes));
    }

    std::shared_ptr<ui::ViewController> makeChatScreen(const IMChatOpening& opening) override {
        IMInfoViewController::Dependencies deps;
        deps.store = lists_.store;
        deps.app = lists_.app;
        deps.center = lists_.center;
        auto chat = std::make_shared<IMInfoViewController>(std::move(deps));
        chat->applyOpening(opening);
        return chat;
    }

    std::shared_ptr<ui::ViewController> makeBusinessSearchPage(
        const BusinessLogin& login, const std::string& orderId) override {
        MySingleton* app = lists_.app ? lists_.app : &MySingleton::instance();
        auto page = std::make_shared<home::TDSearchViewController>(login.url, "1");
        // The order id is given to the page itself and also built into the address of the order
        // page on the business server.
        page->setOfferQuestionId(orderId);
        page->setOrderPageUrl(home::businessOrderPageAddress(app->businessServerBase(), orderId));
        home::TDSearchViewController::Form form;
        // The login form may be no object, and then the page gets an empty form. Fields whose
        // value yields no text are left out, so the form can hold fewer entries than the login.
        if (login.form.is_object()) {
            for (const auto& [name, value] : login.form.items()) {
                if (auto text = foundation::jsonText(value))
                    form.emplace_back(name, *text);
            }
        }
        page->setSignInForm(std::move(form));
        page->setStyleNavigation(
            [](ui::NavigationController& nav) { hintviews::setNavigationBGImage(*nav.navigationBar()); });
        // The button belongs to the page, so its action may only hold the page weakly.
        std::weak_ptr<home::TDSearchViewController> weak = page;
        hintviews::setLeftBarButtonItem(page->navigationItem(), "RPW_back.png",
                                        "RPW_back_press.png",
                                        [weak] {
                                            if (auto screen = weak.lock())
                                                screen->backAction();
                                        },
                                        20, 20);
        return page;
    }

    // The new-notice notification names an unread notice.
    std::shared_ptr<ui::ViewController> makeNoticeDetail(const std::string& noticeId) override {
        MySingleton* app = lists_.app ? lists_.app : &MySingleton::instance();
        // Only the id is known here, so the record is made up of two fields: for the id 42 the
        // detail screen gets ID "42" and readStatus "0", which stands for unread.
        return shell::makeNoticeDetailScreen(*app, {{"ID", noticeId}, {"readStatus", "0"}});
    }

    std::shared_ptr<ui::ViewController> makeTalkDetail(const std::string& postId,
                                                       const std::string& listType,
                                                       const std::string& deleteType,
                                                       const std::string& supportType) override {
        // The comments of the user's square answer or talk post, presented.
        auto detail = std::make_shared<community::TDChatDetailViewController>();
        detail->setThemId(postId);
        detail->setChatType("1");
        detail->setListType(listType);
        detail->setDeleteType(deleteType);
        detail->setSupportType(supportType);
        return detail;
    }

    std::shared_ptr<ui::ViewController> makeProjectRoom(const ProjectRoomOpening& opening) override {
        // Null comes back for an opening without a room, so the caller has to test the result.
        return shell::makeProjectRoom(lists_.app ? *lists_.app : MySingleton::instance(), opening);
    }

    std::shared_ptr<ui::ViewController> makeInviteList() override {
        return shell::makeInviteList(lists_.app ? *lists_.app : MySingleton::instance(), true);
    }

    std::shared_ptr<ui::View> makeGuideView(const std::string& key) override {
        return account::GuideView::makeIfDue(key, lists_.app);
    }

  private:
    IMListViewController::Dependencies lists_;
    std::shared_ptr<home::HomeServer> homeServer_;
    // Written by makeHome, which is const like the other helpers, hence mutable; makeFound copies
    // them.
    mutable shell::ScreenMaker askMaker_;
    mutable shell::ScreenMaker expertMaker_;
};

}  // namespace

namespace shell {

// Opens the chat directly above the root of the question tab, so that going back leads to the
// question list and not to screens left over from earlier.
void openQuestionChat(const IMChatOpening& chat) {
    AppDelegate* app = AppDelegate::getAppDelegate();
    if (!app)
        return;
    app->setSelectedBar(2);
    const auto tabs = app->getTabbarViewControllers();
    auto* nav = tabs.size() > 2 ? dynamic_cast<ui::NavigationController*>(tabs[2].get()) : nullptr;
    // Made before the stack is touched: if it fails, the screens on the tab stay as they were.
    auto screen = app->makeChatScreen(chat);
    if (!nav || !screen)
        return;
    // A stack of list, detail and old chat becomes list and new chat. The pop isn't animated, so
    // the push is the only movement seen.
    nav->popToRootViewController(false);
    nav->pushViewController(std::move(screen), true);
}

}  // namespace shell

// Both arguments are moved into the factory; homeServer may be null, in which case the home tab
// leaves the server in its context as it is.
std::shared_ptr<AppScreens> AppScreens::standard(IMListViewController::Dependencies lists,
                                                 std::shared_ptr<home::HomeServer> homeServer) {
    return std::make_shared<StandardScreens>(std::move(lists), std::move(homeServer));
}
