/*
 * Assembles the found page and the short-process screens by filling in the contexts and routes
 * their view controllers take. The found page reaches the catalogue and the process list through
 * its routes; the catalogue leads on to the ask screen and a list row to the status screen, each
 * built when it is opened. The makers hold the app by reference, so it must outlive the screens,
 * while the delegate is looked up again at each call and may be absent. After a submission,
 * showShortProcesses brings the user back to the found tab.
 */
#include "shell/AppProcessScreens.h"

#include "app/MySingleton.h"
#include "community/TDMessageTabbarViewController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "processes/catalogue/TDCreateShortProViewController.h"
#include "processes/found/TDFoundViewController.h"
#include "processes/lists/TDShortProListViewController.h"
#include "processes/status/TDShortProStatusViewController.h"
#include "questions/ask/TDAskQuestionViewController.h"
#include "questions/ask/TDAudioView.h"
#include "questions/detail/TDQuestionDetailViewController.h"
#include "shell/AppAskSubmitter.h"
#include "shell/AppBusinessScreens.h"
#include "shell/AppDelegate.h"
#include "shell/AppProjectRoom.h"
#include "shell/HintViews.h"
#include "store/messages/IMDBAction.h"

namespace shell {

namespace {

// Counted from zero: the found tab is the fourth, so the tab list must hold at least four entries
// before it is indexed.
constexpr int kFoundTab = 3;

// Shared by the status screen and the found page; without a delegate the badge is left as it is.
void reduceBadge(std::int64_t count, const std::string& key) {
    if (AppDelegate* delegate = AppDelegate::getAppDelegate())
        delegate->changeBadgeMode("reduce", count, key);
}

}  // namespace

std::shared_ptr<ui::ViewController> makeShortProCatalogue(MySingleton& app) {
    processes::CatalogueContext context;
    context.app = &app;
    // The chosen catalogue node goes to the ask screen as its process info, together with the
    // source mark that puts it in short-process mode.
    context.makeAskScreen = [&app](const foundation::Json& node) -> std::shared_ptr<ui::ViewController> {
        questions::AskQuestionContext ask;
        ask.app = &app;
        ask.submitter = makeAskSubmitter(app);
        ask.comeFrom = questions::kShortProComeFrom;
        ask.shortProInfo = node;
        ask.showProcesses = showShortProcesses;
        return std::make_shared<questions::TDAskQuestionViewController>(std::move(ask));
    };
    auto screen = std::make_shared<processes::TDCreateShortProViewController>(std::move(context));
    screen->setTitle(foundation::localizedString("短流程"));
    return screen;
}

std::shared_ptr<ui::ViewController> makeShortProStatus(MySingleton& app, const foundation::Json& record) {
    processes::StatusContext context;
    context.app = &app;
    // Can return null: with no delegate there is nobody to build the chat.
    context.makeChat = [](const IMChatOpening& opening) -> std::shared_ptr<ui::ViewController> {
        AppDelegate* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->makeChatScreen(opening) : nullptr;
    };
    context.reduceBadge = reduceBadge;
    context.reportRead = [&app](const std::string& jid, const std::string& mode) {
        app.reportingOperationActionWithUnreadJid(jid, mode);
    };
    return std::make_shared<processes::TDShortProStatusViewController>(std::move(context), record);
}

std::shared_ptr<ui::ViewController> makeFoundPage(MySingleton& app,
                                                  IMListViewController::Dependencies lists,
                                                  ScreenMaker makeAsk, ScreenMaker makeExpert) {
    processes::FoundContext context;
    context.app = &app;
    context.center = lists.center;
    context.store = lists.store;
    context.styleNavigation = [](ui::NavigationController& nav) {
        hintviews::setNavigationBGImage(*nav.navigationBar());
    };
    // The message is dropped when the app has no prompts; the null callback means nobody waits for
    // the answer.
    context.alert = [&app](const std::string& message) {
        if (auto prompts = app.userPrompts())
            prompts->showAlert({foundation::localizedString("温馨提示"), message,
                                foundation::localizedString("确定"), {}, 0},
                               nullptr);
    };
    context.reduceBadge = reduceBadge;
    context.reportRead = [&app](const std::string& jid, const std::string& mode) {
        app.reportingOperationActionWithUnreadJid(jid, mode);
    };
    processes::FoundRoutes routes;
    routes.makeAskQuestion = std::move(makeAsk);
    routes.makeFindExpert = std::move(makeExpert);
    routes.makeCatalogue = [&app] { return makeShortProCatalogue(app); };
    routes.makeNewBusiness = [&app] { return makeNewBusiness(app); };
    routes.makeCommunity = [&app] {
        community::CommunityContext context;
        context.voices = questions::makeAppVoiceClipCache(app);
        context.clipViews.make = [](const std::string& path) -> std::shared_ptr<ui::View> {
            auto clip = std::make_shared<questions::TDAudioView>();
            clip->initWithAudioViewByFilePath(path);
            return clip;
        };
        // The community screens hand back a plain view, so its type is tested first; a view of
        // another kind is left alone.
        context.clipViews.remove = [](ui::View& clip) {
            if (auto* audio = dynamic_cast<questions::TDAudioView*>(&clip))
                audio->removeAudioView();
        };
        return std::make_shared<community::TDMessageTabbarViewController>(std::move(context));
    };
    // The list dependencies are copied in because the parameter is gone when the route runs; they
    // carry the same store and center as the found page.
    routes.makeProcessList = [&app, lists] {
        questions::ListPageContext pages;
        pages.app = &app;
        pages.store = lists.store;
        pages.center = lists.center;
        pages.makeShortProStatus = [&app](const foundation::Json& row) {
            return makeShortProStatus(app, row);
        };
        return std::make_shared<processes::TDShortProListViewController>(std::move(pages));
    };
    routes.makeInviteList = [&app] { return makeInviteList(app, false); };
    routes.makeBusinessList = [&app, lists] { return makeBusinessList(app, lists); };
    routes.makeProjectRoom = [&app](const ProjectRoomOpening& opening) {
        return makeProjectRoom(app, opening);
    };
    auto page = std::make_shared<processes::TDFoundViewController>(std::move(context), std::move(routes));
    return page;
}

void showShortProcesses() {
    AppDelegate* delegate = AppDelegate::getAppDelegate();
    if (!delegate)
        return;
    // The process list is looked for only as the top screen of the found tab; too few tabs, a tab
    // without navigation or another screen on top just gives null.
    const auto tabs = delegate->getTabbarViewControllers();
    auto* nav = tabs.size() > kFoundTab ? dynamic_cast<ui::NavigationController*>(tabs[kFoundTab].get())
                                        : nullptr;
    auto* list = nav ? dynamic_cast<processes::TDShortProListViewController*>(nav->topViewController())
                     : nullptr;
    if (list)
        list->setIsResetUnClose(true);
    // Runs with or without a process list, and after the list has been told to reset.
    delegate->setSelectedBar(kFoundTab);
}

}  // namespace shell
