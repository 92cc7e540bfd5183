#include "business/list/TDBusinessListViewController.h"

#include <cmath>

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "business/list/TDBusinessListCell.h"
#include "platform/foundation/JsonRecords.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace business {

using foundation::Json;

namespace {

constexpr double kHeaderHeight = 40;
constexpr ui::Color kChosen = ui::Color::rgb255(52, 200, 148);

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

BusinessListContext withDefaults(BusinessListContext context) {
    fillDefaults(context.app, context.store, context.server, context.center);
    return context;
}

}  // namespace

std::int64_t businessRowUnread(IMDBAction* store, const Json& record) {
    return roomUnread(store, text(record, "GROUP_ID")) + roomUnread(store, text(record, "PROJECT_GROUP_ID"));
}

// ----- The page -----

TDBUsinessItemTableView::TDBUsinessItemTableView(BusinessListContext context, int listType,
                                                 ui::Rect frame)
    : ui::View(frame),
      context_(withDefaults(std::move(context))),
      listType_(listType),
      footer_([this] { loadMore(); }) {
    setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    table_ = std::make_shared<ui::TableView>(bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);
    footer_.attachTo(*table_);
    refresh_ = std::make_shared<PullRefreshView>();
    refresh_->attachTo(*table_);
    refresh_->onPull = [this] { refreshDataList(); };
}

TDBUsinessItemTableView::~TDBUsinessItemTableView() {
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

void TDBUsinessItemTableView::refreshDataList() {
    // A refresh overtakes a running load-more; the load-more's reply is dropped.
    getBusinessListWithItemStatus(1);
}

void TDBUsinessItemTableView::loadMore() {
    if (loading_ || !haveMore_)
        return;
    footer_.beginLoading();
    getBusinessListWithItemStatus(pageNo_ + 1);
}

void TDBUsinessItemTableView::getBusinessListWithItemStatus(int page) {
    loading_ = true;
    const std::uint64_t serial = ++serial_;
    auto weak = ui::alive(this);
    context_.server->call(
        BusinessServer::Call::kHdBusinessList,
        Json{{"status", std::to_string(listType_)},
             {"page_no", std::to_string(page)},
             {"row_no", std::to_string(kRowNo)}},
        [weak, serial, page](const Json& reply, const foundation::Status& error) {
            if (auto self = weak.lock())
                self->handleReply(serial, page, reply, error);
        });
}

void TDBUsinessItemTableView::handleReply(std::uint64_t serial, int page, const Json& reply,
                                          const foundation::Status& error) {
    if (serial != serial_)
        return;  // overtaken by a later request
    loading_ = false;
    refresh_->endRefreshing();
    // Failures are quiet: the rows stay and the page is asked for again.
    if (!businessFailure(reply, error)) {
        // Every member of a row is a text: a bent one is left out, not shown.
        std::vector<Json> rows;
        for (const Json& row :
             foundation::jsonTextRecords(foundation::jsonMemberArray(reply, "CIRCLE_LIST")))
            rows.push_back(row);
        if (page < 2) {
            records_ = std::move(rows);
            pageNo_ = 1;
            haveMore_ = records_.size() == static_cast<std::size_t>(kRowNo);
        } else if (!rows.empty()) {
            haveMore_ = rows.size() == static_cast<std::size_t>(kRowNo);
            for (Json& row : rows)
                records_.push_back(std::move(row));
            pageNo_ = page;
        } else {
            haveMore_ = false;
        }
        table_->reloadData();
    }
    footer_.endLoading(haveMore_);
}

void TDBUsinessItemTableView::reloadNewUnlookNumForCell() {
    if (selectNum_ >= 0 && selectNum_ < static_cast<int>(records_.size()))
        table_->reloadRows({ui::IndexPath{0, selectNum_}}, ui::RowAnimation::None);
}

void TDBUsinessItemTableView::chooseIsReladTableVuiew(const std::string& roomJid) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (text(records_[i], "GROUP_ID") == roomJid || text(records_[i], "PROJECT_GROUP_ID") == roomJid) {
            table_->reloadRows({ui::IndexPath{0, static_cast<int>(i)}}, ui::RowAnimation::None);
            return;
        }
    }
}

int TDBUsinessItemTableView::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(records_.size());
}

double TDBUsinessItemTableView::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return TDBusinessListCell::kHeight;
}

std::shared_ptr<ui::TableViewCell> TDBUsinessItemTableView::cellForRow(ui::TableView& table,
                                                                      const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TDBusinessListCell>(
        table.dequeueReusableCell(TDBusinessListCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDBusinessListCell>(&context_.app->avatarLoader());
    cell->setFrame({0, 0, table.bounds().width(), TDBusinessListCell::kHeight});
    const Json& record = records_.at(static_cast<std::size_t>(path.row));
    cell->setProjectForCell(record);
    auto store = context_.store ? context_.store() : nullptr;
    cell->setBadgeViewNum(businessRowUnread(store.get(), record));
    return cell;
}

void TDBUsinessItemTableView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int>(records_.size()))
        return;
    selectNum_ = path.row;
    if (clickBusinessItemhandeleEvent)
        clickBusinessItemhandeleEvent(records_[static_cast<std::size_t>(path.row)]);
}

void TDBUsinessItemTableView::scrollViewDidScroll(ui::ScrollView& list) {
    refresh_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TDBUsinessItemTableView::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                        ui::Point* target) {
    refresh_->scrollViewWillEndDragging(list, target);
}

// ----- The screen -----

TDBusinessListViewController::TDBusinessListViewController(BusinessListContext context)
    : context_(withDefaults(std::move(context))) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

TDBusinessListViewController::~TDBusinessListViewController() {
    context_.center->removeObserver(this);
    if (pager_)
        pager_->setDelegate(nullptr);
}

void TDBusinessListViewController::loadView() {
    setView(makeRootView());
    setTitle(foundation::localizedString("商机单"));
    const char* captions[] = {"未结束", "已结束"};
    for (int i = 0; i < 2; ++i) {
        auto header = std::make_shared<ui::Button>();
        headers_[i] = header;
        titles_[i] = std::make_shared<ui::Label>();
        titles_[i]->setUserInteractionEnabled(false);
        titles_[i]->setText(foundation::localizedString(captions[i]));
        titles_[i]->setFont(ui::Font::system(16));
        titles_[i]->setTextAlignment(ui::TextAlignment::Center);
        headers_[i]->addSubview(titles_[i]);
        lines_[i] = std::make_shared<ui::View>();
        lines_[i]->setUserInteractionEnabled(false);
        headers_[i]->addSubview(lines_[i]);
        auto weak = ui::alive(this);
        header->addAction(ui::ControlEvent::TouchUpInside, [weak, i](ui::Control&) {
            auto self = weak.lock();
            if (!self)
                return;
            if (i == 0)
                self->clickDownToUnEnd(true);
            else
                self->clickDownToEnd(true);
        });
        view()->addSubview(headers_[i]);
    }
    pager_ = std::make_shared<ui::ScrollView>();
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setDelegate(this);
    view()->addSubview(pager_);
    setFrameForView();
    setBackColorForView(type_);
}

void TDBusinessListViewController::setFrameForView() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    for (int i = 0; i < 2; ++i) {
        headers_[i]->setFrame({i * W / 2, 0, W / 2, kHeaderHeight});
        titles_[i]->setFrame({0, 0, W / 2, kHeaderHeight - 2});
        lines_[i]->setFrame({0, kHeaderHeight - 2, W / 2, 2});
    }
    pager_->setFrame({0, kHeaderHeight, W, H - kHeaderHeight});
    pager_->setContentSize({2 * W, H - kHeaderHeight});
    for (int i = 0; i < 2; ++i) {
        if (pages_[i])
            pages_[i]->setFrame({i * W, 0, W, H - kHeaderHeight});
    }
}

void TDBusinessListViewController::setBackColorForView(const std::string& type) {
    const int chosen = type == "2" ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        const bool on = i == chosen;
        headers_[i]->setBackgroundColor(on ? ui::Color::white() : ui::Color::rgb255(230, 230, 230));
        titles_[i]->setTextColor(on ? kChosen : ui::Color::darkGray());
        lines_[i]->setBackgroundColor(on ? kChosen : ui::Color::clear());
    }
}

void TDBusinessListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setUpBackButton(*this, [this] { popToPushView(); });
    auto weak = ui::alive(this);
    context_.app->userDefaults().set(kIsCanPushToBusinessList, std::string("0"));
    if (!pages_[0]) {
        const double W = view()->bounds().width();
        for (int i = 0; i < 2; ++i) {
            pages_[i] = std::make_shared<TDBUsinessItemTableView>(
                context_, i == 0 ? 2 : 1, ui::Rect{i * W, 0, W, pager_->bounds().height()});
            pages_[i]->clickBusinessItemhandeleEvent = [weak, i](const Json& record) {
                if (auto self = weak.lock())
                    self->open(record, i);
            };
            pager_->addSubview(pages_[i]);
        }
    }
    if (!observing_) {
        observing_ = true;
        context_.center->addObserver(this, "ListNewMessage", [weak](const foundation::Notification& n) {
            if (auto self = weak.lock())
                for (const auto& object : app::listNewMessageObjects(n))
                    self->listNewMessage(object);
        });
    }
    reloadNewUnlookNumForCell();
    getBusinessList();
}

void TDBusinessListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this);
    observing_ = false;
}

void TDBusinessListViewController::getBusinessList() {
    if (type_ == "1")
        clickDownToUnEnd(false);
    else
        clickDownToEnd(false);
}

void TDBusinessListViewController::clickDownToUnEnd(bool tapped) {
    type_ = "1";
    setBackColorForView(type_);
    if (tapped)
        pager_->setContentOffset({0, 0}, true);
    if (pages_[0])
        pages_[0]->refreshDataList();
}

void TDBusinessListViewController::clickDownToEnd(bool tapped) {
    type_ = "2";
    setBackColorForView(type_);
    if (tapped)
        pager_->setContentOffset({pager_->bounds().width(), 0}, true);
    if (pages_[1])
        pages_[1]->refreshDataList();
}

void TDBusinessListViewController::reloadNewUnlookNumForCell() {
    for (auto& page : pages_) {
        if (page)
            page->reloadNewUnlookNumForCell();
    }
}

void TDBusinessListViewController::scrollViewDidScroll(ui::ScrollView& pager) {
    if (&pager != pager_.get() || pager.bounds().width() <= 0)
        return;
    const int index = static_cast<int>(std::lround(pager.contentOffset().x / pager.bounds().width()));
    if (index == currentPage_ || index < 0 || index > 1)
        return;
    currentPage_ = index;
    if (pager.isDragging()) {
        if (index == 0)
            clickDownToUnEnd(false);
        else
            clickDownToEnd(false);
    }
}

void TDBusinessListViewController::open(const Json& record, int page) {
    if (!context_.makeForm)
        return;
    auto weak = ui::alive(this);
    auto reload = [weak, page](bool changed) {
        auto self = weak.lock();
        if (!self || !changed)
            return;
        // An open opportunity may have closed: the open page is fetched again.
        if (page == 0)
            self->pages_[0]->refreshDataList();
        else
            self->pages_[1]->reloadNewUnlookNumForCell();
    };
    auto form = context_.makeForm(record, std::move(reload));
    if (!form)
        return;
    if (auto* nav = navigationController())
        nav->pushViewController(std::move(form), true);
}

void TDBusinessListViewController::listNewMessage(const Json& object) {
    const std::string jid = foundation::jsonText(foundation::jsonElement(object, 1)).value_or("");
    if (!isICTRoomID(jid) && !isBusinessItemRoomID(jid))
        return;
    for (auto& page : pages_) {
        if (page)
            page->chooseIsReladTableVuiew(jid);
    }
}

void TDBusinessListViewController::popToPushView() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace business
