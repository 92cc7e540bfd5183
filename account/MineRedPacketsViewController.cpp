#include "account/MineRedPacketsViewController.h"

#include "account/AccountResources.h"
#include "app/MySingleton.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Screen.h"

namespace account {

using foundation::Json;

namespace {

constexpr double kHeaderHeight = 96;
constexpr double kRowHeight = 60;
const ui::Color kRed = ui::Color{0.933, 0.298, 0.255, 1};
const ui::Color kGrey = ui::Color{0.6, 0.6, 0.6, 1};

std::shared_ptr<ui::Label> label(const ui::Rect& frame, double size,
                                 ui::Color color = ui::Color::black()) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

// `before` + `number` (in `numberAttributes`) + `after`.
ui::AttributedString highlighted(const std::string& before, const std::string& number,
                                 const std::string& after, ui::TextAttributes numberAttributes) {
    ui::AttributedString s(before);
    s.append(number, numberAttributes);
    s.append(after);
    return s;
}

}  // namespace

// ===== List row =====

MineRedPacketsInfoTableViewCell::MineRedPacketsInfoTableViewCell()
    : ui::TableViewCell(Style::Default, "packetsListCell") {
    const double width = ui::Screen::main().bounds().size.width;
    typeLabel_ = label({15, 8, width - 130, 22}, 16);
    dateLabel_ = label({15, 32, width - 130, 20}, 13, kGrey);
    moneyLabel_ = label({width - 115, 8, 100, 22}, 16);
    stateLabel_ = label({width - 115, 32, 100, 20}, 13);
    moneyLabel_->setTextAlignment(ui::TextAlignment::Right);
    stateLabel_->setTextAlignment(ui::TextAlignment::Right);
    for (const auto& l : {typeLabel_, dateLabel_, moneyLabel_, stateLabel_})
        contentView()->addSubview(l);
}

void MineRedPacketsInfoTableViewCell::setPacketsCellInfo(const Json& packet) {
    dateLabel_->setText(packetText(packet, "GIFT_TIME"));
    typeLabel_->setText(packetText(packet, "TYPE") == "1" ? "收到Kerul日红包" : "收到提问红包");
    if (RedPacketsModel::isTaken(packet)) {
        moneyLabel_->setHidden(false);
        moneyLabel_->setText(packetText(packet, "MONEY") + "元");
        stateLabel_->setText("已领取");
        stateLabel_->setTextColor(kGrey);
    } else {
        moneyLabel_->setHidden(true);
        stateLabel_->setText("未领取");
        stateLabel_->setTextColor(kRed);
    }
}

// ===== The personal page's row =====

MineRedPacketsTableViewCell::MineRedPacketsTableViewCell()
    : ui::TableViewCell(Style::Default, "Section1Row0Cell") {
    setAccessoryType(AccessoryType::DisclosureIndicator);
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{13, 12, 20, 20});
    icon->setImage(accountImage("mine_redpackets.png"));
    auto caption = std::make_shared<ui::Label>(ui::Rect{45, 6, 150, 30});
    caption->setText("我的红包");
    caption->setFont(ui::Font::boldSystem(17));
    packetsNumView_ = std::make_shared<ui::View>(ui::Rect{130, 12, 20, 20});
    packetsNumImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 20, 20});
    packetsNumImageView_->setBackgroundColor(kRed);
    packetsNumImageView_->setCornerRadius(10);
    packetsNumLabel_ = label({0, 0, 20, 20}, 12, ui::Color::white());
    packetsNumLabel_->setTextAlignment(ui::TextAlignment::Center);
    packetsNumView_->addSubview(packetsNumImageView_);
    packetsNumView_->addSubview(packetsNumLabel_);
    packetsNumView_->setHidden(true);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{icon, caption,
                                                                          packetsNumView_})
        contentView()->addSubview(v);
}

void MineRedPacketsTableViewCell::setRedPacketsCellInfo(const Json& info) {
    const std::string num = packetText(info, "num");
    int count = 0;
    for (char c : num) {
        if (c < '0' || c > '9' || count > 100000)
            break;
        count = count * 10 + (c - '0');
    }
    showBadge(count);
}

void MineRedPacketsTableViewCell::showBadge(int count) {
    if (count <= 0) {
        packetsNumView_->setHidden(true);
        badgeImageName_ = "IM-Badge.png";
        packetsNumImageView_->setImage(accountImage(badgeImageName_));
        return;
    }
    packetsNumView_->setHidden(false);
    ui::Rect frame = packetsNumView_->frame();
    if (count < 10) {
        packetsNumLabel_->setText(std::to_string(count));
        badgeImageName_ = "IM-Badge.png";
    } else {
        packetsNumLabel_->setText(count < 100 ? std::to_string(count) : "99+");
        badgeImageName_ = count < 100 ? "IM-Badge2.png" : "IM-Badge3.png";
        frame.size.width = count < 100 ? 23 : 26;
        packetsNumView_->setFrame(frame);
    }
    const ui::Rect inner{0, 0, frame.size.width, frame.size.height};
    packetsNumLabel_->setFrame(inner);
    packetsNumImageView_->setFrame(inner);
    packetsNumImageView_->setImage(accountImage(badgeImageName_));
}

// ===== The screen =====

MineRedPacketsViewController::MineRedPacketsViewController(AccountContext context)
    : context_(context.resolved()) {}

MineRedPacketsViewController::~MineRedPacketsViewController() {
    for (const auto& timer : {bounceTimer_, revealTimer_})
        if (timer)
            timer->invalidate();
}

std::shared_ptr<MineRedPacketsViewController> MineRedPacketsViewController::self() {
    return std::static_pointer_cast<MineRedPacketsViewController>(shared_from_this());
}

void MineRedPacketsViewController::loadView() {
    const ui::Rect bounds = ui::Screen::main().bounds();
    const double width = bounds.size.width;
    auto root = std::make_shared<ui::View>(bounds);
    root->setBackgroundColor(ui::Color::white(0.95));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, kHeaderHeight});
    header->setBackgroundColor(ui::Color::white());
    numLabel_ = label({15, 8, width - 30, 22}, 15);
    totalMoneyLabel_ = label({15, 32, width - 30, 32}, 15);
    distributeLabel_ = label({15, 68, width - 30, 20}, 13, ui::Color::gray());
    for (const auto& l : {numLabel_, totalMoneyLabel_, distributeLabel_})
        header->addSubview(l);
    root->addSubview(header);

    packetsTableView_ = std::make_shared<ui::TableView>(
        ui::Rect{0, kHeaderHeight + 8, width, bounds.size.height - kHeaderHeight - 8},
        ui::TableView::Style::Plain);
    packetsTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                           ui::Autoresizing::FlexibleHeight);
    root->addSubview(packetsTableView_);

    // The opened packet, over everything.
    packetDetailView_ = std::make_shared<ui::View>(bounds);
    packetDetailView_->setBackgroundColor(ui::Color{0, 0, 0, 0.6});
    packetDetailView_->setHidden(true);
    ui::setOverlaysAnything(*packetDetailView_);
    const double pw = 260;
    const double ph = 340;
    packetDetailImageView_ = std::make_shared<ui::ImageView>(
        ui::Rect{(width - pw) / 2, 70, pw, ph});
    packetDetailImageView_->setImage(accountImage("mine_redpacket_open.png"));
    packetDetailImageView_->setBackgroundColor(kRed);
    packetDetailImageView_->setCornerRadius(12);
    detailContentView_ = std::make_shared<ui::View>(ui::Rect{(width - pw) / 2, 150, pw, 120});
    detailQueTitleLabel_ = label({10, 0, pw - 20, 30}, 17, ui::Color::white());
    detailMoneyLabel_ = label({10, 50, pw - 20, 40}, 17, ui::Color{1, 0.87, 0.5, 1});
    detailQueTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
    detailMoneyLabel_->setTextAlignment(ui::TextAlignment::Center);
    detailContentView_->addSubview(detailQueTitleLabel_);
    detailContentView_->addSubview(detailMoneyLabel_);
    // Placed on the picture's corner when the screen lays out.
    closeDetailBtn_ = std::make_shared<ui::Button>(ui::Rect{(width + pw) / 2 - 30, 70, 30, 30});
    closeDetailBtn_->setTitle("✕");
    closeDetailBtn_->setTitleColor(ui::Color::white());
    packetDetailView_->addSubview(packetDetailImageView_);
    packetDetailView_->addSubview(detailContentView_);
    packetDetailView_->addSubview(closeDetailBtn_);
    root->addSubview(packetDetailView_);
    setView(root);
}

void MineRedPacketsViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    // The close button on the picture's top-right corner; the pull control
    // as wide as the list.
    const ui::Rect picture = packetDetailImageView_->frame();
    closeDetailBtn_->setFrame({picture.maxX() - 30, picture.y(), 30, 30});
    if (refreshView_)
        refreshView_->setWidth(packetsTableView_->bounds().width());
}

void MineRedPacketsViewController::viewDidLoad() {
    setExtendsUnderTopBar(false);
    setTitle("我的红包");
    packetsTableView_->setDataSource(this);
    packetsTableView_->setDelegate(this);
    std::weak_ptr<MineRedPacketsViewController> weak = self();
    closeDetailBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto screen = weak.lock())
            screen->clickedClosedBtnAction();
    });
    refreshNumLabelValue();
    refreshMoneyLabelValue();
    refreshHaveDistributeLabelValue();
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->bodyColor = ui::Color::lightGray();
    refreshView_->skinColor = ui::Color::white();
    refreshView_->lineWidth = 1;
    refreshView_->shadowColor = ui::Color::black();
    refreshView_->attachTo(*packetsTableView_);
    refreshView_->onPull = [weak] {
        if (auto screen = weak.lock(); screen && !screen->model_.isLoading())
            screen->getPacketsDataFromWeb(Mode::Refresh);
    };
    getPacketsDataFromWeb(Mode::Refresh);
}

void MineRedPacketsViewController::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_ && !model_.isLoading())
        refreshView_->scrollViewDidScroll(list);
}

void MineRedPacketsViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                             ui::Point* target) {
    if (refreshView_ && !model_.isLoading())
        refreshView_->scrollViewWillEndDragging(list, target);
}

KRAlbumFootView& MineRedPacketsViewController::albumFootView() {
    if (!albumFootView_) {
        albumFootView_ = KRAlbumFootView::loadFromLayout();
        std::weak_ptr<MineRedPacketsViewController> weak = self();
        albumFootView_->setHandleLoadMoreEvent([weak] {
            if (auto screen = weak.lock())
                screen->getPacketsDataFromWeb(Mode::LoadMore);
        });
    }
    return *albumFootView_;
}

void MineRedPacketsViewController::getPacketsDataFromWeb(Mode mode) {
    const auto page = model_.beginLoad(mode);
    if (!page)
        return;
    if (mode == Mode::LoadMore) {
        KRAlbumFootView& foot = albumFootView();
        packetsTableView_->setTableFooterView(albumFootView_);
        if (auto wait = foot.waitView())
            wait->setHidden(false);
        if (auto spinner = foot.waitActivityView())
            spinner->startAnimating();
        if (auto more = foot.loadMoreBtn())
            more->setHidden(true);
    }
    std::weak_ptr<MineRedPacketsViewController> weak = self();
    context_.server->TDHttpGetMyRedPacketsList(
        context_.app->getUserMobile(), std::to_string(*page),
        std::to_string(RedPacketsModel::kPageSize),
        [weak, mode](const Json& reply, const foundation::Status& error) {
            auto screen = weak.lock();
            if (!screen)
                return;
            const std::string failure = screen->model_.finishLoad(mode, reply, error);
            if (failure.empty()) {
                if (!screen->model_.haveMoreData())
                    screen->packetsTableView_->setTableFooterView(nullptr);
                screen->packetsTableView_->reloadData();
                screen->refreshNumLabelValue();
                screen->refreshMoneyLabelValue();
                screen->refreshHaveDistributeLabelValue();
            } else {
                std::make_shared<ui::AlertView>("温馨提示", failure,
                                                std::weak_ptr<ui::AlertViewDelegate>{}, "确定")
                    ->show();
            }
            screen->endLoading(mode);
        });
}

void MineRedPacketsViewController::endLoading(Mode mode) {
    if (mode == Mode::Refresh && refreshView_)
        refreshView_->endRefreshing();
    if (mode != Mode::LoadMore || !albumFootView_)
        return;
    if (auto wait = albumFootView_->waitView())
        wait->setHidden(true);
    if (auto spinner = albumFootView_->waitActivityView())
        spinner->stopAnimating();
    if (auto more = albumFootView_->loadMoreBtn())
        more->setHidden(false);
}

void MineRedPacketsViewController::refreshNumLabelValue() {
    ui::TextAttributes red;
    red.foregroundColor = kRed;
    numLabel_->setAttributedText(
        highlighted("收到", std::to_string(model_.totalGift()), "个红包，共", red));
}

void MineRedPacketsViewController::refreshMoneyLabelValue() {
    ui::TextAttributes big;
    big.font = ui::Font::system(25);
    totalMoneyLabel_->setAttributedText(highlighted("", yuanText(model_.totalFen()), "元", big));
}

void MineRedPacketsViewController::refreshHaveDistributeLabelValue() {
    ui::TextAttributes red;
    red.foregroundColor = kRed;
    distributeLabel_->setAttributedText(
        highlighted("已发放", yuanText(model_.distributeFen()), "元", red));
}

int MineRedPacketsViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(model_.packets().size());
}

double MineRedPacketsViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MineRedPacketsViewController::cellForRow(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<MineRedPacketsInfoTableViewCell>(
        table.dequeueReusableCell("packetsListCell"));
    if (!cell)
        cell = std::make_shared<MineRedPacketsInfoTableViewCell>();
    const auto count = static_cast<int>(model_.packets().size());
    if (path.row < count)
        cell->setPacketsCellInfo(model_.packets()[static_cast<std::size_t>(path.row)]);
    // The last row of a list of two or more asks for the next page.
    if (count >= 2 && path.row > count - 2) {
        std::weak_ptr<MineRedPacketsViewController> weak = self();
        foundation::DispatchQueue::main()->async([weak] {
            if (auto screen = weak.lock())
                screen->getPacketsDataFromWeb(Mode::LoadMore);
        });
    }
    return cell;
}

void MineRedPacketsViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= model_.packets().size())
        return;
    const Json packet = model_.packets()[static_cast<std::size_t>(path.row)];
    if (const auto claim = model_.open(static_cast<std::size_t>(path.row)))
        openRedPackets(*claim);

    ui::TextAttributes big;
    big.font = ui::Font::system(25);
    detailMoneyLabel_->setAttributedText(
        highlighted("", yuanText(fenOfYuan(foundation::jsonMember(packet, "MONEY")).value_or(0)), "元", big));
    const std::string title = packetText(packet, "QUESTION_TITLE");
    detailQueTitleLabel_->setText(title == context_.app->getUserMobile() ? "Kerul日红包" : title);

    // A short pop: shrink, grow past full size, settle; then the texts.
    const ui::AffineTransform rest = packetDetailImageView_->transform();
    packetDetailImageView_->setTransform(rest.scaled(0.8, 0.8));
    closeDetailBtn_->setHidden(true);
    detailContentView_->setHidden(true);
    packetDetailView_->setHidden(false);
    auto picture = packetDetailImageView_;
    ui::Animator::animate(0.2, [picture, rest] { picture->setTransform(rest.scaled(1.2, 1.2)); });
    bounceTimer_ = foundation::Timer::scheduled(
        std::chrono::milliseconds(200), false, [picture, rest](foundation::Timer&) {
            ui::Animator::animate(0.2, [picture, rest] { picture->setTransform(rest); });
        });
    std::weak_ptr<MineRedPacketsViewController> weak = self();
    revealTimer_ = foundation::Timer::scheduled(std::chrono::milliseconds(600), false,
                                                [weak](foundation::Timer&) {
                                                    if (auto screen = weak.lock()) {
                                                        screen->closeDetailBtn_->setHidden(false);
                                                        screen->detailContentView_->setHidden(false);
                                                    }
                                                });
}

void MineRedPacketsViewController::openRedPackets(const RedPacketsModel::Key& key) {
    std::weak_ptr<MineRedPacketsViewController> weak = self();
    context_.server->TDJsonOpenRedPackets(
        key.first, key.second, [weak, key](const Json& reply, const foundation::Status& error) {
            auto screen = weak.lock();
            // A claim answered after the overlay closed is credited now.
            if (screen && screen->model_.claimAnswered(key, reply, error)) {
                screen->refreshNumLabelValue();
                screen->refreshMoneyLabelValue();
                screen->packetsTableView_->reloadData();
                screen->getPacketsDataFromWeb(Mode::Refresh);
            }
        });
}

void MineRedPacketsViewController::clickedClosedBtnAction() {
    packetDetailView_->setHidden(true);
    if (model_.close()) {
        refreshNumLabelValue();
        refreshMoneyLabelValue();
        refreshHaveDistributeLabelValue();
        packetsTableView_->reloadData();
        getPacketsDataFromWeb(Mode::Refresh);
    }
}

}  // namespace account
