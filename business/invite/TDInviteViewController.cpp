/*
 * Lists the invitations page by page and lets the leader decide on them from the row or from the
 * detail screen. A refresh clears the rows and starts at page 1, load-more appends the next page,
 * and replies come in through pageArrived, where generation_ sorts out those a refresh has
 * overtaken. Button taps arrive as tags, are turned into a row and end in a phone call or in
 * sendInviteDecision, which the detail screen uses too. A successful decision is written into the
 * row already held, without fetching the list again.
 */
#include "business/invite/TDInviteViewController.h"

#include "app/MySingleton.h"
#include "business/BusinessRooms.h"
#include "business/BusinessServer.h"
#include "business/invite/TDInviteCell.h"
#include "business/invite/TDInviteDetailViewController.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/PullRefreshView.h"

namespace business {

using foundation::Json;
using foundation::localizedString;

namespace {

std::string text(const Json& record, const char* key) {
    return foundation::jsonMemberTextOr(record, key, "");
}

}  // namespace

// fillDefaults also takes a store and a notification center, which an InviteContext does not have:
// both are locals here and end with the call. makePersonCard is not passed, so it stays as the
// caller left it, unset included.
InviteContext withInviteDefaults(InviteContext context) {
    std::function<std::shared_ptr<IMDBAction>()> store = [] { return nullptr; };
    foundation::NotificationCenter* center = nullptr;
    fillDefaults(context.app, store, context.server, center);
    return context;
}

// A status other than these three, an empty one included, shows neither buttons nor a label.
InviteStatusShown inviteStatusShown(const std::string& status) {
    if (status == "0")
        return {true, std::nullopt};
    if (status == "1")
        return {false, "已同意"};
    if (status == "2")
        return {false, "已拒绝"};
    return {false, std::nullopt};
}

std::string inviteDecisionToast(const std::string& auditType) {
    return localizedString(auditType == kInviteAccept ? "邀请成功" : "拒绝成功");
}

namespace {

// Sends without asking. The reply goes through the app and not the screen to end the waiting view
// and show the toast, and `done` comes last.
void sendDecisionNow(const InviteContext& context, ui::Alive<ui::ViewController> screen,
                     const std::string& auditId, const std::string& circleId,
                     const std::string& auditType,
                     std::function<void(const std::optional<std::string>& failure)> done) {
    MySingleton* app = context.app;
    if (auto prompts = app->userPrompts())
        prompts->appWaitingStart(localizedString("加载中..."));
    context.server->call(
        BusinessServer::Call::kLeadershipAudit,
        Json{{"audit_type", auditType}, {"audit_id", auditId}, {"pro_circle_id", circleId}},
        [screen = std::move(screen), app, auditType, done = std::move(done)](
            const Json& reply, const foundation::Status& error) {
            auto prompts = app->userPrompts();
            if (prompts)
                prompts->appWaitingEnd();
            const auto failure = businessFailure(reply, error);
            if (!failure && prompts)
                prompts->showHint(inviteDecisionToast(auditType));
            // The callbacks of both screens hold a plain `this`, so this check is what keeps them
            // from running on a screen that has closed.
            if (screen.isAlive())
                done(failure);
        });
}

}  // namespace

// Accepting goes straight out. Refusing asks first, unless there are no prompts to ask with, in
// which case it goes out at once as well.
void sendInviteDecision(const InviteContext& context, ui::Alive<ui::ViewController> screen,
                        const std::string& auditId, const std::string& circleId,
                        const std::string& auditType,
                        std::function<void(const std::optional<std::string>& failure)> done) {
    auto prompts = context.app->userPrompts();
    if (auditType != kInviteRefuse || !prompts) {
        sendDecisionNow(context, std::move(screen), auditId, circleId, auditType, std::move(done));
        return;
    }
    // A refusal cannot be taken back: it is asked for once more.
    AlertRequest ask;
    ask.message = localizedString("确定拒绝该邀请吗？");
    ask.cancelButton = localizedString("取消");
    ask.otherButtons = {localizedString("拒绝")};
    // The answer comes later, so the context and the ids are captured by value. Index 1 is the
    // refusal; with another index, or when the screen has closed, nothing is sent and `done` never
    // runs. The lambda is mutable because it moves `done` out.
    prompts->showAlert(ask, [context, screen, auditId, circleId, auditType,
                             done = std::move(done)](int index) mutable {
        if (index == 1 && screen.isAlive())
            sendDecisionNow(context, screen, auditId, circleId, auditType, std::move(done));
    });
}

TDInviteViewController::TDInviteViewController(InviteContext context)
    : context_(withInviteDefaults(std::move(context))), footer_([this] { loadMore(); }) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

// The table was given plain pointers to this controller as data source and delegate, and others
// may keep it alive longer, so both are cleared. table_ is null when loadView never ran.
TDInviteViewController::~TDInviteViewController() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

void TDInviteViewController::loadView() {
    auto root = makeRootView();
    setView(root);
    setTitle(localizedString("邀请审核"));
    table_ = std::make_shared<ui::TableView>(root->bounds());
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table_->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    table_->setBackgroundColor(ui::Color::clear());
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setTableFooterView(std::make_shared<ui::View>());
    root->addSubview(table_);
    footer_.attachTo(*table_);
    refresh_ = std::make_shared<PullRefreshView>();
    refresh_->attachTo(*table_);
    refresh_->onPull = [this] { refreshList(); };
    pageNo_ = 1;
}

// Starts again from page 1 on each appearance, so a decision made on the detail screen shows on
// return.
void TDInviteViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    setUpBackButton(*this, [this] { popToPushView(); });
    refreshList();
}

void TDInviteViewController::popToPushView() {
    if (typeStr_ == "1") {
        if (auto* nav = navigationController())
            nav->dismissViewController(true);
        else
            dismissViewController(true);
        return;
    }
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

void TDInviteViewController::refreshList() {
    // A new generation: whatever an earlier request brings back is dropped.
    ++generation_;
    // The reload has to follow at once: cellForRow reads dataAry_ with at(), which throws for a
    // row the table still counts on.
    dataAry_.clear();
    if (table_)
        table_->reloadData();
    pageNo_ = 1;
    requestPage();
}

// Does nothing while a request is under way or after a short page, so further pages are asked for
// one at a time and in order. The page number goes up before the request; pageArrived takes it
// back when no rows come.
void TDInviteViewController::loadMore() {
    if (loading_ || !haveMore_)
        return;
    footer_.beginLoading();
    ++pageNo_;
    requestPage();
}

void TDInviteViewController::requestPage() {
    loading_ = true;
    auto weak = ui::alive(this);
    const std::uint64_t generation = generation_;
    context_.server->call(
        BusinessServer::Call::kLeadershipAuditList,
        Json{{"page_no", std::to_string(pageNo_)}, {"row_no", std::to_string(kRowNo)}},
        [weak, generation](const Json& reply, const foundation::Status& error) {
            if (auto self = weak.lock())
                self->pageArrived(generation, reply, error);
        });
}

void TDInviteViewController::pageArrived(std::uint64_t generation, const Json& reply,
                                         const foundation::Status& error) {
    if (generation != generation_)
        return;  // a refresh overtook it
    // Stands below the generation check on purpose: an overtaken reply must not clear the flag
    // while the refresh's own request is still running.
    loading_ = false;
    if (refresh_)
        refresh_->endRefreshing();
    if (auto failure = businessFailure(reply, error)) {
        // The next load-more asks for the same page again.
        if (pageNo_ > 1)
            --pageNo_;
        footer_.endLoading(haveMore_);
        alert(*failure);
        return;
    }
    std::size_t added = 0;
    for (const Json& row : foundation::jsonMemberArray(reply, "AUDITLIST")) {
        if (row.is_object()) {
            dataAry_.push_back(row);
            ++added;
        }
    }
    // An empty page gives its number back, so pageNo_ stays at the last page that had rows.
    if (added == 0 && pageNo_ > 1)
        --pageNo_;
    // A full page means there may be more. When the total is an exact multiple of kRowNo, one
    // further request comes back empty and ends the loading.
    haveMore_ = added == static_cast<std::size_t>(kRowNo);
    if (added > 0 && table_)
        table_->reloadData();
    footer_.endLoading(haveMore_);
}

// Tag 234005 is below kCallTag and not below kRefuseTag, so it refuses row 5. A row outside the
// present list becomes -1 and the tap is ignored.
void TDInviteViewController::buttonTapped(int tag) {
    const int count = static_cast<int>(dataAry_.size());
    auto rowOf = [count, tag](int offset) {
        const int row = tag - offset;
        return row >= 0 && row < count ? row : -1;
    };
    // The largest offset first: a tag belongs to the nearest one below it.
    if (tag >= TDInviteCell::kCallTag) {
        if (const int row = rowOf(TDInviteCell::kCallTag); row >= 0)
            context_.app->SwitchToGSM(text(dataAry_[static_cast<std::size_t>(row)], "MANAGER_PHONE"));
        return;
    }
    const bool refuse = tag >= TDInviteCell::kRefuseTag;
    const int row = rowOf(refuse ? TDInviteCell::kRefuseTag : TDInviteCell::kAcceptTag);
    if (row < 0)
        return;
    const Json& record = dataAry_[static_cast<std::size_t>(row)];
    decide(text(record, "AUDIT_ID"), text(record, "PRO_ID"), refuse ? kInviteRefuse : kInviteAccept);
}

void TDInviteViewController::decide(const std::string& auditId, const std::string& circleId,
                                    const char* auditType) {
    const std::string type = auditType;
    sendInviteDecision(context_, ui::Alive<ui::ViewController>(this), auditId, circleId, type,
                       [this, auditId, type](const std::optional<std::string>& failure) {
                           if (failure)
                               alert(*failure);
                           else
                               decided(auditId, type);
                       });
}

// The decision values "1" and "2" are also the status values for accepted and refused, so
// auditType is stored as it is and inviteStatusShown then swaps the buttons for the label. If the
// row is no longer in the list, nothing changes.
void TDInviteViewController::decided(const std::string& auditId, const std::string& auditType) {
    // The row may have moved (a refresh, a load-more): find it by its id.
    for (std::size_t i = 0; i < dataAry_.size(); ++i) {
        if (text(dataAry_[i], "AUDIT_ID") != auditId)
            continue;
        Json changed = dataAry_[i];
        changed["AUDIT_STATUS"] = auditType;
        dataAry_[i] = std::move(changed);
        if (table_)
            table_->reloadRows({ui::IndexPath{0, static_cast<int>(i)}}, ui::RowAnimation::None);
        return;
    }
}

void TDInviteViewController::alert(const std::string& message) {
    showBusinessAlert(*context_.app, message);
}

int TDInviteViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(dataAry_.size());
}

double TDInviteViewController::heightForRow(ui::TableView&, const ui::IndexPath&) {
    return TDInviteCell::kHeight;
}

std::shared_ptr<ui::TableViewCell> TDInviteViewController::cellForRow(ui::TableView& table,
                                                                     const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<TDInviteCell>(
        table.dequeueReusableCell(TDInviteCell::getIdentifier()));
    if (!cell)
        cell = std::make_shared<TDInviteCell>();
    // The cell needs its final width before layoutIfNeeded, which places the subviews from it.
    cell->setFrame({0, 0, table.bounds().width(), TDInviteCell::kHeight});
    cell->setInvite(dataAry_.at(static_cast<std::size_t>(path.row)), path.row);
    auto weak = ui::alive(this);
    cell->onButton = [weak](int tag) {
        if (auto self = weak.lock())
            self->buttonTapped(tag);
    };
    cell->layoutIfNeeded();
    return cell;
}

void TDInviteViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int>(dataAry_.size()))
        return;
    const Json& record = dataAry_[static_cast<std::size_t>(path.row)];
    // Both ids are set before the push, because the detail screen sends its request as it appears.
    auto detail = std::make_shared<TDInviteDetailViewController>(context_);
    detail->setInviteId(text(record, "AUDIT_ID"));
    detail->setItemId(text(record, "PRO_ID"));
    if (auto* nav = navigationController())
        nav->pushViewController(detail, true);
}

// The refresh and the load-more control watch the same scrolling, so both are told; refresh_ is
// null before loadView.
void TDInviteViewController::scrollViewDidScroll(ui::ScrollView& list) {
    if (refresh_)
        refresh_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TDInviteViewController::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point,
                                                       ui::Point* target) {
    if (refresh_)
        refresh_->scrollViewWillEndDragging(list, target);
}

}  // namespace business
