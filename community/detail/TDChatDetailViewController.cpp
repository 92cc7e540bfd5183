/*
 * Shows the comments of one answer or one talk post, with its counts, and sends likes, comments
 * and deletions for it. The list type set before the view loads decides which requests run and
 * which reply fields are read. For a talk post the record is fetched first and its arrival starts
 * the comment request; for an answer, counts and comments are asked for side by side. After a
 * successful comment or deletion the first page and the counts are fetched again, while a like
 * fetches only the counts. Reply handlers hold the screen weakly, so a reply that comes after it
 * is closed is dropped.
 */
#include "community/detail/TDChatDetailViewController.h"

#include "app/MySingleton.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/detail/CommentBar.h"
#include "community/detail/TDDiscuessTableViewCell.h"
#include "community/forum/NewPostSubmission.h"
#include "community/forum/TDChatTableViewCell.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

using foundation::Json;
using foundation::Status;

TDChatDetailViewController::TDChatDetailViewController(CommunityContext context)
    : CommentListScreen(std::move(context)) {}

TDChatDetailViewController::~TDChatDetailViewController() {
    if (observing_ && context_.center)
        context_.center->removeObserver(this, kNewChatNoticeMessage);
}

// Needs the screen to be owned by a shared_ptr already, so it can't be called from the
// constructor.
std::shared_ptr<TDChatDetailViewController> TDChatDetailViewController::self() {
    return std::static_pointer_cast<TDChatDetailViewController>(shared_from_this());
}

// The setters have to be called before this, since the title and the first requests depend on the
// list type. The table and count views are built before anything is requested because the reply
// handlers write to them.
void TDChatDetailViewController::viewDidLoad() {
    setTitle(isTalkPost() ? "八卦" : "评论列表");
    // 44 + 36 = 80 points: in a view 568 high the list ends at 488, the counts fill 488 to 524 and
    // the writing bar takes the rest.
    const double bottom = CommentBar::kHeight + kCountsHeight;
    buildList(bottom, "写评论");
    const ui::Rect b = view()->bounds();
    std::weak_ptr<TDChatDetailViewController> weak = self();

    countsView_ = std::make_shared<ui::View>(ui::Rect{0, b.height() - bottom, b.width(), kCountsHeight});
    countsView_->setBackgroundColor(ui::Color::white());
    countsView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    iconSupView_ = std::make_shared<ui::ImageView>();
    iconSupView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    iconDisView_ = std::make_shared<ui::ImageView>();
    iconDisView_->setImage(communityPicture("questionComment"));
    iconDisView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    supportLabel_ = std::make_shared<ui::Label>();
    discuessLabel_ = std::make_shared<ui::Label>();
    for (const auto& l : {supportLabel_, discuessLabel_}) {
        l->setFont(ui::Font::system(13));
        l->setTextColor(ui::Color::rgb255(89, 89, 89));
    }
    supportBtn_ = std::make_shared<ui::Button>();
    supportBtn_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
        if (auto s = weak.lock())
            s->addSupportForChat();
    });
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconSupView_, supportLabel_, iconDisView_, discuessLabel_, supportBtn_})
        countsView_->addSubview(v);
    view()->addSubview(countsView_);
    // An empty record gives "(0)" for both counts and lays the strip out, so it is complete before
    // the first reply.
    setLabelFrame(Json::object());
    getDataFromIntel();
}

// Unlike a first load, this empties the list at once, so page 1 can be appended to nothing. The
// talk post's row stays, as chatAry_ is not touched.
void TDChatDetailViewController::pulledDown() {
    commentAry_.clear();
    startNum_ = 1;
    table_->reloadData();
    getCommentList(false);
}

void TDChatDetailViewController::loadMore() {
    // Moved on before the request, which sends this number; getCommentList() steps it back if the
    // page fails or comes back empty.
    ++startNum_;
    footer_.beginLoading();
    getCommentList(false);
}

void TDChatDetailViewController::viewWillAppear(bool animated) {
    CommentListScreen::viewWillAppear(animated);
    std::weak_ptr<TDChatDetailViewController> weak = self();
    // The screen can appear many times, for example after a screen above it is popped; the flag
    // keeps it to one registration, which lasts until the destructor.
    if (!observing_ && context_.center) {
        observing_ = true;
        context_.center->addObserver(this, kNewChatNoticeMessage,
                                     [weak](const foundation::Notification&) {
                                         if (auto s = weak.lock())
                                             s->chatNotice();
                                     });
    }
}

void TDChatDetailViewController::getDataFromIntel() {
    commentAry_.clear();
    // The comments are not asked for here: postArrived() does that once the post is held, so the
    // post's row and its comments come into the table together.
    if (isTalkPost())
        return getChatDetailList(true);
    getAllSupportCount();
    getCommentList(true);
}

void TDChatDetailViewController::refreshCounts() {
    if (isTalkPost())
        getChatDetailList(false);
    else
        getAllSupportCount();
}

void TDChatDetailViewController::getChatDetailList(bool firstLoad) {
    // The post held stays until the fresh one is here.
    std::weak_ptr<TDChatDetailViewController> weak = self();
    context_.server->call(net::RestOp::kChatInfoList, {{"theme_id", themId_}},
                          [weak, firstLoad](const Json& reply, const Status& error) {
                              auto s = weak.lock();
                              if (!s)
                                  return;
                              if (isForumSuccess(reply, error))
                                  return s->postArrived(reply, firstLoad);
                              s->context_.alertFailure(reply, error);
                              // The server answered and would not give the post: it
                              // is gone, and the lists that show it drop it.
                              if (error.isOk() && foundation::jsonMemberText(reply, "status") &&
                                  s->context_.center)
                                  s->context_.center->post(kTalkPostGoneNotice, Json(s->themId_));
                          });
}

void TDChatDetailViewController::postArrived(const Json& reply, bool firstLoad) {
    const Json& post = foundation::jsonMemberObject(reply, "showTalkMoreMessage");
    if (!post.is_object() || post.empty())
        return;
    // Replaced as a whole, never appended to: postRows() counts these records, and the row
    // arithmetic relies on there being at most one.
    chatAry_ = {post};
    setLabelFrame(post);
    // On a first load the reload is left to the comment reply; on a refresh of the counts no
    // comment request need follow, so the post's row is redrawn here.
    if (firstLoad)
        getCommentList(true);
    else
        table_->reloadData();
}

void TDChatDetailViewController::getAllSupportCount() {
    context_.server->call(net::RestOp::kSupportCount, {{"comment_id", themId_}},
                          whenSucceeded(self(), [](TDChatDetailViewController& s, const Json& reply) {
                              s.setLabelFrame(foundation::jsonMemberObject(reply, "comcountPraisecount"));
                          }));
}

void TDChatDetailViewController::setLabelFrame(const Json& counts) {
    // A talk post's own record, or an answer's counts.
    const bool talk = isTalkPost();
    const char* state = talk ? "TYPE" : "ISPRAISE";
    const bool known = counts.contains(state);
    // Without the state field the like state goes back to empty, meaning unknown, instead of
    // keeping an older value.
    isSupport_ = known ? foundation::jsonMemberTextOr(counts, state) : std::string();
    // The empty record passed while the view loads has no state field, so the plain title stays
    // until the post's issuer is known.
    if (talk && known)
        setTitle(foundation::jsonMemberString(counts, "ISSUER_NAME").value_or("") + "的八卦");
    likeImage_ = isSupport_ == "1" ? "selSupport.png" : "support.png";
    iconSupView_->setImage(communityPicture(likeImage_));
    const std::string comments =
        "(" + foundation::jsonMemberTextOr(counts, talk ? "COMMENT_COUNT" : "COMCOUNT", "0") + ")";
    const std::string likes =
        "(" + foundation::jsonMemberTextOr(counts, talk ? "PRAISE_COUNT" : "PRAISECOUNT", "0") + ")";
    supportLabel_->setText(likes);
    discuessLabel_->setText(comments);
    // Laid out from the right edge, as both texts vary in width. With W 320, H 36 and both texts
    // 20 wide, y is 9, the comment count starts at 290, its icon at 267, the like count at 237 and
    // the like icon at 214.
    const double W = countsView_->bounds().width();
    const double H = countsView_->bounds().height();
    const double cw = textWidth(comments, 13, W);
    const double lw = textWidth(likes, 13, W);
    const double icon = 18;
    const double y = (H - icon) / 2;
    discuessLabel_->setFrame({W - cw - 10, y, cw, icon});
    iconDisView_->setFrame({discuessLabel_->frame().x() - icon - 5, y, icon, icon});
    supportLabel_->setFrame({iconDisView_->frame().x() - lw - 10, y, lw, icon});
    iconSupView_->setFrame({supportLabel_->frame().x() - icon - 5, y, icon, icon});
    // One button covers the like icon, the gap and the count over the full height of the strip; in
    // the example above it runs from 214 to 257.
    supportBtn_->setFrame({iconSupView_->frame().x(), 0, icon + lw + 5, H});
}

// Every reply, good or bad, ends the refresh and goes through pageEnded(), since a page requested
// through requestMore() blocks the next one until then.
void TDChatDetailViewController::getCommentList(bool firstLoad) {
    if (firstLoad)
        startNum_ = 1;
    std::weak_ptr<TDChatDetailViewController> weak = self();
    context_.server->call(
        net::RestOp::kCommentList,
        {{"trash_id", themId_}, {"type", listType_}, {"start", std::to_string(startNum_)}, {"row", "10"}},
        [weak, firstLoad](const Json& reply, const Status& error) {
            auto s = weak.lock();
            if (!s)
                return;
            if (s->refreshView_)
                s->refreshView_->endRefreshing();
            if (!isForumSuccess(reply, error)) {
                // A failure says nothing about the end of the list, so paging stays open and the
                // same page can be asked for again.
                s->pageEnded(true);
                // If page 3 fails the number returns to 2, and the next loadMore() asks for 3
                // again. Page 1 is never stepped back, so the number stays at 1 or above.
                if (!firstLoad && s->startNum_ >= 2)
                    --s->startNum_;
                return s->context_.alertFailure(reply, error);
            }
            std::vector<Json> page;
            // Entries that are not objects are left out here, so the cells and the delete buttons
            // can read fields from every record held.
            for (const Json& r : foundation::jsonMemberArray(reply, "comment_list")) {
                if (r.is_object())
                    page.push_back(r);
            }
            // Ten rows were asked for, so a full page suggests another. With exactly 20 comments
            // page 2 is full, page 3 comes back empty, and only then does paging end.
            s->pageEnded(page.size() == 10);
            // A first page replaces what is held, only now that it is here.
            if (firstLoad)
                s->commentAry_.clear();
            // An empty page adds nothing, so the number goes back to the last page that held
            // comments.
            if (page.empty() && !firstLoad && s->startNum_ >= 2)
                --s->startNum_;
            s->commentAry_.insert(s->commentAry_.end(), page.begin(), page.end());
            s->table_->reloadData();
        });
}

void TDChatDetailViewController::addSupportForChat() {
    // A double click, or a tap before the reply, would move the count twice.
    if (!liking_.take(themId_))
        return;
    // Until the counts arrive the state is unknown: a tap likes, as a post
    // of unknown state is liked in the list.
    const std::string status = isSupport_ == "1" ? "0" : "1";
    std::weak_ptr<TDChatDetailViewController> weak = self();
    // The wanted state is sent, not a toggle: "1" likes and "0" takes the like back.
    context_.server->call(net::RestOp::kSupportChatList,
                          {{"theme_id", themId_}, {"status", status}, {"type", supportType_}},
                          [weak, status](const Json& reply, const Status& error) {
                              auto s = weak.lock();
                              if (!s)
                                  return;
                              // Given back before the result is looked at, so a failed like can be
                              // tapped again.
                              s->liking_.answered(s->themId_);
                              if (!isForumSuccess(reply, error))
                                  return s->context_.alertFailure(reply, error);
                              // Taken: the next tap undoes this one even before
                              // the counts come back.
                              s->isSupport_ = status;
                              // The icon and the number change only when this reply arrives; the
                              // line above updates just the state that the next tap reads.
                              s->refreshCounts();
                          });
}

void TDChatDetailViewController::addCommentForChat(const std::string& text, const std::string& anonymity) {
    // No post is held for an answer: no `target_phone` is sent rather than an
    // empty one. A post's writer is its issuer.
    Json fields{{"content", text},
                {"is_anonymity", anonymity},
                {"talk_id", themId_},
                {"notify_phones", ""},
                {"type", listType_}};
    // Also guards the access to chatAry_[0], which is empty for an answer and before the post has
    // arrived.
    if (postRows() == 1)
        fields["target_phone"] = foundation::jsonMemberTextOr(chatAry_[0], "PHONE_NO");
    std::weak_ptr<TDChatDetailViewController> weak = self();
    context_.server->call(net::RestOp::kAddComment, fields,
                          [weak, text](const Json& reply, const Status& error) {
                              auto s = weak.lock();
                              if (!s)
                                  return;
                              if (!isForumSuccess(reply, error)) {
                                  // The bar emptied its field before handing the text over, so a
                                  // failed comment is put back for another try, unless the user
                                  // has begun a new one meanwhile.
                                  if (s->bar_->contentText()->text().empty())
                                      s->bar_->contentText()->setText(text);
                                  return s->context_.alertFailure(reply, error);
                              }
                              // Starts again at page 1, so further pages loaded earlier leave the
                              // list and come back by scrolling.
                              s->getCommentList(true);
                              s->refreshCounts();
                          });
}

void TDChatDetailViewController::deleteChatList(const std::string& commentId) {
    context_.server->call(net::RestOp::kDeleteComment, {{"comment_id", commentId}, {"type", deleteType_}},
                          whenSucceeded(self(), [](TDChatDetailViewController& s, const Json&) {
                              s.getCommentList(true);
                              s.refreshCounts();
                          }));
}

// The comments on screen stay until the new first page arrives, because getCommentList(true)
// clears them only on success.
void TDChatDetailViewController::chatNotice() {
    startNum_ = 1;
    getCommentList(true);
    refreshCounts();
}

void TDChatDetailViewController::backFirstPageAction() {
    // "1" marks a screen that was presented: the whole navigation controller is dismissed, or the
    // screen itself if it has none. With other values the screen was pushed, and only it is
    // popped.
    if (chatType_ == "1") {
        if (auto* nav = navigationController())
            nav->dismissViewController(true);
        else
            dismissViewController(true);
    } else if (auto* nav = navigationController()) {
        nav->popViewController(true);
    }
}

// The post, when held, takes row 0 and shifts the comments by one: a post with 12 comments gives
// 13 rows, and row 5 shows comment index 4.
int TDChatDetailViewController::numberOfRows(ui::TableView&, int) {
    return static_cast<int>(postRows() + commentAry_.size());
}

std::shared_ptr<ui::TableViewCell> TDChatDetailViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& path) {
    if (path.row == 0 && postRows() == 1) {
        auto post = TDChatTableViewCell::dequeue(table, heightForRow(table, path), context_, weak_from_this());
        // The bar below shows the counts and takes the like.
        post->getProjectfrom(chatAry_, 0, true, context_.mobile());
        return post;
    }
    auto cell = std::dynamic_pointer_cast<TDDiscuessTableViewCell>(
        table.dequeueReusableCell(TDDiscuessTableViewCell::kIdentifier));
    if (!cell)
        cell = std::make_shared<TDDiscuessTableViewCell>();
    cell->setAvatarLoader(context_.app ? &context_.app->avatarLoader() : nullptr);
    cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
    const auto index = static_cast<std::size_t>(path.row) - postRows();
    // A row below the first comment would wrap round in the unsigned subtraction, so it is tested
    // by itself first. A row past the end, as when the list has just been emptied, gets a cell
    // without content.
    if (path.row < static_cast<int>(postRows()) || index >= commentAry_.size())
        return cell;
    cell->getProjectForCell(commentAry_[index], context_.mobile());
    const std::string id = foundation::jsonMemberTextOr(commentAry_[index], "COMMENT_ID");
    cell->deleteBtn()->setTag(kDeleteTagBase + path.row);
    // A reused cell still carries the action of the comment it showed before; without this, one
    // tap would delete that comment as well.
    cell->deleteBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    std::weak_ptr<TDChatDetailViewController> weak = self();
    // The id is captured, not the row, so the tap deletes the comment this cell was filled with
    // even if the list has changed since.
    cell->deleteBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, id](ui::Control&) {
        if (auto s = weak.lock())
            s->deleteChatList(id);
    });
    return cell;
}

double TDChatDetailViewController::heightForRow(ui::TableView&, const ui::IndexPath& path) {
    const double width = ui::Screen::main().bounds().size.width;
    // Tested before the cast below, which would turn a negative row into a huge index.
    if (path.row < 0)
        return 0;
    if (path.row == 0 && postRows() == 1)
        return TDChatTableViewCell::getCellHeight(chatAry_[0], width);
    const auto index = static_cast<std::size_t>(path.row) - postRows();
    // Rows without a comment get height 0, in line with the empty cell that cellForRow() returns
    // for them.
    return index < commentAry_.size() ? TDDiscuessTableViewCell::getCellHeight(commentAry_[index], width) : 0;
}

}  // namespace community
