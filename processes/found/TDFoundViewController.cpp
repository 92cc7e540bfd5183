#include "processes/found/TDFoundViewController.h"

#include <algorithm>
#include <chrono>

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "net/JsonRpcMethods.h"
#include "net/ReplyCheck.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextMeasurer.h"
#include "processes/ShortProRecord.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/WebImageLoader.h"

namespace processes {

using foundation::Json;
using ui::Color;
using ui::Rect;

namespace {

constexpr double kBusinessRowHeight = 40;
constexpr double kStripHeight = 120;
constexpr double kItemWidth = 100;
constexpr double kItemHeight = 80;
constexpr double kTopRowHeight = 90;
// An entry's title keeps clear of its cell's edges.
constexpr double kTitleInset = 3;
constexpr double kTitleFontSize = 14;
constexpr double kMinTitleFontSize = 10;
const Color kGreen = Color::rgb255(52, 200, 148);
const Color kLineColor = Color::rgb255(224, 224, 224);

ui::Image picture(const std::string& name) {
    return name.empty() ? ui::Image() : media::ImageResources::shared().imageNamed(name);
}

std::shared_ptr<ui::Label> label(double size, Color colour) {
    auto l = std::make_shared<ui::Label>();
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    l->setTextAlignment(ui::TextAlignment::Center);
    return l;
}

// The badge's frame in a view of width `w`, by size class.
Rect entryBadgeFrame(int sizeClass, double w) {
    switch (sizeClass) {
        case 0:
            return {w - 23, 5, 18, 18};
        case 1:
            return {w - 31, 5, 23, 18};
        default:
            return {w - 35, 4, 26, 15};
    }
}

void drawBadge(ui::View& badge, ui::ImageView& image, ui::Label& text, const CountBadge& count,
               const Rect& frame) {
    badge.setHidden(count.hidden);
    if (count.hidden)
        return;
    badge.setFrame(frame);
    const Rect inner{0, 0, frame.width(), frame.height()};
    image.setFrame(inner);
    text.setFrame(inner);
    const ui::Image art = picture(count.picture);
    image.setImage(art);
    // Without the app's badge picture a red lozenge stands in.
    badge.setBackgroundColor(art.isNull() ? Color::rgb255(245, 59, 48) : Color::clear());
    badge.setCornerRadius(art.isNull() ? frame.height() / 2 : 0);
    text.setText(count.text);
}

class JsonRpcFoundServer final : public FoundServer {
  public:
    explicit JsonRpcFoundServer(std::shared_ptr<JsonRpcMethods> client) : client_(std::move(client)) {}
    void projectList(Reply reply) override {
        JsonRpcMethods& c = client_ ? *client_ : JsonRpcMethods::instance();
        Json params = Json::object();
        c.TDGetItemList(params, std::move(reply));
    }

  private:
    std::shared_ptr<JsonRpcMethods> client_;
};

}  // namespace

std::shared_ptr<FoundServer> FoundServer::jsonRpc(std::shared_ptr<JsonRpcMethods> client) {
    return std::make_shared<JsonRpcFoundServer>(std::move(client));
}

// ----- TDFoundCellView -----

TDFoundCellView::TDFoundCellView(const Rect& frame) : ui::View(frame) {
    const double w = frame.width();
    const double h = frame.height();
    setBackgroundColor(Color::white());
    const double side = std::min(44.0, h * 0.5);
    btnImageView_ = std::make_shared<ui::ImageView>(Rect{(w - side) / 2, h * 0.18, side, side});
    btnImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(btnImageView_);
    btnNameLabel_ = label(kTitleFontSize, Color::rgb255(51, 51, 51));
    btnNameLabel_->setFrame({kTitleInset, h * 0.18 + side + 6, w - 2 * kTitleInset, 20});
    addSubview(btnNameLabel_);
    badgeView_ = std::make_shared<ui::View>();
    badgeImageView_ = std::make_shared<ui::ImageView>();
    badgeNumLabel_ = label(11, Color::white());
    badgeView_->addSubview(badgeImageView_);
    badgeView_->addSubview(badgeNumLabel_);
    badgeView_->setHidden(true);
    addSubview(badgeView_);
    setUserInteractionEnabled(true);
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { tapViewAction(); }));
}

void TDFoundCellView::setEntry(const FoundEntry& entry) {
    btnImageView_->setImage(picture(entry.imagename));
    const std::string title = foundation::localizedString(entry.titlename);
    // A title wider than its cell ("Merrow社区" in a quarter of a small
    // screen) takes a smaller font rather than touch the cell's edges.
    const double room = btnNameLabel_->frame().width();
    double size = kTitleFontSize;
    while (size > kMinTitleFontSize &&
           ui::TextMeasurer::current().size(title, ui::Font::system(size)).width > room)
        size -= 0.5;
    btnNameLabel_->setFont(ui::Font::system(size));
    btnNameLabel_->setText(title);
}

void TDFoundCellView::tapViewAction() {
    if (delegate)
        delegate(row, col);
}

void TDFoundCellView::setCellViewBadge(std::int64_t count) {
    const CountBadge badge = countBadge(count);
    drawBadge(*badgeView_, *badgeImageView_, *badgeNumLabel_, badge,
              entryBadgeFrame(badge.sizeClass, frame().width()));
    bringSubviewToFront(badgeView_.get());
}

// ----- TDItemListView -----

TDItemListView::TDItemListView(const Rect& frame) : ui::View(frame) {
    iconView_ = std::make_shared<ui::ImageView>(Rect{30, 8, 40, 40});
    iconView_->setCornerRadius(20);
    iconView_->setClipsToBounds(true);
    iconView_->setBackgroundColor(Color::rgb255(230, 244, 238));
    addSubview(iconView_);
    nameLabel_ = label(13, Color::rgb255(51, 51, 51));
    nameLabel_->setFrame({4, 54, frame.width() - 8, 18});
    addSubview(nameLabel_);
    createrView_ = std::make_shared<ui::View>(Rect{64, 40, 8, 8});
    createrView_->setBackgroundColor(kGreen);
    createrView_->setCornerRadius(4);
    createrView_->setHidden(true);
    addSubview(createrView_);
    rightLineView_ = std::make_shared<ui::View>(Rect{frame.width() - 1, 10, 1, frame.height() - 20});
    rightLineView_->setBackgroundColor(kLineColor);
    addSubview(rightLineView_);
    clickBtn_ = std::make_shared<ui::Button>(Rect{0, 0, frame.width(), frame.height()});
    addSubview(clickBtn_);
    badgeView_ = std::make_shared<ui::View>();
    badgeIcon_ = std::make_shared<ui::ImageView>();
    badgeLabel_ = label(10, Color::white());
    badgeView_->addSubview(badgeIcon_);
    badgeView_->addSubview(badgeLabel_);
    badgeView_->setHidden(true);
    addSubview(badgeView_);
}

void TDItemListView::setBadgeViewNum(std::int64_t count) {
    const CountBadge badge = countBadge(count);
    static constexpr double kWidths[] = {16, 19, 21};
    drawBadge(*badgeView_, *badgeIcon_, *badgeLabel_, badge,
              {65, 2, kWidths[badge.sizeClass], 16});
}

// ----- TDFoundViewController -----

TDFoundViewController::TDFoundViewController(FoundContext context, FoundRoutes routes)
    : context_(std::move(context)), routes_(std::move(routes)) {
    setExtendsUnderTopBar(false);
    if (!context_.app)
        context_.app = &MySingleton::instance();
    if (!context_.center)
        context_.center = &foundation::NotificationCenter::defaultCenter();
    if (!context_.server)
        context_.server = FoundServer::jsonRpc();
}

TDFoundViewController::~TDFoundViewController() {
    context_.center->removeObserver(this);
}

std::shared_ptr<IMDBAction> TDFoundViewController::store() const {
    auto s = context_.store ? context_.store() : nullptr;
    return s ? s : IMDBAction::instance();
}

bool TDFoundViewController::isLeader() const {
    return context_.app->isLeader() == "1";
}

void TDFoundViewController::loadView() {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 320, 455});
    root->setBackgroundColor(Color::rgb255(242, 242, 242));

    businessRow_ = std::make_shared<ui::View>(Rect{0, 0, 320, kBusinessRowHeight});
    businessRow_->setBackgroundColor(Color::white());
    auto businessTitle = label(15, Color::rgb255(51, 51, 51));
    businessTitle->setTextAlignment(ui::TextAlignment::Left);
    businessTitle->setText(foundation::localizedString("我的商机"));
    businessTitle->setFrame({15, 0, 200, kBusinessRowHeight});
    businessRow_->addSubview(businessTitle);
    businessDot_ = std::make_shared<ui::View>(Rect{300, 16, 8, 8});
    businessDot_->setBackgroundColor(Color::rgb255(245, 59, 48));
    businessDot_->setCornerRadius(4);
    businessDot_->setHidden(true);
    businessRow_->addSubview(businessDot_);
    auto businessButton = std::make_shared<ui::Button>(Rect{0, 0, 320, kBusinessRowHeight});
    const auto alive = lifetime_.of(this);
    businessButton->addAction(ui::ControlEvent::TouchUpInside,
                              alive.bind([](TDFoundViewController& self, ui::Control&) {
                                  self.pushToBusinessListView();
                              }));
    businessRow_->addSubview(businessButton);
    root->addSubview(businessRow_);

    itemScrollView_ = std::make_shared<ui::ScrollView>(Rect{0, 10, 320, 0});
    itemScrollView_->setBackgroundColor(Color::white());
    itemScrollView_->setHidden(true);
    root->addSubview(itemScrollView_);

    topLine_ = std::make_shared<ui::View>(Rect{0, 0, 320, 1});
    topLine_->setBackgroundColor(kLineColor);
    root->addSubview(topLine_);
    topView_ = std::make_shared<ui::View>(Rect{0, 0, 320, kTopRowHeight});
    topView_->setBackgroundColor(Color::white());
    root->addSubview(topView_);

    moreScrollView_ = std::make_shared<ui::ScrollView>(Rect{0, 10, 320, 445});
    moreContentView_ = std::make_shared<ui::View>();
    moreContentView_->setBackgroundColor(kLineColor);
    moreScrollView_->addSubview(moreContentView_);
    root->addSubview(moreScrollView_);
    setView(root);
}

void TDFoundViewController::viewDidLoad() {
    setTitle(foundation::localizedString("发现"));
    newShortProCount_ = 0;
    newCircleCount_ = 0;
    if (context_.styleNavigation && navigationController())
        context_.styleNavigation(*navigationController());
}

void TDFoundViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    const bool business = isBusinessMode(*context_.app);
    const double W = view()->bounds().width();
    businessRow_->setHidden(!business);
    businessRow_->setFrame({0, 0, W, business ? kBusinessRowHeight : 0});
    tables_ = foundTables(business, isLeader());
    rebuildCells();
    roleLayout();
    loadProjectList();

    context_.center->removeObserver(this);
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    context_.center->addObserver(this, kListNewMessage, [self](const foundation::Notification& n) {
        auto s = self();
        if (!s)
            return;
        auto later = [self](std::int64_t TDFoundViewController::* counter, void (TDFoundViewController::*update)()) {
            foundation::DispatchQueue::main()->asyncAfter(std::chrono::seconds(1), [self, counter, update] {
                auto s = self();
                if (s && s.get()->*counter > 0) {
                    s.get()->*counter = 0;
                    ((*s).*update)();
                }
            });
        };
        for (const auto& object : app::listNewMessageObjects(n)) {
            const std::string jid = foundation::jsonText(foundation::jsonElement(object, 1)).value_or("");
            if (isShortProRoom(jid) || jid.starts_with(kInviteMessagePreStr)) {
                if (s->newShortProCount_++ == 0)
                    later(&TDFoundViewController::newShortProCount_, &TDFoundViewController::updateEntryBadges);
            }
            if (isICTRoomID(jid)) {
                if (s->newCircleCount_++ == 0)
                    later(&TDFoundViewController::newCircleCount_, &TDFoundViewController::updateItemBadges);
            }
        }
    });
    context_.center->addObserver(this, kTDInviteSomeOne, [self](const foundation::Notification&) {
        if (auto s = self())
            s->updateEntryBadges();
    });
    context_.center->addObserver(
        this, "applyForToEndItem",
        [self](const foundation::Notification& n) {
            if (foundation::jsonMemberTextOr(n.userInfo, "state", "") != "4")
                return;
            if (auto s = self())
                s->loadProjectList();
        },
        nullptr, foundation::DispatchQueue::main());

    // A screen pushed while this one is still coming in appears with it.
    foundation::UserDefaults& defaults = context_.app->userDefaults();
    if (defaults.string(kIsCanPushToBusinessList) == "1")
        pushToBusinessListView();

    auto messages = store();
    const std::int64_t unread =
        messages ? messages->getAllICTMessageLookValues() + messages->getAllBusinessItemLookValues() : 0;
    businessDot_->setHidden(unread < 1);
    businessDot_->setFrame({W - 20, 16, 8, 8});
}

void TDFoundViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this);
}

void TDFoundViewController::viewDidLayoutSubviews() {
    if (!tables_.top.empty()) {
        rebuildCells();
        roleLayout();
    }
}

void TDFoundViewController::rebuildCells() {
    for (auto& cell : topCells_)
        cell->removeFromSuperview();
    for (auto& cell : cells_)
        cell->removeFromSuperview();
    topCells_.clear();
    cells_.clear();
    const auto alive = lifetime_.of(this);
    auto tap = alive.bind([](TDFoundViewController& self, std::int64_t row, std::int64_t col) {
        self.didClickedViewAtRow(row, col);
    });
    const double W = view()->bounds().width();
    const double w = W / std::max<std::size_t>(1, tables_.top.size());
    for (std::size_t i = 0; i < tables_.top.size(); ++i) {
        auto cell = std::make_shared<TDFoundCellView>(Rect{i * w, 2, w, kTopRowHeight - 2});
        cell->setEntry(tables_.top[i]);
        cell->row = 0;
        cell->col = static_cast<std::int64_t>(i);
        cell->delegate = tap;
        topView_->addSubview(cell);
        topCells_.push_back(cell);
    }
    const double h = (moreScrollView_->frame().width() - 3) / 4;
    moreContentView_->setFrame({0, 0, moreScrollView_->frame().width(), 2 * h + 3});
    moreScrollView_->setContentSize({moreScrollView_->frame().width(), 2 * h + 3});
    for (std::size_t i = 0; i < tables_.more.size(); ++i) {
        const double x = static_cast<double>(i % 4) * (h + 1);
        const double y = static_cast<double>(i / 4) * (h + 1) + 1;
        auto cell = std::make_shared<TDFoundCellView>(Rect{x, y, h, h});
        cell->setEntry(tables_.more[i]);
        cell->row = static_cast<std::int64_t>(i / 4) + 1;
        cell->col = static_cast<std::int64_t>(i % 4);
        cell->delegate = tap;
        moreContentView_->addSubview(cell);
        cells_.push_back(cell);
    }
    updateEntryBadges();
}

void TDFoundViewController::roleLayout() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    // Below the business row, and below the project strip once it shows.
    const double y0 = (itemScrollView_->isHidden() ? businessRow_->frame().height() + 10
                                                   : itemScrollView_->frame().maxY()) + 10;
    const bool admin = context_.app->getExpertUserRoleIsAdmin().value_or("") == "1";
    topView_->setHidden(!admin);
    topLine_->setHidden(!admin);
    if (admin) {
        topLine_->setFrame({0, y0, W, 1});
        topView_->setFrame({0, y0, W, kTopRowHeight});
        moreScrollView_->setFrame({0, y0 + kTopRowHeight, W, H - kTopRowHeight});
    } else {
        moreScrollView_->setFrame({0, y0, W, H - 10});
    }
}

void TDFoundViewController::setEntryBadge(std::int64_t row, std::int64_t col, std::int64_t count) {
    if (row == 0)
        return;  // the main row never shows a count
    const std::int64_t index = (row - 1) * 4 + col;
    if (index < 0 || index >= static_cast<std::int64_t>(cells_.size()))
        return;
    cells_[static_cast<std::size_t>(index)]->setCellViewBadge(count);
}

void TDFoundViewController::updateEntryBadges() {
    auto messages = store();
    if (!messages)
        return;
    const bool business = isBusinessMode(*context_.app);
    if (business && isLeader())
        setEntryBadge(1, 1, messages->get900ChatTotalLookValues(std::string(kInviteMessagePreStr), std::string("3")));
    else if (!business)
        setEntryBadge(1, 0, messages->getShortProMsgTotalLookValues());
}

void TDFoundViewController::didClickedViewAtRow(std::int64_t row, std::int64_t col) {
    const bool business = isBusinessMode(*context_.app);
    const bool leader = isLeader();
    auto make = [](const FoundRoutes::Maker& maker) {
        return maker ? maker() : std::shared_ptr<ui::ViewController>();
    };
    switch (foundTap(row, col, business, leader)) {
        case FoundTap::kNothing:
            return;
        case FoundTap::kAskQuestion:
            present(make(routes_.makeAskQuestion));
            return;
        case FoundTap::kFindExpert:
            present(make(routes_.makeFindExpert));
            return;
        case FoundTap::kNewBusiness:
            present(make(routes_.makeNewBusiness));
            return;
        case FoundTap::kCatalogue:
            present(make(routes_.makeCatalogue));
            return;
        case FoundTap::kCommunity:
            present(make(routes_.makeCommunity));
            return;
        case FoundTap::kProcessList:
            push(make(routes_.makeProcessList));
            return;
        case FoundTap::kInvitations: {
            if (auto messages = store()) {
                const int n = messages->get900ChatTotalLookValues(std::string(kInviteMessagePreStr), std::string("3"));
                if (n > 0) {
                    if (context_.reduceBadge)
                        context_.reduceBadge(n, std::string(kInviteMessagePreStr));
                    messages->updateRedPacketsInfo(std::string("3"), std::string("1"));
                }
            }
            push(make(routes_.makeInviteList));
            return;
        }
    }
}

void TDFoundViewController::present(std::shared_ptr<ui::ViewController> screen) {
    if (!screen)
        return;
    auto nav = std::make_shared<ui::NavigationController>(std::move(screen));
    if (context_.styleNavigation)
        context_.styleNavigation(*nav);
    presentViewController(nav, true);
}

void TDFoundViewController::push(std::shared_ptr<ui::ViewController> screen) {
    if (screen && navigationController())
        navigationController()->pushViewController(std::move(screen), true);
}

void TDFoundViewController::pushToBusinessListView() {
    if (routes_.makeBusinessList)
        push(routes_.makeBusinessList());
}

void TDFoundViewController::loadProjectList() {
    auto weak = ui::alive(this);
    context_.server->projectList([weak](const Json& reply, const foundation::Status& error) {
        auto s = weak.lock();
        if (!s)
            return;
        std::string message;
        const net::ReplyVerdict verdict = net::checkReply(reply, error, {"STATUS", "desc"});
        if (!verdict.ok()) {
            message = verdict.message(net::kNetworkFailureText, net::kServerBusyText);
        } else {
            const Json& list = foundation::jsonMemberArray(reply, "PROJECTLIST");
            Json kept = Json::array();
            for (const Json& project : list) {
                if (project.is_object())
                    kept.push_back(project);
            }
            s->itemAry_ = std::move(kept);
            s->buildStrip();
            return;
        }
        // The strip hides but keeps its list until a later load.
        const Json kept = std::move(s->itemAry_);
        s->itemAry_ = Json::array();
        s->buildStrip();
        s->itemAry_ = kept;
        if (s->context_.alert)
            s->context_.alert(foundation::localizedString(message));
    });
}

void TDFoundViewController::buildStrip() {
    for (auto& item : items_)
        item->removeFromSuperview();
    items_.clear();
    const double W = view()->bounds().width();
    const double top = businessRow_->frame().height() + 10;
    if (itemAry_.empty()) {
        itemScrollView_->setFrame({0, top, W, 0});
        itemScrollView_->setHidden(true);
        roleLayout();
        return;
    }
    const auto alive = lifetime_.of(this);
    for (std::size_t i = 0; i < itemAry_.size(); ++i) {
        const Json& project = itemAry_[i];
        auto item = std::make_shared<TDItemListView>(Rect{kItemWidth * i, 20, kItemWidth, kItemHeight});
        item->rightLineView()->setHidden(i + 1 == itemAry_.size());
        // The circle's icon by its address; the stand-in until it arrives
        // and where it cannot be loaded.
        item->iconView()->setImage(picture("circleiconsec"));
        if (const std::string logo = foundation::jsonMemberTextOr(project, "CIRCLE_LOGO", ""); !logo.empty()) {
            std::weak_ptr<ui::ImageView> icon =
                std::static_pointer_cast<ui::ImageView>(item->iconView()->shared_from_this());
            WebImageLoader::shared().loadImage(logo, [icon](ui::Image image) {
                auto shown = icon.lock();
                if (shown && !image.isNull())
                    shown->setImage(std::move(image));
            });
        }
        item->nameLabel()->setText(foundation::jsonMemberTextOr(project, "CIRCLE_NAME", ""));
        const int tag = kProjectButtonTag + static_cast<int>(i);
        item->clickBtn()->setTag(tag);
        item->clickBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                    alive.bind([tag](TDFoundViewController& self, ui::Control&) {
                                        self.pushToItemChatView(tag);
                                    }));
        itemScrollView_->addSubview(item);
        items_.push_back(item);
    }
    itemScrollView_->setFrame({0, top, W, kStripHeight});
    itemScrollView_->setHidden(false);
    itemScrollView_->setContentSize(
        {std::max(W, kItemWidth * static_cast<double>(itemAry_.size())), kStripHeight});
    updateItemBadges();
    roleLayout();
}

void TDFoundViewController::updateItemBadges() {
    auto messages = store();
    if (!messages)
        return;
    for (std::size_t i = 0; i < items_.size() && i < itemAry_.size(); ++i) {
        const std::string room = foundation::jsonMemberTextOr(itemAry_[i], "GROUP_ID", "");
        const MessageInfo row = messages->GetOneQueListInfoByModeAndJID(std::string("room"), room);
        const std::string look = row.mLook.value_or("0");
        itemAry_[i]["LOOK"] = look;
        items_[i]->setBadgeViewNum(std::atoll(look.c_str()));
    }
}

void TDFoundViewController::pushToItemChatView(int tag) {
    auto* nav = navigationController();
    if (!nav || nav->viewControllers().size() >= 2 || !routes_.makeProjectRoom)
        return;
    const int index = tag - kProjectButtonTag;
    if (index < 0 || index >= static_cast<int>(itemAry_.size()))
        return;
    const Json& project = itemAry_[static_cast<std::size_t>(index)];
    const auto opening = ProjectRoomOpening::fromFoundItem(project);
    if (!opening.opensRoom())
        return;
    auto screen = routes_.makeProjectRoom(opening);
    if (!screen)
        return;
    const std::string& room = opening.imJID;
    const std::int64_t look = std::atoll(foundation::jsonMemberTextOr(project, "LOOK", "0").c_str());
    if (look > 0) {
        if (context_.reduceBadge)
            context_.reduceBadge(look, room);
        if (context_.reportRead)
            context_.reportRead(room, "room");
        if (auto messages = store())
            messages->updateMEssageListForPhoneIdLook("room", room, std::string("0"));
    }
    push(std::move(screen));
}

}  // namespace processes
