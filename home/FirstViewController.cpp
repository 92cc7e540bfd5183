#include "home/FirstViewController.h"

#include <chrono>

#include "app/MySingleton.h"
#include "app/UnreadCountNotices.h"
#include "home/ColumnChartViewController.h"
#include "home/HomeStyle.h"
#include "home/StatisticsData.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonRecords.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace home {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

const Color kHeaderGreen = Color::rgb255(34, 181, 119);
constexpr double kHeaderHeight = 110;
constexpr double kAreaHeight = 40;

const char* const kSyncNotifications[] = {"JsonContactInfoBackSynStart",
                                          "JsonContactInfoBackSynSuccess",
                                          "JsonContactInfoBackSynReadFileError",
                                          "JsonContactInfoBackSynError"};

// What changes the unread sums of the conversations.
constexpr const auto& kUnreadNotifications = app::kUnreadCountNotifications;

std::shared_ptr<ui::View> area(const std::string& title, std::shared_ptr<ui::Label>* titleOut) {
    auto v = std::make_shared<ui::View>();
    v->setBackgroundColor(Color::white());
    v->setBorderWidth(0.5);
    v->setBorderColor(Color::white(0.85));
    v->setCornerRadius(4);
    auto t = plainLabel(title, 14, Color::rgb255(34, 181, 119));
    t->setFrame({12, 0, 96, kAreaHeight});
    v->addSubview(t);
    *titleOut = t;
    return v;
}

void alertNoticeFailure(const std::string& message) {
    std::make_shared<ui::AlertView>("温馨提示", message, std::weak_ptr<ui::AlertViewDelegate>{},
                                    "确认")
        ->show();
}

}  // namespace

FirstViewController::FirstViewController(HomeContext context, HomeRoutes routes)
    : context_(context.resolved()), routes_(std::move(routes)) {
    setTitle("首页");
}

FirstViewController::~FirstViewController() {
    context_.center->removeObserver(this);
}

void FirstViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(Color::white(0.95));

    topView_ = std::make_shared<ui::View>();
    topView_->setBackgroundColor(kHeaderGreen);
    logo_ = plainLabel(context_.app->getCurrAppName(), 20, Color::white());
    logo_->setFont(ui::Font::boldSystem(20));
    topView_->addSubview(logo_);
    searchBar_ = std::make_shared<ui::SearchBar>();
    searchBar_->setPlaceholder("搜索知识、案例、产品");
    searchBar_->setBarTintColor(Color::clear());
    topView_->addSubview(searchBar_);
    root->addSubview(topView_);

    noticeView_ = area("通知公告", &noticeTitle_);
    noticeView_->setUserInteractionEnabled(true);
    noticeTitle_->setUserInteractionEnabled(true);
    noticeTitle_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { clickDownNoticeView(); }));
    root->addSubview(noticeView_);
    msgView_ = area("未读消息", &msgTitle_);
    // Clipped, as the notice badge is: their labels lie within the margin a
    // view may draw past its box of the notice ticker's strip, and unclipped
    // every step of the ticker would lay them out and draw them again, unseen.
    msgView_->setClipsToBounds(true);
    msgCountLabel_ = plainLabel("", 14, Color::white(0.3));
    msgView_->addSubview(msgCountLabel_);
    badgeView_ = std::make_shared<ui::View>();
    badgeView_->setBackgroundColor(Color::rgb255(245, 94, 78));
    badgeView_->setCornerRadius(4);
    badgeView_->setHidden(true);
    msgView_->addSubview(badgeView_);
    root->addSubview(msgView_);

    noticeBadgeView_ = std::make_shared<ui::View>();
    noticeBadgeImg_ = std::make_shared<ui::ImageView>();
    noticeBadgeLabel_ = plainLabel("", 11, Color::white());
    noticeBadgeLabel_->setTextAlignment(ui::TextAlignment::Center);
    noticeBadgeView_->addSubview(noticeBadgeImg_);
    noticeBadgeView_->addSubview(noticeBadgeLabel_);
    noticeBadgeView_->setHidden(true);
    noticeBadgeView_->setClipsToBounds(true);
    root->addSubview(noticeBadgeView_);

    tableFootView_ = std::make_shared<ui::View>();
    root->addSubview(tableFootView_);
    auto indicator = std::make_shared<ui::ActivityIndicatorView>();
    indicator->setHidden(true);
    loadingInView_ = indicator;
    topView_->addSubview(loadingInView_);
    setView(root);
}

void FirstViewController::viewDidLoad() {
    initView();
    isLoadNotice_ = false;
    requestNewNotice();
    view()->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { view()->endEditing(true); }));
}

void FirstViewController::initView() {
    context_.center->removeObserver(this);
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    context_.center->addObserver(this, kEntermainTabBarGesViewDismiss,
                                 [self](const foundation::Notification&) {
                                     if (auto s = self())
                                         s->animationView_->showAnimation();
                                 });
    context_.center->addObserver(this, kNewNoticeMessage, [self](const foundation::Notification&) {
        if (auto s = self()) {
            s->requestNewNotice();
            s->getNoticeCount();
        }
    });
    // The ticker moves only while the app is in front.
    context_.center->addObserver(this, ui::kApplicationDidEnterBackgroundNotification,
                                 [self](const foundation::Notification&) {
                                     if (auto s = self())
                                         s->noticeScrollLabelView()->setInBackground(true);
                                 });
    context_.center->addObserver(this, ui::kApplicationDidBecomeActiveNotification,
                                 [self](const foundation::Notification&) {
                                     if (auto s = self())
                                         s->noticeScrollLabelView()->setInBackground(false);
                                 });
    initWithAnimationView();
}

void FirstViewController::initWithAnimationView() {
    animationView_ = std::make_shared<TDAnimationView>();
    animationView_->initWithBySuperView(*tableFootView_, *context_.app);
    auto weak = ui::alive(this);
    auto open = [weak](HomeRoutes::Maker HomeRoutes::* pick) {
        return [weak, pick] {
            auto s = weak.lock();
            if (s && s->routes_.*pick)
                s->present((s->routes_.*pick)());
        };
    };
    animationView_->handleTapAskQueEvent = open(&HomeRoutes::makeAskQuestion);
    animationView_->handleTapFindExpertEvent = open(&HomeRoutes::makeFindExpert);
    animationView_->handleTapShortProEvent = [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        MySingleton& app = *s->context_.app;
        const bool business = app.isCustomerCity() == "0" && app.isAddBusiness() == "1";
        const auto& maker = business ? s->routes_.makeNewBusiness : s->routes_.makeShortProcess;
        if (maker)
            s->present(maker());
    };
}

void FirstViewController::present(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    auto nav = std::make_shared<ui::NavigationController>(std::move(screen));
    if (context_.styleNavigation)
        context_.styleNavigation(*nav);
    presentViewController(nav, true);
}

void FirstViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The screen draws its own header.
    if (navigationController())
        navigationController()->setNavigationBarHidden(true);
    searchBar_->setText("");
    searchBar_->setDelegate(this);
    // The mode arrives after sign-in and changes with the account: the
    // launcher offers what its tap opens.
    animationView_->showShortProMode(*context_.app);
    if (context_.app->getExpertUserRoleIsAdmin().value_or("") == "1") {
        setupMainRingView();
        getObserverTotal();
        mainRingView_->setHidden(false);
    } else if (mainRingView_) {
        mainRingView_->removeFromSuperview();
        mainRingView_.reset();
    }
    if (!routes_.isContactLoading || !routes_.isContactLoading()) {
        loadingInView_->setHidden(true);
        static_cast<ui::ActivityIndicatorView&>(*loadingInView_).stopAnimating();
    }
    // The sync reports through its own notifications; this screen shows
    // nothing for them.
    for (const char* name : kSyncNotifications)
        context_.center->addObserver(this, name, [](const foundation::Notification&) {});
    // The message count follows the store while the tab shows.
    auto weak = ui::alive(this);
    for (const char* name : kUnreadNotifications) {
        context_.center->removeObserver(this, name);
        context_.center->addObserver(this, name, [weak](const foundation::Notification&) {
            if (auto s = weak.lock())
                s->TDmessageNoReadNotice();
        });
    }
    context_.server->syncDirectory(false, true);
    if (context_.app->getUserMobile() != noticeUser_)
        requestNewNotice();
    getNoticeCount();
    TDmessageNoReadNotice();
}

// Not while the tab is about to appear: at a start the tab bar becomes the
// window's root only then, and a screen not yet in the window presents
// nothing, so the hand-over waited for the next appearance of the tab. The
// ask screen empties the key when it loads: one hand-over opens it once.
void FirstViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    const std::string handedOver = context_.app->userDefaults().string(kCanOpenSystemIdKey);
    if (!handedOver.empty() && routes_.makeAskQuestion)
        present(routes_.makeAskQuestion());
}

void FirstViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    for (const char* name : kSyncNotifications)
        context_.center->removeObserver(this, name);
    for (const char* name : kUnreadNotifications)
        context_.center->removeObserver(this, name);
}

void FirstViewController::viewWillLayoutSubviews() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    topView_->setFrame({0, 0, W, kHeaderHeight});
    logo_->setFrame({14, 22, 120, 30});
    searchBar_->setFrame({10, 62, W - 20, 40});
    loadingInView_->setFrame({W - 34, 26, 20, 20});
    noticeView_->setFrame({10, kHeaderHeight + 10, W - 20, kAreaHeight});
    msgView_->setFrame({10, kHeaderHeight + 15 + kAreaHeight, W - 20, kAreaHeight});
    msgCountLabel_->setFrame({110, 0, W - 160, kAreaHeight});
    badgeView_->setFrame({W - 44, kAreaHeight / 2 - 4, 8, 8});
    noticeScrollLabelView()->setFrame(
        {120, 0, noticeView_->frame().width() - 140, noticeView_->frame().height()});
    noticeScrollLabelView()->setHidden(false);
    const double b = msgView_->frame().maxY();
    tableFootView_->setFrame({0, b + 10, W, std::max(0.0, H - (b + 10))});
    if (mainRingView_)
        mainRingView_->setFrame({0, tableFootView_->frame().y(), W, tableFootView_->frame().height()});
    animationView_->setNeedsLayout();
    showBadge(noticeCount_);  // it hangs on the notice area's edge
}

// ----- Notices -----

ScrollLabelView* FirstViewController::noticeScrollLabelView() {
    if (!ticker_) {
        const Rect area = noticeView_->frame();
        ticker_ = std::make_shared<ScrollLabelView>(
            Rect{120, 0, std::max(0.0, area.width() - 140), area.height()}, Json());
        ticker_->setScrollLabelDelegate(std::static_pointer_cast<FirstViewController>(
            std::static_pointer_cast<ui::ViewController>(shared_from_this())));
        ticker_->setUserInteractionEnabled(true);
        noticeView_->addSubview(ticker_);
    }
    return ticker_.get();
}

void FirstViewController::requestNewNotice() {
    if (isLoadNotice_)
        return;
    isLoadNotice_ = true;
    const std::string mobile = context_.app->getUserMobile();
    noticeUser_ = mobile;
    auto weak = ui::alive(this);
    context_.server->noticeList(
        mobile, "0", [weak, mobile](const Json& reply, const foundation::Status& error) {
            auto s = weak.lock();
            if (!s)
                return;
            s->isLoadNotice_ = false;
            // Asked for the account signed out meanwhile: ask for this one's.
            if (s->context_.app->getUserMobile() != mobile) {
                s->requestNewNotice();
                return;
            }
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            if (verdict.ok()) {
                // Every member of a notice is a text but its pictures.
                const Json list =
                    foundation::jsonTextRecords(foundation::jsonMember(reply, "list"), {"PIC_URL"});
                if (!list.empty()) {
                    s->noticeArray_ = list;
                    s->noticeScrollLabelView()->changeTitleLabelWithNewTitles(s->noticeArray_);
                    s->noticeScrollLabelView()->beginScroll();
                } else {
                    s->noticeArray_ = Json::array();
                    s->noticeScrollLabelView()->changeTitleLabelWithNewTitles(Json());
                }
                // The badge counts the notice room; the server's list is what
                // is unread, so a published notice raises it and a read one
                // lowers it.
                if (s->routes_.setUnreadNotices) {
                    s->routes_.setUnreadNotices(unreadNoticeCount(list));
                    s->getNoticeCount();
                }
                return;
            }
            const std::string message =
                verdict.message(net::kNetworkFailureText, net::kServerBusyText);
            s->noticeScrollLabelView()->changeTitleLabelWithNewTitles(Json());
            alertNoticeFailure(message);
        });
}

void FirstViewController::gotoNoticeDetail(long long index) {
    if (!noticeArray_.is_array() || index < 0 ||
        static_cast<std::size_t>(index) >= noticeArray_.size() || !routes_.makeNoticeDetail)
        return;
    const Json& notice = noticeArray_[static_cast<std::size_t>(index)];
    const Json info = {{"ID", foundation::jsonMember(notice, "ID")},
                       {"readStatus", textOf(foundation::jsonMember(notice, "READ_STATUS")) == "0" ? "0" : "1"}};
    present(routes_.makeNoticeDetail(info));
}

void FirstViewController::clickDownNoticeView() {
    if (routes_.makeNoticeList)
        present(routes_.makeNoticeList());
}

void FirstViewController::getNoticeCount() {
    if (routes_.unreadNotices)
        showBadge(routes_.unreadNotices());
}

void FirstViewController::showBadge(int count) {
    noticeCount_ = count;
    const NoticeBadge badge = noticeBadge(count, noticeView_->frame());
    noticeBadgeView_->setHidden(badge.hidden);
    noticeBadgeLabel_->setText(badge.text);
    noticeBadgeView_->setFrame(badge.frame);
    const Rect inner{0, 0, badge.frame.width(), badge.frame.height()};
    noticeBadgeLabel_->setFrame(inner);
    noticeBadgeImg_->setFrame(inner);
    const ui::Image picture = media::ImageResources::shared().imageNamed(badge.picture);
    noticeBadgeImg_->setImage(picture);
    // Without the app's badge picture a red lozenge stands in.
    noticeBadgeView_->setBackgroundColor(picture.isNull() ? Color::rgb255(245, 59, 48)
                                                          : Color::clear());
    noticeBadgeView_->setCornerRadius(picture.isNull() ? badge.frame.height() / 2 : 0);
    view()->bringSubviewToFront(noticeBadgeView_.get());
}

void FirstViewController::TDmessageNoReadNotice() {
    const int unread = routes_.unreadMessages ? routes_.unreadMessages() : 0;
    // Read conversations take the count and the dot away again.
    badgeView_->setHidden(unread <= 0);
    msgCountLabel_->setText(unread > 0 ? std::to_string(unread) : std::string());
}

// ----- Search -----

std::string FirstViewController::searchAddressFor(const std::string& text) const {
    return searchPageAddress(context_.app->businessServerBase(), text,
                             context_.app->userCityId());
}

void FirstViewController::openSearchPage(const std::string& text) {
    if (routes_.makeWebPage)
        present(routes_.makeWebPage(searchAddressFor(text)));
}

bool FirstViewController::shouldBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    return true;
}

void FirstViewController::cancelButtonClicked(ui::SearchBar& bar) {
    bar.textField()->resignFirstResponder();
    bar.setShowsCancelButton(false, true);
    bar.setText("");
}

void FirstViewController::searchButtonClicked(ui::SearchBar& bar) {
    bar.textField()->resignFirstResponder();
    if (&bar != searchBar_.get())
        return;
    openSearchPage(bar.text());
    bar.setText("");
    bar.setShowsCancelButton(false, true);
}

void FirstViewController::clickDownToSeachView() {
    openSearchPage(searchBar_->text());
}

// ----- Statistics ring -----

void FirstViewController::setupMainRingView() {
    if (mainRingView_)
        return;
    const Rect foot = tableFootView_->frame();
    mainRingView_ = std::make_shared<MainRingView>(
        Rect{0, foot.y(), ui::Screen::main().bounds().width(), foot.height()});
    mainRingView_->initializeView();
    auto weak = ui::alive(this);
    mainRingView_->displayColumnChartEvent = [weak](long long kind) {
        if (auto s = weak.lock())
            s->displayColumnChart(kind);
    };
    view()->insertSubviewAbove(mainRingView_, tableFootView_.get());
}

void FirstViewController::getObserverTotal() {
    auto weak = ui::alive(this);
    context_.server->observerTotal(
        context_.app->getUserMobile(), "0",
        [weak](const Json& reply, const foundation::Status& error) {
            auto s = weak.lock();
            if (!s || !s->mainRingView_)
                return;
            const net::ReplyVerdict verdict = net::checkReply(reply, error);
            const Json& result = foundation::jsonMember(reply, "result");
            if (verdict.ok() && result.is_object()) {
                MainRingView& ring = *s->mainRingView_;
                // The totals come as numbers and the rates as texts; a
                // member of another type counts as absent.
                auto total = [&result](const char* key) {
                    const Json& v = foundation::jsonMember(result, key);
                    return v.is_number() ? textOf(v) : std::string();
                };
                auto rate = [&result](const char* key) {
                    const Json& v = foundation::jsonMember(result, key);
                    return summaryRateText(v.is_string() ? v : Json());
                };
                ring.qTotal = total("Q_TOTAL");
                ring.spTotal = total("SP_TOTAL");
                ring.feTotal = total("FE_TOTAL");
                ring.qSolution = rate("Q_SOLUTION");
                ring.qSat = rate("Q_SAT");
                ring.q2HourSolution = rate("Q_2H_SOLUTION");
                ring.q5MinResponse = rate("Q_5M_RES");
                ring.feSolution = rate("FE_SOLUTION");
                ring.spSolution = rate("SP_SOLUTION");
                std::weak_ptr<ui::View> ringWeak = s->mainRingView_;
                foundation::DispatchQueue::main()->asyncAfter(std::chrono::milliseconds(200),
                                                              [ringWeak] {
                                                                  if (auto r = std::static_pointer_cast<
                                                                          MainRingView>(
                                                                          ringWeak.lock()))
                                                                      r->initializeData();
                                                              });
                return;
            }
            if (verdict.ok())
                return;  // no figures to show
            const std::string message = verdict.message("网络异常", "服务器异常");
            s->context_.hint("获取统计数据失败:" + message);
        });
}

void FirstViewController::displayColumnChart(long long kind) {
    auto chart = std::make_shared<ColumnChartViewController>(context_);
    if (mainRingView_ && kind >= 0 && kind <= 4) {
        const MainRingView& ring = *mainRingView_;
        struct Source {
            const char* title;
            const std::string* total;
            const std::string* percent;
        } sources[] = {{"解决率", &ring.qTotal, &ring.q2HourSolution},
                       {"满意率", &ring.qTotal, &ring.qSat},
                       {"服务台5分钟响应率", &ring.qTotal, &ring.q5MinResponse},
                       {"找专家解决率", &ring.feTotal, &ring.feSolution},
                       {"解决率", &ring.qTotal, &ring.qSolution}};
        chart->titleString = sources[kind].title;
        chart->qTotal = *sources[kind].total;
        chart->qPercent = *sources[kind].percent;
    }
    chart->dataStyle = kind;
    chart->qUpdatetime.clear();
    present(chart);
}

}  // namespace home
