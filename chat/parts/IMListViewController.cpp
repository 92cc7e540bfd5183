#include "chat/parts/IMListViewController.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "chat/parts/ConnectionTitleView.h"
#include "chat/parts/IMListHost.h"
#include "chat/parts/TextValue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "store/contacts/DBAction.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/TDSegmentView.h"

using chatparts::integerValue;
using foundation::Json;

namespace {

std::vector<Json> searchSharedDirectory(const std::string& text) {
    auto contacts = DBAction::instance();
    if (!contacts)
        return {};
    return contacts->searchDB(text, 0).value_or(std::vector<Json>{});
}

}  // namespace

IMListViewController::IMListViewController() : IMListViewController(Dependencies{}) {}

IMListViewController::IMListViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    if (!deps_.store)
        deps_.store = [] { return IMDBAction::instance(); };
    if (!deps_.app)
        deps_.app = &MySingleton::instance();
    if (!deps_.searchDirectory)
        deps_.searchDirectory = searchSharedDirectory;
    if (!deps_.center)
        deps_.center = &foundation::NotificationCenter::defaultCenter();
    if (!deps_.searchColleagues)
        deps_.searchColleagues = searchSharedColleagues;
    // The views start below the navigation bar, as the list's layout expects.
    setExtendsUnderTopBar(false);
}

IMListViewController::~IMListViewController() {
    center().removeObserver(this);
    if (ICTimer_)
        ICTimer_->invalidate();
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
    searchDC_.reset();
}

std::shared_ptr<IMDBAction> IMListViewController::store() const {
    return deps_.store();
}

std::string_view IMListViewController::conversationKey(const ConversationRow& record) const {
    // The engine's rule: the peer for chats and group sends, the room for rooms.
    const std::string_view mode = record.mode();
    if (mode == "room")
        return record.roomJID();
    if (mode == "chat" || mode == "gs")
        return record.phoneJID();
    return {};
}

bool IMListViewController::isOnScreen() const {
    return isViewLoaded() && const_cast<IMListViewController*>(this)->view()->window() != nullptr;
}

// --- Views ---

void IMListViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504});
    root->setBackgroundColor(ui::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    listTableView_ = std::make_shared<ui::TableView>(root->bounds());
    listTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    listTableView_->setSeparatorInset({0, 63, 0, 0});
    searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, 320, ui::SearchBar::kHeight});
    listTableView_->setTableHeaderView(searchBar_);
    root->addSubview(listTableView_);

    tableBGView_ = std::make_shared<ui::View>(root->bounds());
    tableBGView_->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
    tableBGView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
    bgLabel_ = std::make_shared<ui::Label>(ui::Rect{20, 150, 280, 30});
    bgLabel_->setTextAlignment(ui::TextAlignment::Center);
    bgLabel_->setTextColor(ui::Color::gray());
    bgLabel_->setFont(ui::Font::system(16));
    bgLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    tableBGView_->addSubview(bgLabel_);
    tableBGView_->setHidden(true);
    root->addSubview(tableBGView_);

    menuControlView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 44});
    menuControlView_->setBackgroundColor(ui::Color::white());
    menuControlView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    menuControlView_->setHidden(true);
    root->addSubview(menuControlView_);

    // The not-connected row's content: a banner that connects again when tapped.
    listNoConnectView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, kNoConnectRowHeight});
    listNoConnectView_->setBackgroundColor(ui::Color::rgb255(255, 236, 236));
    auto warning = std::make_shared<ui::Label>(ui::Rect{15, 0, 290, kNoConnectRowHeight});
    warning->setText(foundation::localizedString("连接已断开，点击这里重新连接"));
    warning->setFont(ui::Font::system(14));
    warning->setTextColor(ui::Color::rgb255(180, 40, 40));
    listNoConnectView_->addSubview(warning);

    setView(root);

    searchDC_ = std::make_unique<ui::SearchDisplayController>(searchBar_, this);
    searchDC_->setDelegate(this);
    searchDC_->setSearchResultsDataSource(this);
    searchDC_->setSearchResultsDelegate(this);
    searchDC_->searchResultsTableView()->setSeparatorInset({0, 63, 0, 0});
}

void IMListViewController::viewDidLoad() {
    navigationItem().setHidesBackButton(true);
    initWithView();
    listNoConnectView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        ui::whileAlive(this, [](IMListViewController& self, ui::GestureRecognizer&) {
            self.gotoConnectXMPP();
        })));
    addNotificationInIMList();
    // Starts scrolled past the search bar: a pull shows it.
    listTableView_->setContentOffset({0, ui::SearchBar::kHeight});
    searchBar_->setPlaceholder(foundation::localizedString("姓名\\圈子名\\手机号\\内部ID"));
    isSearchEnd_ = false;
    if (!isShowQuestionMsg_) {
        titleView_ = std::make_shared<chatparts::ConnectionTitleView>();
        navigationItem().setTitleView(titleView_);
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("群发"), ui::BarButtonItem::Style::Plain,
            ui::whileAlive(this, [](IMListViewController& self, ui::BarButtonItem&) { self.showGroupSendPicker(); })));
    }
}

void IMListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Back from a chat opened from the search: the search and its results
    // are as they were, so the bar hides again.
    if (searchDC_ && searchDC_->isActive())
        if (auto* nav = navigationController())
            nav->setNavigationBarHidden(true, animated);
    addNotificationForTD();
    if (titleView_)
        navigationItem().setTitleView(titleView_);
    makeTDListViewTopSegmentView();
}

void IMListViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    createListArray();
    createMemberDic();
    if (!listArray_.empty())
        listTableView_->reloadData();
    showWhichTableHeader();
}

void IMListViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The search hides the bar; a screen pushed from a result has its own
    // title and back button.
    if (searchDC_ && searchDC_->isActive())
        if (auto* nav = navigationController())
            nav->setNavigationBarHidden(false, animated);
    removeNotificationForTD();
}

// --- Rows ---

void IMListViewController::createListArray() {
    listArray_.clear();
    topArray_.clear();
    std::int64_t unread = 0;
    auto db = store();
    if (isShowQuestionMsg_) {
        auto lists = db ? db->TDGetQuestMessageList() : std::array<IMDBAction::Records, 2>{};
        auto* segment = tdSegmentView();
        if (segment)
            segment->setSelectedSegmentViewIndex(lists[0].empty() && !lists[1].empty() ? 1 : 0);
        const int shown = segment ? segment->getDidSelectedSegmentIndex() : 0;
        for (const auto& list : lists)
            for (const auto& record : list)
                unread += integerValue(record.mLook);
        const auto& rows = lists[shown == 1 ? 1 : 0];
        listArray_.reserve(rows.size());
        for (const auto& record : rows)
            listArray_.emplace_back(ConversationRow::of(record));
    } else if (db) {
        topArray_ = db->getJidForAttTopIsYes();
        auto rows = db->getMessageListByIsDorva(false);
        // Short-process rooms belong to the short-process screens.
        std::erase_if(rows, [](const ConversationRow& row) {
            return row.mode() == "room" && row.roomJID().starts_with(kShortProRoomIDPreStr);
        });
        for (const auto& row : rows)
            unread += integerValue(row.look());
        // Pinned rows first, then the others, each group in the store's order.
        // A group send keeps its title in the room field, so it never sorts as pinned.
        if (!topArray_.empty())
            std::stable_partition(rows.begin(), rows.end(), [&](const ConversationRow& row) {
                const std::string_view key = row.mode() == "chat" ? row.phoneJID() : row.roomJID();
                return std::find(topArray_.begin(), topArray_.end(), key) != topArray_.end();
            });
        listArray_.reserve(rows.size());
        for (auto& row : rows)
            listArray_.emplace_back(std::move(row));
    }
    setBadges(unread);
    megStatusArray_ = db ? db->getJidForAttSpare2Is4() : std::vector<std::string>{};
    LayoutListView();
}

void IMListViewController::setBadges(std::int64_t unreadTotal) {
    // The icon takes the store's own total, read off the main thread.
    auto provider = deps_.store;
    const auto alive = ui::alive(this);
    const bool expert = isShowQuestionMsg_;
    foundation::DispatchQueue::global()->async([provider, alive, expert, unreadTotal] {
        auto db = provider();
        const std::int64_t iconTotal = db ? db->getAllMsgTotalLookValues() : 0;
        foundation::DispatchQueue::main()->async([alive, expert, unreadTotal, iconTotal] {
            IMListHost* host = imListHost();
            if (!alive.isAlive() || !host)
                return;
            const int index =
                expert ? host->getTDQueInTabbarIndex() : host->getMsgListInTabbarIndex();
            if (index != -1)
                host->setBadgeValue(unreadTotal > 0 ? std::to_string(unreadTotal) : "", index);
            host->setIconBadgeNumber(iconTotal);
        });
    });
}

void IMListViewController::createMemberDic() {
    auto db = store();
    memberDic_ = db ? db->getRoomMemberAndRoleForIMListVC() : Json::object();
    if (!memberDic_.is_object())
        memberDic_ = Json::object();
}

void IMListViewController::LayoutListView() {
    if (!isViewLoaded())
        return;
    if (!listArray_.empty()) {
        TDChangeListTableFrame();
        listTableView_->setHidden(false);
        tableBGView_->setHidden(true);
    } else if (isShowQuestionMsg_) {
        TDTipsLabelShow(segmentView_ ? segmentView_->getDidSelectedSegmentIndex() : 0);
        menuControlView_->setHidden(false);
    } else {
        listTableView_->setHidden(true);
        tableBGView_->setHidden(false);
        menuControlView_->setHidden(true);
        bgLabel_->setText("您未咨询过专家");
    }
}

void IMListViewController::TDChangeListTableFrame() {
    // The table's place in the view's own coordinates: its top, or under
    // the question switch. Not measured from the view's place in the window,
    // which moves up when the search hides the navigation bar: laid out then
    // (coming back from a chat opened from a result), the table would go up
    // with it and take the search bar off the window.
    const ui::Rect v = view()->frame();
    const ui::Rect t = listTableView_->frame();
    if (!isShowQuestionMsg_) {
        menuControlView_->setHidden(true);
        listTableView_->setFrame({t.x(), 0, t.width(), v.height()});
    } else {
        menuControlView_->setHidden(false);
        const double top = menuControlView_->frame().maxY();
        listTableView_->setFrame({t.x(), top, t.width(), v.height() - top});
    }
}

// --- Table ---

int IMListViewController::numberOfRows(ui::TableView& table, int section) {
    (void)section;
    if (&table == searchResultsTableView())
        return static_cast<int>(searchArray_.size());
    return static_cast<int>(listArray_.size());
}

double IMListViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    if (&table == searchResultsTableView())
        return kSearchRowHeight;
    const auto row = static_cast<std::size_t>(path.row);
    if (row < listArray_.size() && std::holds_alternative<std::string>(listArray_[row]))
        return kNoConnectRowHeight;
    return 65;
}
