/*
 * Builds the list, pull-to-refresh, footer and writing bar for its subclasses, and decides when
 * another page may be requested. Scroll events go to the refresh view and the footer; the footer
 * calls requestMore(), which hands over to the subclass's loadMore(). The subclass reports the
 * reply through pageEnded(), which opens or closes paging.
 */
#include "community/detail/CommentListScreen.h"

#include "community/CommunityViews.h"
#include "community/detail/CommentBar.h"
#include "platform/ui/Alive.h"
#include "ui/controls/NavigationBarStyle.h"
#include "ui/controls/PullRefreshView.h"

namespace community {

CommentListScreen::CommentListScreen(CommunityContext context)
    : context_(context.resolved()), footer_([this] { requestMore(); }) {}

CommentListScreen::~CommentListScreen() = default;

void CommentListScreen::loadView() { setView(makeScreenRoot()); }

// `foot` has to include the writing bar's own 44 points: in a view 568 high, a foot of 80 gives a
// list of 488 and leaves 36 points free above the bar.
void CommentListScreen::buildList(double foot, const std::string& placeholder) {
    setExtendsUnderTopBar(false);
    const ui::Rect b = view()->bounds();
    table_ = makeListTable({0, 0, b.width(), b.height() - foot}, this, this);
    view()->addSubview(table_);
    footer_.attachTo(*table_);
    refreshView_ = std::make_shared<PullRefreshView>();
    refreshView_->attachTo(*table_);
    auto weak = ui::alive(this);
    auto screen = [weak] { return weak.lock(); };
    refreshView_->onPull = [screen] {
        if (auto s = screen())
            s->pulledDown();
    };
    bar_ = CommentBar::make({0, b.height() - CommentBar::kHeight, b.width(), CommentBar::kHeight},
                            placeholder);
    bar_->onEmpty = [screen] {
        if (auto s = screen())
            s->context_.alert("提示", "评论内容不能为空");
    };
    bar_->onSend = [screen](const std::string& text, const std::string& anonymity) {
        if (auto s = screen())
            s->send(text, anonymity);
    };
    view()->addSubview(bar_);
}

void CommentListScreen::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(navigationItem(), "RPW_back.png", "RPW_back_press.png",
                                   [weak] {
                                       if (auto s = weak.lock())
                                           s->goBack();
                                   },
                                   20, 20);
}

void CommentListScreen::requestMore() {
    if (pageLoading_ || lastPageIn_)
        return;
    // Set before loadMore() so that further scroll events don't ask again. Only pageEnded() clears
    // it, so a subclass must call that for failed replies too, or paging stops.
    pageLoading_ = true;
    loadMore();
}

void CommentListScreen::pageEnded(bool haveMore) {
    pageLoading_ = false;
    // A full first page after a refresh sets this back to false, so paging works again after the
    // end had been reached.
    lastPageIn_ = !haveMore;
    footer_.endLoading(haveMore);
}

void CommentListScreen::scrollViewDidScroll(ui::ScrollView& list) {
    // Both pointers are empty until buildList() has run, hence the checks here and below.
    if (refreshView_)
        refreshView_->scrollViewDidScroll(list);
    footer_.scrollViewDidScroll(list);
}

void CommentListScreen::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point, ui::Point* target) {
    if (refreshView_)
        refreshView_->scrollViewWillEndDragging(list, target);
    if (bar_)
        bar_->contentText()->resignFirstResponder();
}

}  // namespace community
