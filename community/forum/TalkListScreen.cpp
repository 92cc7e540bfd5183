/*
 * Shows a paged list of talk posts in a table and turns taps, pulls and scrolling into calls on
 * TalkPosts, which owns the rows. Page requests end in loaded(), which closes the waiting signs
 * and then redraws or reports the failure. Likes and deletes go out by post id, and their replies
 * redraw the table from the rows as they are by then. Callbacks hold the screen weakly, so a late
 * reply does not keep it alive. Two small subclasses choose the source and title, and two factory
 * functions set up the comment screen for a post or an answer.
 */
#include "community/forum/TalkListScreen.h"

#include "app/MySingleton.h"
#include "community/CommunityViews.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/forum/NewPostSubmission.h"
#include "community/forum/TDChatTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/EmptyListNote.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

using foundation::Json;
using foundation::Status;

// posts_ takes its server from the resolved context_, so context_ must stay declared before posts_
// in the class.
TalkListScreen::TalkListScreen(CommunityContext context, TalkPosts::Source source, bool mine)
    : context_(context.resolved()), posts_(context_.server, source), mine_(mine),
      footer_([this] { loadMore(); }) {}

TalkListScreen::~TalkListScreen() {
    // The observers are registered under this raw pointer, so they have to be taken off before the
    // object goes.
    if (context_.center)
        context_.center->removeObserver(this);
}

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor.
std::shared_ptr<TalkListScreen> TalkListScreen::self() {
    return std::static_pointer_cast<TalkListScreen>(shared_from_this());
}

void TalkListScreen::loadView() { setView(makeScreenRoot()); }

// The table, footer and refresh view are set up before getChatList() at the end, because the first
// load already uses them.
void TalkListScreen::viewDidLoad() {
    setExtendsUnderTopBar(false);
    const ui::Rect b = view()->bounds();
    table_ = makeListTable({0, 0, b.width(), b.height()}, this, this);
    view()->addSubview(table_);
    footer_.attachTo(*table_);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->attachTo(*table_);
    std::weak_ptr<TalkListScreen> weak = self();
    refreshView_->onPull = [weak] {
        if (auto s = weak.lock())
            s->refresh();
    };
    // One's own new post shows at once, as a pull would show it.
    if (context_.center)
        context_.center->addObserver(this, kTalkPostSentNotice, [weak](const foundation::Notification&) {
            if (auto s = weak.lock())
                s->refresh();
        });
    // A post found gone on opening leaves this list too.
    if (context_.center)
        context_.center->addObserver(this, kTalkPostGoneNotice, [weak](const foundation::Notification& n) {
            auto s = weak.lock();
            // forget() runs before table_ is tested, so the post leaves the rows even if there is
            // no table to redraw. Nothing is redrawn when no row matched.
            if (s && n.object.is_string() && s->posts_.forget(n.object.get<std::string>()) &&
                s->table_) {
                s->table_->reloadData();
                s->showEmptyNote();
            }
        });
    getChatList();
}

// Starts again from page 1, even while another page is on its way. In that case the waiting view
// is already up and is not started again: the dropped page never reaches loaded(), and the new
// page's single waitingEnd() closes it.
void TalkListScreen::refresh() {
    std::weak_ptr<TalkListScreen> weak = self();
    // A page dropped by this pull-down never ends the waiting view it began.
    if (mine_ && !posts_.isLoading())
        context_.waitingStart(foundation::localizedString("加载中..."));
    // The rows are cleared inside this call, so the table must be reloaded afterwards or it would
    // go on counting rows that no longer exist.
    posts_.refresh([weak](const Json& reply, const Status& error) {
        if (auto s = weak.lock())
            s->loaded(reply, error);
    });
    // The emptied list until page 1 arrives.
    if (table_)
        table_->reloadData();
}

void TalkListScreen::getChatList() { refresh(); }

void TalkListScreen::loadMore() {
    // TalkPosts refuses a second page by itself, but without calling back. Returning here keeps
    // the footer and the waiting view from starting with no reply to end them.
    if (posts_.isLoading())
        return;
    footer_.beginLoading();
    if (mine_)
        context_.waitingStart(foundation::localizedString("加载中..."));
    std::weak_ptr<TalkListScreen> weak = self();
    posts_.loadMore([weak](const Json& reply, const Status& error) {
        if (auto s = weak.lock())
            s->loaded(reply, error);
    });
}

// Common end of refresh() and loadMore(). The loading signs are closed before the result is looked
// at, so a failure ends them too.
void TalkListScreen::loaded(const Json& reply, const Status& error) {
    if (mine_)
        context_.waitingEnd();
    if (refreshView_)
        refreshView_->endRefreshing();
    const bool ok = isForumSuccess(reply, error);
    // A full page: there may be more.
    const std::size_t rows = posts_.dataSource().size();
    // With 8 to a page, 8 or 16 rows may be followed by more, while 11 rows mean that the last
    // page came short. A failure or an empty list counts as the end for now.
    footer_.endLoading(ok && rows > 0 && rows % TalkPosts::kPageSize == 0);
    // A failed page added no rows, so the table and the empty note are left as they are.
    if (!ok)
        return context_.alertFailure(reply, error);
    table_->reloadData();
    showEmptyNote();
}

std::string TalkListScreen::emptyNote() const { return foundation::localizedString("暂无八卦"); }

// Passes on whether the list is empty, so the same call serves to show the note and to take it
// away.
void TalkListScreen::showEmptyNote() {
    if (table_)
        controls::setEmptyListNote(*table_, emptyNote(), posts_.dataSource().empty());
}

// The row comes from a button tag set when the cell was filled, and the list may have shrunk
// since, hence the range check. The row is turned into a post id at once because rows can move
// before the reply arrives.
void TalkListScreen::suportToSelectList(int row) {
    const auto& rows = posts_.dataSource();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    std::weak_ptr<TalkListScreen> weak = self();
    posts_.like(foundation::jsonMemberTextOr(rows[static_cast<std::size_t>(row)], "THEME_ID"),
                [weak](std::optional<std::size_t> at, const Json& reply, const Status& error) {
                    auto s = weak.lock();
                    if (!s)
                        return;
                    if (!isForumSuccess(reply, error))
                        return s->context_.alertFailure(reply, error);
                    // No row means that the post left the list while the like was on its way, so
                    // there is nothing to redraw.
                    if (at)
                        s->table_->reloadRows({ui::IndexPath(0, static_cast<int>(*at))});
                });
}

void TalkListScreen::deleteChatList(int row) {
    const auto& rows = posts_.dataSource();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    std::weak_ptr<TalkListScreen> weak = self();
    posts_.remove(foundation::jsonMemberTextOr(rows[static_cast<std::size_t>(row)], "THEME_ID"),
                  [weak](std::optional<std::size_t>, const Json& reply, const Status& error) {
                      auto s = weak.lock();
                      if (!s)
                          return;
                      if (!isForumSuccess(reply, error))
                          return s->context_.alertFailure(reply, error);
                      // Reloads the whole table rather than one row: the posts below have moved
                      // up, and their buttons need tags for their new rows.
                      s->table_->reloadData();
                      s->showEmptyNote();
                  });
}

// A screen embedded in another one may have no navigation controller of its own, so the parent's
// is used; the result can still be null.
ui::NavigationController* TalkListScreen::navigation() {
    if (auto* nav = navigationController())
        return nav;
    return parentViewController() ? parentViewController()->navigationController() : nullptr;
}

void TalkListScreen::openPost(int row) {
    const auto& rows = posts_.dataSource();
    auto* nav = navigation();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || !nav)
        return;
    nav->pushViewController(
        makeTalkPostDetail(context_, foundation::jsonMemberTextOr(rows[static_cast<std::size_t>(row)], "THEME_ID")),
        true);
}

int TalkListScreen::numberOfRows(ui::TableView&, int) { return static_cast<int>(posts_.dataSource().size()); }

// Fills a pooled or new cell and ties its buttons to the row through their tags. The tag is read
// when the tap comes: 10003 on the like button gives row 3.
std::shared_ptr<ui::TableViewCell> TalkListScreen::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = TDChatTableViewCell::dequeue(table, heightForRow(table, path), context_, weak_from_this());
    cell->deleteBtn()->setHidden(!mine_);
    cell->getProjectfrom(posts_.dataSource(), path.row, false, context_.mobile());
    std::weak_ptr<TalkListScreen> weak = self();
    cell->suportBtn()->setTag(kLikeTagBase + path.row);
    // A reused cell still carries the action from its earlier row. Without this removal actions
    // would pile up and one tap would run several times.
    cell->suportBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    cell->suportBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& button) {
        if (auto s = weak.lock())
            s->suportToSelectList(button.tag() - kLikeTagBase);
    });
    cell->deleteBtn()->setTag(kDeleteTagBase + path.row);
    // Removed on both kinds of list, though only the user's own list adds the action again.
    cell->deleteBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    if (mine_)
        cell->deleteBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& button) {
            if (auto s = weak.lock())
                s->deleteChatList(button.tag() - kDeleteTagBase);
        });
    return cell;
}

// The height is worked out from the record, without a cell; a path beyond the rows gets 0.
double TalkListScreen::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const auto& rows = posts_.dataSource();
    const auto index = static_cast<std::size_t>(path.row);
    return index < rows.size()
               ? TDChatTableViewCell::getCellHeight(rows[index], ui::Screen::main().bounds().size.width)
               : 0;
}

void TalkListScreen::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, false);
    openPost(path.row);
}

// The refresh view and the footer both follow the same scrolling, so each has to be told of it.
void TalkListScreen::scrollViewDidScroll(ui::ScrollView& list) {
    if (refreshView_)
        refreshView_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void TalkListScreen::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point, ui::Point* target) {
    if (refreshView_)
        refreshView_->scrollViewWillEndDragging(list, target);
}

TDChatViewController::TDChatViewController(CommunityContext context)
    : TalkListScreen(std::move(context), TalkPosts::forum(), false) {
    setTitle("八卦");
}

TDMyChatViewController::TDMyChatViewController(CommunityContext context)
    : TalkListScreen(std::move(context), TalkPosts::mine(), true) {
    setTitle("我的八卦");
}

// Pops only through the screen's own navigation controller, unlike navigation(), which also tries
// the parent's. It does nothing if the screen has gone or is no longer pushed.
void TalkListScreen::setBackButton() {
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [weak] {
                                       auto s = weak.lock();
                                       if (s && s->navigationController())
                                           s->navigationController()->popViewController(true);
                                   },
                                   20, 20);
}

void TDMyChatViewController::viewWillAppear(bool animated) {
    TalkListScreen::viewWillAppear(animated);
    setTitle("我的八卦");
    setBackButton();
}

// Sets the type codes for a post's comments. The support type "3" is the same value that
// TalkPosts::like sends as its "type".
std::shared_ptr<ui::ViewController> makeTalkPostDetail(const CommunityContext& context, const std::string& themeId,
                                                       const std::string& chatType) {
    auto detail = std::make_shared<TDChatDetailViewController>(context);
    detail->setThemId(themeId);
    detail->setChatType(chatType);
    detail->setListType("5");
    detail->setDeleteType("13");
    detail->setSupportType("3");
    return detail;
}

// Uses the same screen as a talk post with another set of codes, and leaves the chat type at that
// screen's own default.
std::shared_ptr<ui::ViewController> makeAnswerComments(const CommunityContext& context,
                                                       const std::string& answerId) {
    auto detail = std::make_shared<TDChatDetailViewController>(context);
    detail->setListType("9");
    detail->setDeleteType("11");
    detail->setSupportType("6");
    detail->setThemId(answerId);
    return detail;
}

// Repeated in viewDidAppear. The table exists only after viewDidLoad, so both places check for it.
void TalkListScreen::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

void TalkListScreen::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (table_)
        keepClearOfTabBar(*this, *table_);
}

}  // namespace community
