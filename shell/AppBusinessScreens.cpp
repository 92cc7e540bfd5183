/*
 * Builds the business screens and gives each the hooks it needs to reach the rest of the app.
 * formContext gathers the hooks shared by the two kinds of form, whether the form is opened new or
 * from a row of the business list. The hooks look up the app delegate when they are called, not
 * when the screen is built, and do nothing or return null without one. They hold the app by
 * reference, so it must outlive the screens.
 */
#include "shell/AppBusinessScreens.h"

#include "app/MySingleton.h"
#include "business/detail/TDCircleBusinessDetailViewController.h"
#include "business/forms/TDAddBusinessViewController.h"
#include "business/forms/TDNPBusinessViewController.h"
#include "business/invite/TDInviteViewController.h"
#include "business/list/TDBusinessListViewController.h"
#include "experts/DescriptionViewControllers.h"
#include "platform/foundation/JsonText.h"
#include "shell/AppDelegate.h"
#include "shell/AppExpertScreens.h"
#include "shell/AppScreens.h"

namespace shell {

namespace {

constexpr int kFoundTab = 3;

// `lists` is read during the call and not kept, so a pointer to a caller's local is enough. With
// null, as for a new form, the context's store and center keep their defaults.
business::BusinessFormContext formContext(MySingleton& app, const IMListViewController::Dependencies* lists) {
    business::BusinessFormContext context;
    context.app = &app;
    if (lists) {
        context.store = lists->store;
        context.center = lists->center;
    }
    // Returns null when there is no delegate, so the form must check the screen before showing it.
    context.makeChat = [](const IMChatOpening& opening) -> std::shared_ptr<ui::ViewController> {
        AppDelegate* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->makeChatScreen(opening) : nullptr;
    };
    // The project room is the shell's one route; the record carries the
    // form's reload hook.
    context.makeProjectRoom = [](const ProjectRoomOpening& opening) -> std::shared_ptr<ui::ViewController> {
        AppDelegate* delegate = AppDelegate::getAppDelegate();
        return delegate ? delegate->screens().makeProjectRoom(opening) : nullptr;
    };
    // Without a delegate the badge is left as it was and the form isn't told.
    context.reduceBadge = [](std::int64_t count, const std::string& jid) {
        if (AppDelegate* delegate = AppDelegate::getAppDelegate())
            delegate->changeBadgeMode("reduce", count, jid);
    };
    context.reportRead = [&app](const std::string& jid, const std::string& mode) {
        app.reportingOperationActionWithUnreadJid(jid, mode);
    };
    // The order of the arguments turns round here: the hook takes the text first, the screen's
    // constructor the title first. Both are strings, so a mix-up would still compile.
    context.makeTextScreen = [](const std::string& text, const std::string& title) {
        return std::make_shared<experts::ExpertDesViewController>(title, text);
    };
    context.selectFoundTab = [] {
        if (AppDelegate* delegate = AppDelegate::getAppDelegate())
            delegate->setSelectedBar(kFoundTab);
    };
    return context;
}

}  // namespace

std::shared_ptr<ui::ViewController> makeNewBusiness(MySingleton& app) {
    return std::make_shared<business::TDNPBusinessViewController>(formContext(app, nullptr),
                                                                  business::kSecondServiceNew);
}

std::shared_ptr<ui::ViewController> makeBusinessList(MySingleton& app,
                                                     IMListViewController::Dependencies lists) {
    business::BusinessListContext context;
    context.app = &app;
    context.store = lists.store;
    context.center = lists.center;
    // `lists` is captured by value because rows are opened long after makeBusinessList has
    // returned; the pointer given to formContext then points at the closure's own copy.
    context.makeForm = [&app, lists](const foundation::Json& record, std::function<void(bool)> reload)
        -> std::shared_ptr<ui::ViewController> {
        const std::string type = foundation::jsonMemberTextOr(record, "SJ_TYPE", "");
        std::shared_ptr<business::BusinessFormScreen> form;
        // Type "1" opens the add form and "0" the second service's form in its show mode. A record
        // with another type, or with none (read as ""), yields null and no form.
        if (type == "1")
            form = std::make_shared<business::TDAddBusinessViewController>(formContext(app, &lists));
        else if (type == "0")
            form = std::make_shared<business::TDNPBusinessViewController>(formContext(app, &lists),
                                                                          business::kSecondServiceShow);
        if (!form)
            return nullptr;
        // Captures the record by reference, which is fine because it is used up before the call
        // ends. A missing key gives an empty text, so an incomplete record still opens its form.
        auto member = [&record](const char* key) { return foundation::jsonMemberTextOr(record, key, ""); };
        form->businessId = member("BUSINESS_ID");
        form->queGroupId = member("GROUP_ID");
        form->itemGroupId = member("PROJECT_GROUP_ID");
        form->businessState = member("BUSINESS_STATUS");
        form->businessTitle = member("NAME_CODE");
        form->projectType = type;
        // The fields above and this hook are set after construction but before the form is
        // returned, so the list never receives a half-filled form. The form now owns the hook, and
        // with it whatever the hook captured.
        form->isReloadTableView = std::move(reload);
        return form;
    };
    return std::make_shared<business::TDBusinessListViewController>(std::move(context));
}

std::shared_ptr<ui::ViewController> makeInviteList(MySingleton& app, bool modal) {
    business::InviteContext context;
    context.app = &app;
    // Inside the closure makePersonCard is the free function, not the context member being
    // assigned.
    context.makePersonCard = [&app](const std::string& mobile) { return makePersonCard(app, mobile); };
    auto list = std::make_shared<business::TDInviteViewController>(std::move(context));
    // The type is set for the presented list alone; a pushed one keeps the controller's default.
    if (modal)
        list->setTypeStr("1");
    return list;
}

std::shared_ptr<ui::ViewController> makeCircleBusinessDetail(MySingleton& app,
                                                             const std::string& questionId) {
    business::CircleBusinessDetailContext context;
    context.app = &app;
    auto screen = std::make_shared<business::TDCircleBusinessDetailViewController>(std::move(context));
    // The context carries just the app, so the question has to be set before the caller shows the
    // screen.
    screen->setQuestionId(questionId);
    return screen;
}

}  // namespace shell
