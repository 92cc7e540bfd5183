#include "processes/lists/TDShortProViewController.h"

#include "app/ListNewMessage.h"
#include "app/MySingleton.h"
#include "app/RoomIdPrefixes.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "questions/lists/ListMerge.h"
#include "questions/lists/QuestionListServer.h"
#include "questions/lists/TDShortProCell.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/EmptyListNote.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace processes {

using foundation::Json;

namespace {

constexpr const char* kListNewMessage = "ListNewMessage";

}  // namespace

TDShortProViewController::TDShortProViewController(questions::ListPageContext context)
    : context_(questions::withDefaults(std::move(context))),
      footer_([this] { loadListDataByType(Load::kLoadMore); }) {
    // The rows begin under the bar, as on the two-page list it comes from.
    setExtendsUnderTopBar(false);
}

TDShortProViewController::~TDShortProViewController() {
    lifetime_.end();
    context_.center->removeObserver(this);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void TDShortProViewController::loadView() {
    setView(std::make_shared<ui::View>(ui::Rect{0, 0, 320, 504}));
    view()->setBackgroundColor(ui::Color::rgb255(242, 242, 242));
}

void TDShortProViewController::viewDidLoad() {
    isThisViewDidLoaded_ = true;
    currentPage_ = 1;
    isLoading_ = false;
    haveMoreData_ = true;
    // The rows kept when the list was last left, until the server answers.
    dataList_.clear();
    for (const Json& row : context_.app->getCacheShortProBlogList())
        if (row.is_object())
            dataList_.push_back(row);
    prepare(dataList_);
    setTitle("流程");
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());

    tableView_ = std::make_shared<ui::TableView>(view()->bounds());
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    tableView_->setRowHeight(questions::TDShortProCell::kRowHeight);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view()->addSubview(tableView_);
    footer_.attachTo(*tableView_);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->bodyColor = ui::Color::lightGray();
    refreshView_->skinColor = ui::Color::white();
    refreshView_->lineWidth = 1;
    refreshView_->shadowColor = ui::Color::black();
    refreshView_->attachTo(*tableView_);
    const auto alive = lifetime_.of(this);
    refreshView_->onPull = alive.bind([](TDShortProViewController& self) {
        if (!self.isLoading_)
            self.loadListDataByType(Load::kRefresh);
    });
    tableView_->reloadData();
    loadListDataByType(Load::kRefresh);
}

void TDShortProViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    context_.center->removeObserver(this, kListNewMessage);
    const auto alive = lifetime_.of(this);
    context_.center->addObserver(
        this, kListNewMessage,
        alive.bind([](TDShortProViewController& self, const foundation::Notification& n) {
            for (const auto& object : app::listNewMessageObjects(n))
                self.ListNewMessage(object);
        }));
    if (!isThisViewDidLoaded_)
        loadListDataByType(Load::kRefresh);
    isThisViewDidLoaded_ = false;
}

void TDShortProViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    prepare(dataList_);
    if (tableView_)
        tableView_->reloadData();
}

void TDShortProViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    context_.center->removeObserver(this, kListNewMessage);
    Json rows = Json::array();
    for (const Json& row : dataList_)
        rows.push_back(row);
    context_.app->cacheShortProListBlogByArray(rows);
}

void TDShortProViewController::prepare(std::vector<Json>& rows) {
    if (auto db = context_.store())
        questions::mergeUnreadCounts(questions::kOpenShortProcesses, rows, *db);
    const std::string myName = context_.app->nameFromDBMobile(context_.app->getUserMobile());
    for (Json& row : rows)
        row["myName"] = myName;
}

void TDShortProViewController::loadListDataByType(Load type) {
    if (isLoading_)
        return;
    std::int64_t page = 1;
    if (type == Load::kLoadMore) {
        if (!haveMoreData_)
            return;
        footer_.beginLoading();
        page = currentPage_;
    }
    isLoading_ = true;
    const auto alive = lifetime_.of(this);
    context_.server->queryMyShortProcesses(
        std::to_string(page), "0",
        alive.bind([type](TDShortProViewController& self, const Json& reply,
                          const foundation::Status& error) {
            if (error.isOk() && reply.is_object() &&
                foundation::jsonMemberText(reply, "status") == std::optional<std::string>("0")) {
                const Json normalised = self.context_.app->stringValueFormDic(reply);
                self.haveMoreData_ =
                    foundation::jsonMemberTextOr(normalised, "is_last_page") != "1";
                std::vector<Json> rows =
                    questions::rowsOfListReply(questions::kOpenShortProcesses, normalised);
                self.prepare(rows);
                questions::placeListPage(type == Load::kRefresh, std::move(rows), self.dataList_,
                                         *self.tableView_, self.currentPage_);
                controls::setEmptyListNote(*self.tableView_,
                                           foundation::localizedString("暂无未结案的短流程"),
                                           self.dataList_.empty());
            } else {
                // An empty list that could not be loaded says so, not that it is empty.
                controls::setEmptyListNote(*self.tableView_,
                                           foundation::localizedString("加载失败，请下拉刷新重试"),
                                           self.dataList_.empty());
            }
            self.listFinished(type);
        }));
}

void TDShortProViewController::listFinished(Load type) {
    isLoading_ = false;
    if (type == Load::kRefresh && refreshView_)
        refreshView_->endRefreshing();
    footer_.endLoading(haveMoreData_);
}

void TDShortProViewController::ListNewMessage(const Json& object) {
    const auto room = foundation::jsonText(foundation::jsonElement(object, 1));
    if (!room || !room->starts_with(kShortProRoomIDPreStr))
        return;
    prepare(dataList_);
    if (tableView_)
        tableView_->reloadData();
}

int TDShortProViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataList_.size());
}

std::shared_ptr<ui::TableViewCell> TDShortProViewController::cellForRow(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<questions::TDShortProCell>(
        table.dequeueReusableCell(questions::TDShortProCell::kReuseIdentifier));
    if (!cell)
        cell = std::make_shared<questions::TDShortProCell>(context_.app->avatarLoader());
    cell->setFrame({0, 0, table.bounds().width(), questions::TDShortProCell::kRowHeight});
    cell->setCellInfo(dataList_.at(static_cast<std::size_t>(path.row)), questions::kOpenShortProcesses);
    // Drawing the last row of a list of two or more asks for the next page.
    const int count = static_cast<int>(dataList_.size());
    if (count >= 2 && path.row > count - 2)
        loadListDataByType(Load::kLoadMore);
    return cell;
}

double TDShortProViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return questions::TDShortProCell::kRowHeight;
}

void TDShortProViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    const auto index = static_cast<std::size_t>(path.row);
    auto* nav = navigationController();
    if (index >= dataList_.size() || !nav || !context_.makeShortProStatus)
        return;
    if (auto status = context_.makeShortProStatus(dataList_[index]))
        nav->pushViewController(status, true);
}

void TDShortProViewController::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TDShortProViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                         ui::Point* target) {
    if (refreshView_ && !isLoading_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

}  // namespace processes
