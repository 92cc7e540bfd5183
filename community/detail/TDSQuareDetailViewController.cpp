/*
 * Loads a question and its paged answers and shows them as one table, the question in row 0 and
 * the answers after it. Each appearance fetches the question first and then page 1, because
 * applyPage needs the question's type to decide where the first answer belongs. startNum_ holds
 * the page last asked for and is stepped back when that page brings nothing. Praise, delete and
 * new answers go to the server, and the lists change only once it has confirmed. Callbacks carry
 * ids and weak references, so a late reply finds the current record or does nothing.
 */
#include "community/detail/TDSQuareDetailViewController.h"

#include "app/MySingleton.h"
#include "community/CommunityPictures.h"
#include "community/CommunityViews.h"
#include "community/detail/CommentBar.h"
#include "community/detail/TDChatDetailViewController.h"
#include "community/detail/TDDiscuessTableViewCell.h"
#include "community/detail/TDSquareDetailTableViewCell.h"
#include "community/forum/TalkListScreen.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

using foundation::Json;
using foundation::Status;

namespace {
std::string idOf(const Json& record) { return foundation::jsonMemberTextOr(record, "COMMENT_ID"); }
}  // namespace

TDSQuareDetailViewController::TDSQuareDetailViewController(CommunityContext context)
    : CommentListScreen(std::move(context)) {}

TDSQuareDetailViewController::~TDSQuareDetailViewController() = default;

// Works only while a shared_ptr owns the screen, so it must not be called from the constructor,
// where shared_from_this throws.
std::shared_ptr<TDSQuareDetailViewController> TDSQuareDetailViewController::self() {
    return std::static_pointer_cast<TDSQuareDetailViewController>(shared_from_this());
}

// False until a question has been loaded, so code that runs before the first reply takes the
// ordinary path.
bool TDSQuareDetailViewController::isFeatured() const {
    return !questionAry_.empty() && foundation::jsonMemberText(questionAry_[0], "TYPE") == "2";
}

void TDSQuareDetailViewController::viewDidLoad() { buildList(CommentBar::kHeight, "我来回答"); }

void TDSQuareDetailViewController::viewWillAppear(bool animated) {
    CommentListScreen::viewWillAppear(animated);
    getQuestionsDetailList();
}

void TDSQuareDetailViewController::getQuestionsDetailList() {
    // The answers are requested from inside this reply, not alongside it: applyPage calls
    // isFeatured, which would judge by an old or absent question if page 1 came first.
    context_.server->call(net::RestOp::kSquareQuestionDetail, {{"question_id", questionId_}},
                          whenSucceeded(self(), [](TDSQuareDetailViewController& screen, const Json& reply) {
                              auto* s = &screen;
                              std::vector<Json> rows;
                              for (const Json& q : foundation::jsonMemberArray(reply, "question")) {
                                  if (q.is_object())
                                      rows.push_back(q);
                              }
                              // The featured answer stays until page 1 brings it anew.
                              if (!rows.empty() && !s->questionAry_.empty() &&
                                  s->questionAry_[0].contains("answerList"))
                                  rows[0]["answerList"] = s->questionAry_[0]["answerList"];
                              s->questionAry_ = std::move(rows);
                              s->table_->reloadData();
                              s->getCommentList(true);
                          }));
}

// Empties the answers at once, leaving the question row alone while the request runs. If that
// request fails, applyPage puts nothing back and the list stays empty until a later load succeeds.
void TDSQuareDetailViewController::pullToRefresh() {
    startNum_ = 1;
    answerAry_.clear();
    table_->reloadData();
    getCommentList(true);
}

void TDSQuareDetailViewController::loadMore() {
    // Counted up before the request, since getCommentList sends startNum_ as it stands. applyPage
    // takes the step back if the page fails or is empty.
    ++startNum_;
    footer_.beginLoading();
    getCommentList(false);
}

void TDSQuareDetailViewController::getCommentList(bool reload) {
    if (reload)
        startNum_ = 1;
    std::weak_ptr<TDSQuareDetailViewController> weak = self();
    // The page size of 10 is tied to the check in applyPage that compares the number of records
    // with 10; change both together.
    context_.server->call(net::RestOp::kCommentList,
                          {{"trash_id", questionId_},
                           {"type", "7"},
                           {"start", std::to_string(startNum_)},
                           {"row", "10"}},
                          [weak, reload](const Json& reply, const Status& error) {
                              if (auto s = weak.lock())
                                  s->applyPage(reload, reply, error);
                          });
}

void TDSQuareDetailViewController::applyPage(bool reload, const Json& reply, const Status& error) {
    // Comes before any branch so that the refresh indicator stops on success, failure and an empty
    // page alike.
    if (refreshView_)
        refreshView_->endRefreshing();
    if (!isForumSuccess(reply, error)) {
        // A failure reports the same value as a full page, so it is not mistaken for the end of
        // the list.
        pageEnded(true);
        // If page 3 fails, startNum_ returns from 3 to 2 and the next loadMore asks for page 3
        // again instead of skipping to 4.
        if (!reload && startNum_ >= 2)
            --startNum_;
        context_.alertFailure(reply, error);
        return;
    }
    std::vector<Json> page;
    for (const Json& r : foundation::jsonMemberArray(reply, "comment_list")) {
        if (r.is_object())
            page.push_back(r);
    }
    // Ten records mean that more may follow, fewer mean the last page. With exactly 20 answers,
    // page 2 still counts as full and page 3 comes back empty, which the next branch handles.
    pageEnded(page.size() == 10);
    // An empty first page means there are no answers below the question; an empty later page only
    // undoes the step made by loadMore. Leaving here also guarantees that page[0] exists further
    // down.
    if (page.empty()) {
        if (reload)
            answerAry_.clear();
        else if (startNum_ >= 2)
            --startNum_;
        table_->reloadData();
        return;
    }
    if (isFeatured()) {
        // On page 1 the first record becomes the answer inside the question row and the others go
        // below, so ten records give one inside and nine rows. It must not also enter answerAry_,
        // or it would appear twice. Later pages are appended whole.
        if (reload) {
            questionAry_[0]["answerList"] = page[0];
            answerAry_.assign(page.begin() + 1, page.end());
        } else {
            answerAry_.insert(answerAry_.end(), page.begin(), page.end());
        }
    } else if (reload) {
        answerAry_ = std::move(page);
    } else {
        answerAry_.insert(answerAry_.end(), page.begin(), page.end());
    }
    layoutForKind();
    table_->reloadData();
}

// Relies on isFeatured, so it has to run after questionAry_ is up to date. A featured question has
// no answer bar and the table takes the full height; otherwise the table stops where the bar
// begins.
void TDSQuareDetailViewController::layoutForKind() {
    const bool featured = isFeatured();
    setTitle(featured ? "精选" : "好问题");
    bar_->setHidden(featured);
    const ui::Rect b = view()->bounds();
    table_->setFrame({0, 0, b.width(), featured ? b.height() : b.height() - CommentBar::kHeight});
}

// The pointer leads into questionAry_ or answerAry_ and dies when a reload replaces or clears
// them. Use it at once and look the id up again after a reply, as suportToAnswerList does.
Json* TDSQuareDetailViewController::answerById(const std::string& id) {
    if (!questionAry_.empty()) {
        Json& featured = questionAry_[0];
        if (featured.contains("answerList") && idOf(featured["answerList"]) == id)
            return &featured["answerList"];
    }
    for (Json& answer : answerAry_) {
        if (idOf(answer) == id)
            return &answer;
    }
    return nullptr;
}

void TDSQuareDetailViewController::suportToAnswerList(const std::string& answerId) {
    // The record is checked before the id is taken. The other way round, an unknown id would be
    // marked as under way with no request sent and so no reply to release it.
    const Json* record = answerById(answerId);
    // A double click, or a tap before the reply, would praise twice.
    if (!record || !praising_.take(answerId))
        return;
    // The wanted new state, the opposite of the present one: a praised answer sends "0", any other
    // sends "1". The reply handler uses this captured value rather than toggling again.
    const std::string status =
        foundation::jsonMemberText(*record, "IS_PRAISED") == "1" ? "0" : "1";
    std::weak_ptr<TDSQuareDetailViewController> weak = self();
    context_.server->call(net::RestOp::kSupportChatList,
                          {{"theme_id", answerId}, {"status", status}, {"type", "6"}},
                          [weak, answerId, status](const Json& reply, const Status& error) {
                              auto screen = weak.lock();
                              if (!screen)
                                  return;
                              // Released before the result is examined, so a failed praise can be
                              // tried again.
                              screen->praising_.answered(answerId);
                              if (!isForumSuccess(reply, error))
                                  return screen->context_.alertFailure(reply, error);
                              auto* s = screen.get();
                              // Looked up afresh because the lists may have been replaced since
                              // the tap.
                              Json* answer = s->answerById(answerId);
                              if (!answer)
                                  return;  // gone meanwhile (a reload or a delete)
                              // A missing or unreadable count starts from 0. Praising turns 4 into
                              // 5, withdrawing turns it into 3, and withdrawing at 0 stays at 0.
                              // The result is stored as text, which is how the row reads it.
                              const auto count =
                                  foundation::jsonMemberInteger(*answer, "PRAISE_COUNT").value_or(0);
                              (*answer)["IS_PRAISED"] = status;
                              (*answer)["PRAISE_COUNT"] =
                                  std::to_string(std::max<std::int64_t>(count + (status == "1" ? 1 : -1), 0));
                              s->table_->reloadData();
                          });
}

void TDSQuareDetailViewController::deleteAnswerList(const std::string& answerId) {
    if (!answerById(answerId))
        return;
    // On success page 1 is fetched again rather than one record erased, because a deletion shifts
    // the answers behind it across page borders. The list therefore goes back to its first page.
    context_.server->call(net::RestOp::kDeleteComment, {{"comment_id", answerId}, {"type", "10"}},
                          whenSucceeded(self(), [](TDSQuareDetailViewController& s, const Json&) {
                              s.getCommentList(true);
                          }));
}

void TDSQuareDetailViewController::pushToAnswerDetailView(const std::string& answerId) {
    if (auto* nav = navigationController())
        nav->pushViewController(makeAnswerComments(context_, answerId), true);
}

void TDSQuareDetailViewController::AddAnswerForQuestion(const std::string& text,
                                                        const std::string& anonymity) {
    std::weak_ptr<TDSQuareDetailViewController> weak = self();
    // The text travels with the callback so that a failure can return it to the input bar.
    context_.server->call(net::RestOp::kAddComment,
                          {{"content", text},
                           {"is_anonymity", anonymity},
                           {"talk_id", questionId_},
                           {"notify_phones", ""},
                           {"type", "7"}},
                          [weak, text](const Json& reply, const Status& error) {
                              auto s = weak.lock();
                              if (!s)
                                  return;
                              // Only an empty bar gets the text back; anything typed while the
                              // request was running is kept.
                              if (!isForumSuccess(reply, error)) {
                                  // The answer is not lost: it waits in the bar.
                                  if (s->bar_->contentText()->text().empty())
                                      s->bar_->contentText()->setText(text);
                                  return s->context_.alertFailure(reply, error);
                              }
                              // The new answer is not inserted by hand: page 1 comes from the
                              // server again, with the id that praise and delete need.
                              s->getCommentList(true);
                          });
}

void TDSQuareDetailViewController::backFirstView() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

int TDSQuareDetailViewController::numberOfRows(ui::TableView&, int) {
    // The question takes one row only once it has loaded. Every conversion from row to answer
    // index has to subtract the same one.
    return (questionAry_.empty() ? 0 : 1) + static_cast<int>(answerAry_.size());
}

std::shared_ptr<ui::TableViewCell> TDSQuareDetailViewController::cellForRow(ui::TableView& table,
                                                                            const ui::IndexPath& path) {
    // The screen holds the table and the table holds its cells, so a strong reference in a cell's
    // callback would close a cycle and keep the screen alive.
    std::weak_ptr<TDSQuareDetailViewController> weak = self();
    if (path.row == 0 && !questionAry_.empty()) {
        auto cell = std::dynamic_pointer_cast<TDSquareDetailTableViewCell>(
            table.dequeueReusableCell(TDSquareDetailTableViewCell::kIdentifier));
        // Null when no spare cell is available or it has another type; either way a new one is
        // made.
        if (!cell)
            cell = std::make_shared<TDSquareDetailTableViewCell>(context_.voices, context_.clipViews);
        cell->setAvatarLoader(context_.app ? &context_.app->avatarLoader() : nullptr);
        cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
        cell->videoStill = context_.videoStill;
        cell->setProjectForCell(questionAry_[0]);
        // Copied as a string now, so the callbacks keep naming this answer even if questionAry_ is
        // replaced before a tap. It serves both opening the answer and praising it.
        const std::string featuredId = idOf(foundation::jsonMember(questionAry_[0], "answerList"));
        cell->clickDownToPhotoView = [weak](const std::vector<std::string>& pictures, int index) {
            if (auto s = weak.lock())
                showPictures(*s, pictures, index);
        };
        cell->playVideo = [weak](const std::string& address) {
            if (auto s = weak.lock())
                playVideo(*s, address);
        };
        cell->showScanCode = [weak](const std::string& code) {
            if (auto s = weak.lock())
                showScanCode(*s, code);
        };
        cell->clickFeaturedAnswer = [weak, featuredId] {
            if (auto s = weak.lock(); s && !featuredId.empty())
                s->pushToAnswerDetailView(featuredId);
        };
        // A reused cell still carries the action from its last use. Without this removal one tap
        // would run several actions, some for other answers. The callbacks assigned above need no
        // such step, as assignment replaces them.
        cell->clickBtn()->removeActions(ui::ControlEvent::TouchUpInside);
        cell->clickBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, featuredId](ui::Control&) {
            if (auto s = weak.lock())
                s->suportToAnswerList(featuredId);
        });
        return cell;
    }
    // With the question loaded, row 3 is answerAry_[2]; without it, row 3 is answerAry_[3].
    const std::size_t index = static_cast<std::size_t>(path.row - (questionAry_.empty() ? 0 : 1));
    auto cell = std::dynamic_pointer_cast<TDDiscuessTableViewCell>(
        table.dequeueReusableCell(TDDiscuessTableViewCell::kIdentifier));
    if (!cell)
        cell = std::make_shared<TDDiscuessTableViewCell>();
    cell->setAvatarLoader(context_.app ? &context_.app->avatarLoader() : nullptr);
    // The frame has to come before getProjectForCell, which takes its layout width from the cell's
    // bounds.
    cell->setFrame({0, 0, table.bounds().width(), heightForRow(table, path)});
    // A row beyond the current answers gets a cell that is not filled; heightForRow gives such a
    // row a height of 0.
    if (index >= answerAry_.size())
        return cell;
    const Json& answer = answerAry_[index];
    cell->getProjectForCell(answer, context_.mobile());
    const std::string id = idOf(answer);
    // Tags encode the table row, question included: row 3 gives 10003 for delete and 56003 for
    // praise. The actions below do not use them; they carry the answer's id, which stays right
    // when rows move.
    cell->answerDelBtn()->setTag(kDeleteTagBase + path.row);
    cell->supportBtn()->setTag(kPraiseTagBase + path.row);
    cell->answerDelBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    cell->answerDelBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, id](ui::Control&) {
        if (auto s = weak.lock())
            s->deleteAnswerList(id);
    });
    cell->supportBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    cell->supportBtn()->addAction(ui::ControlEvent::TouchUpInside, [weak, id](ui::Control&) {
        if (auto s = weak.lock())
            s->suportToAnswerList(id);
    });
    return cell;
}

// Must give each row the height its cell lays out, since cellForRow sizes the cell with it. The
// question is measured with the table's width and the screen's, an answer with the screen's width
// alone.
double TDSQuareDetailViewController::heightForRow(ui::TableView& table, const ui::IndexPath& path) {
    const double screen = ui::Screen::main().bounds().size.width;
    if (path.row == 0 && !questionAry_.empty())
        return TDSquareDetailTableViewCell::getHeightForCell(questionAry_[0], table.bounds().width(), screen);
    const std::size_t index = static_cast<std::size_t>(path.row - (questionAry_.empty() ? 0 : 1));
    return index < answerAry_.size() ? TDDiscuessTableViewCell::getCellHeight(answerAry_[index], screen) : 0;
}

void TDSQuareDetailViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    table.deselectRow(path, true);
    // The question row opens nothing, and without a question no row does. Past this point the
    // question is known to occupy row 0, so the index is simply the row less one.
    if (path.row == 0 || questionAry_.empty())
        return;
    const std::size_t index = static_cast<std::size_t>(path.row - 1);
    if (index < answerAry_.size())
        pushToAnswerDetailView(idOf(answerAry_[index]));
}

}  // namespace community
