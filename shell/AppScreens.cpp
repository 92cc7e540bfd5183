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
#include "chat/parts/IMListViewController.h"
#include "chat/screen/IMInfoViewController.h"
#include "shell/AppDelegate.h"
#include "store/messages/IMDBAction.h"
#include "shell/HintViews.h"
#include "shell/PlaceholderScreens.h"

namespace {

using shell::placeholder::PlaceholderScreen;

std::shared_ptr<ui::NavigationController> styled(std::shared_ptr<ui::NavigationController> nav) {
    hintviews::setNavigationBGImage(*nav->navigationBar());
    return nav;
}

// The sign-in screens call back into the delegate they were made for.
account::AccountContext contextOf(AppDelegate& app) {
    account::AccountContext context;
    context.app = &app.app();
    context.host = app.weak_from_this();
    return context;
}

class StandardScreens final : public AppScreens {
  public:
    explicit StandardScreens(IMListViewController::Dependencies lists) : lists_(std::move(lists)) {}

    std::shared_ptr<ui::NavigationController> makeWelcome(AppDelegate& app) override {
        return account::WelcomeViewController::makeWelcomeNavigation(contextOf(app));
    }

    std::shared_ptr<ui::NavigationController> makeSignInNavigation(AppDelegate& app) override {
        account::SignInRoutes routes;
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
        return {std::make_shared<PlaceholderScreen>("FirstViewController", "首页"),
                std::make_shared<IMListViewController>(lists_),
                std::make_shared<shell::placeholder::TDQuestionViewController>(lists_),
                std::make_shared<PlaceholderScreen>("TDFoundViewController", "发现"),
                makeMine()};
    }

    // The personal page calls back into the delegate that is making the tabs.
    std::shared_ptr<ui::ViewController> makeMine() const {
        account::AccountContext context;
        AppDelegate* app = AppDelegate::getAppDelegate();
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
        const std::string prefix = "900_redpackets_";
        routes.unreadRedPackets = [store, prefix] {
            auto messages = store();
            return messages ? messages->get900ChatTotalLookValues(prefix, std::string("1")) : 0;
        };
        routes.markRedPacketsRead = [store, prefix](int count) {
            if (AppDelegate* delegate = AppDelegate::getAppDelegate())
                delegate->changeBadgeMode("reduce", count, prefix);
            if (auto messages = store())
                messages->updateRedPacketsInfo(std::string("1"), std::string("1"));
        };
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
        (void)login;
        (void)orderId;
        return std::make_shared<PlaceholderScreen>("TDSearchViewController", "搜索");
    }

    std::shared_ptr<ui::ViewController> makeNoticeDetail(const std::string& noticeId) override {
        (void)noticeId;
        return std::make_shared<PlaceholderScreen>("TDNoticeDetailViewController", "通知");
    }

    std::shared_ptr<ui::ViewController> makeTalkDetail(const std::string& postId,
                                                       const std::string& listType,
                                                       const std::string& deleteType,
                                                       const std::string& supportType) override {
        (void)postId;
        (void)listType;
        (void)deleteType;
        (void)supportType;
        return std::make_shared<PlaceholderScreen>("TDChatDetailViewController", "详情");
    }

    std::shared_ptr<ui::ViewController> makeProjectRoom(const foundation::Json& room) override {
        const auto name =
            room.is_object() ? room.value("circle_name", foundation::Json()) : nullptr;
        return std::make_shared<PlaceholderScreen>(
            "ICTIMViewController", name.is_string() ? name.get<std::string>() : "项目");
    }

    std::shared_ptr<ui::ViewController> makeInviteList() override {
        return std::make_shared<PlaceholderScreen>("TDInviteViewController", "邀请");
    }

    std::shared_ptr<ui::View> makeGuideView(const std::string& key) override {
        return account::GuideView::makeIfDue(key, lists_.app);
    }

  private:
    IMListViewController::Dependencies lists_;
};

}  // namespace

std::shared_ptr<AppScreens> AppScreens::standard(IMListViewController::Dependencies lists) {
    return std::make_shared<StandardScreens>(std::move(lists));
}
