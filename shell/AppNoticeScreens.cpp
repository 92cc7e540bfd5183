/*
 * Builds the notice list and the notice detail, both fitted with the same kind of context: app,
 * navigation style and back button. The list also gets makers for two further lists, which run
 * when it asks for them. The context keeps a plain pointer to the app, so the app must outlive the
 * screens.
 */
#include "shell/AppNoticeScreens.h"

#include "notices/NoticeViewController.h"
#include "notices/TDBulletinListViewController.h"
#include "notices/TDNoticeDetailViewController.h"
#include "notices/TDNoticeListViewController.h"
#include "platform/ui/NavigationController.h"
#include "shell/HintViews.h"

namespace shell {

namespace {

notices::NoticeContext noticeContext(MySingleton& app) {
    notices::NoticeContext context;
    context.app = &app;
    context.styleNavigation = [](ui::NavigationController& nav) {
        hintviews::setNavigationBGImage(*nav.navigationBar());
    };
    context.backButton = [](ui::ViewController& screen, std::function<void()> action) {
        hintviews::setLeftBarButtonItem(screen.navigationItem(), "RPW_back.png",
                                        "RPW_back_press.png", std::move(action), 20, 20);
    };
    return context;
}

}  // namespace

std::shared_ptr<ui::ViewController> makeNoticeList(MySingleton& app) {
    const notices::NoticeContext context = noticeContext(app);
    auto list = std::make_shared<notices::TDNoticeListViewController>(context);
    // Each maker holds its own copy of the context, since the local one is gone by the time the
    // list calls it.
    list->makeBulletinList = [context] {
        return std::make_shared<notices::TDBulletinListViewController>(context);
    };
    list->makeOlderNoticeList = [context] {
        return std::make_shared<notices::NoticeViewController>(context);
    };
    return list;
}

std::shared_ptr<ui::ViewController> makeNoticeDetailScreen(MySingleton& app,
                                                           const foundation::Json& notice) {
    return std::make_shared<notices::TDNoticeDetailViewController>(notice, "0", noticeContext(app));
}

}  // namespace shell
