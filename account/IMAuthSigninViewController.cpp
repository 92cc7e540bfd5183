#include "account/IMAuthSigninViewController.h"

#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"

namespace account {

using foundation::Json;
using foundation::localizedString;

namespace {

constexpr double kRowHeight = 45;
constexpr ui::Color kBackground = ui::Color::rgb255(236, 236, 236);
constexpr ui::Color kAccent = ui::Color::rgb255(36, 178, 120);

std::string noticeStatus(const Json& notice) {
    return noticeStatusOf(notice);
}

}  // namespace

IMAuthSigninViewController::IMAuthSigninViewController(AccountContext context)
    : context_(context.resolved()) {}

IMAuthSigninViewController::~IMAuthSigninViewController() {
    context_.center->removeObserver(this);
}

void IMAuthSigninViewController::loadView() {
    const ui::Rect screen = ui::Screen::main().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    asTableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableView::Style::Grouped);
    asTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);

    headerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 96});
    mobileLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 16, 290, 24});
    mobileLabel_->setFont(ui::Font::boldSystem(17));
    messageLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 44, 290, 44});
    messageLabel_->setFont(ui::Font::system(14));
    messageLabel_->setTextColor(ui::Color::rgb255(102, 102, 102));
    messageLabel_->setNumberOfLines(0);
    headerView_->addSubview(mobileLabel_);
    headerView_->addSubview(messageLabel_);

    cellView1_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kRowHeight});
    pwdTextField_ = std::make_shared<ui::TextField>(ui::Rect{15, 0, 290, kRowHeight});
    pwdTextField_->setSecureTextEntry(true);
    pwdTextField_->setPlaceholder(localizedString("您的密码"));
    pwdTextField_->setFont(ui::Font::system(16));
    cellView1_->addSubview(pwdTextField_);

    cellView2_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kRowHeight});
    signinBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 320, kRowHeight});
    signinBtn_->setTitle("确认");
    signinBtn_->setTitleColor(kAccent);
    signinBtn_->setTitleColor(ui::Color::gray(), ui::ControlState::Highlighted);
    cellView2_->addSubview(signinBtn_);

    footerView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 60});
    otherBtn_ = std::make_shared<ui::Button>(ui::Rect{100, 14, 120, 32});
    otherBtn_->setTitle("切换账号");
    otherBtn_->setTitleColor(ui::Color::rgb255(102, 102, 102));
    otherBtn_->titleLabel()->setFont(ui::Font::system(14));
    footerView_->addSubview(otherBtn_);

    root->addSubview(asTableView_);
    setView(root);
}

void IMAuthSigninViewController::viewDidLoad() {
    setTitle("登陆验证");
    asTableView_->setBackgroundColor(kBackground);
    asTableView_->setTableFooterView(footerView_);
    asTableView_->setTableHeaderView(headerView_);
    asTableView_->setDataSource(this);
    asTableView_->setDelegate(this);
    mobileLabel_->setText("Kerul账号:" + context_.app->getUserMobile());
    messageLabel_->setText(messageStr_);

    auto weak = ui::alive(this);
    auto screen = [weak] {
        return weak.lock();
    };
    signinBtn_->addAction(ui::ControlEvent::TouchUpInside, [screen](ui::Control&) {
        if (auto self = screen())
            self->onClickSignin();
    });
    otherBtn_->addAction(ui::ControlEvent::TouchUpInside, [screen](ui::Control&) {
        if (auto self = screen())
            self->onClickOtherSignin();
    });
    headerView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([screen](ui::GestureRecognizer&) {
            if (auto self = screen())
                self->onClickTextField();
        }));
    context_.center->addObserver(this, kJsonSignInNotice,
                                 [screen](const foundation::Notification& n) {
                                     if (auto self = screen())
                                         self->JsonSignInNotice(n.object);
                                 });
}

void IMAuthSigninViewController::onClickTextField() {
    pwdTextField_->resignFirstResponder();
}

void IMAuthSigninViewController::onClickSignin() {
    const std::string password = pwdTextField_->text();
    if (password.empty()) {
        std::make_shared<ui::AlertView>(
            "", "请填写登录密码!", std::weak_ptr<ui::AlertViewDelegate>{}, localizedString("Yes"))
            ->show();
        return;
    }
    pwdTextField_->resignFirstResponder();
    if (auto host = context_.lockHost())
        host->appWaitingStart("登陆验证...");
    waiting_ = true;
    const std::string userName =
        context_.services->countryCode().getUserCountryCode().value_or("") +
        context_.app->getUserMobile();
    context_.server->JsonSignInV2(Json{{"141_username", userName}, {"141_password", password}});
}

void IMAuthSigninViewController::JsonSignInNotice(const Json& notice) {
    // Only the answer to this screen's own confirmation.
    if (!waiting_)
        return;
    waiting_ = false;
    if (auto host = context_.lockHost())
        host->appWaitingEnd();
    const std::string status = noticeStatus(notice);
    if (status == "0") {
        auto& defaults = context_.app->userDefaults();
        defaults.set(kIsServerPasswordKey, "NO");
        defaults.synchronize();
        if (auto engine = context_.app->messagingEngine())
            engine->xmppInit();
        dismissViewController(true);
        return;
    }
    std::string message = "操作失败!";
    if (status == kJsonRequestError)
        message = "连接失败，请检查你的网络设置。";
    else if (status == "1" || status == kJsonReplyError)
        message = "当前服务器繁忙或网络异常,请稍后再试!";
    else if (status == "2")
        message = "用户名不存在!";
    else if (status == "3")
        message = "密码错误!";
    std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    localizedString("Yes"))
        ->show();
}

void IMAuthSigninViewController::onClickOtherSignin() {
    auto self = std::static_pointer_cast<IMAuthSigninViewController>(shared_from_this());
    std::make_shared<ui::AlertView>("", "确定要使用其它账号进行登录吗?",
                                    std::weak_ptr<ui::AlertViewDelegate>(self), "取消",
                                    std::vector<std::string>{"切换账号"})
        ->show();
}

void IMAuthSigninViewController::didDismissWithButtonIndex(ui::AlertView&, int index) {
    if (index != 1)
        return;
    dismissViewController(true);
    context_.services->reSignIn().reSignInForSwitchAccount();
}

int IMAuthSigninViewController::numberOfRows(ui::TableView&, int) {
    return 2;
}

std::shared_ptr<ui::TableViewCell> IMAuthSigninViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    const std::string identifier = "Cell_Row_" + std::to_string(path.row);
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCell::SelectionStyle::None);
    }
    auto content = path.row == 0 ? cellView1_ : cellView2_;
    if (path.row == 0)
        content->setFrame({0, 0, 320, kRowHeight});
    cell->contentView()->addSubview(content);
    return cell;
}

double IMAuthSigninViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

void IMAuthSigninViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
}

}  // namespace account
