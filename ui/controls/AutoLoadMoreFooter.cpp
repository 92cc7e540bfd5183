#include "ui/controls/AutoLoadMoreFooter.h"

AutoLoadMoreFooter::AutoLoadMoreFooter(std::function<void()> onLoadMore)
    : onLoadMore_(std::move(onLoadMore)) {}

KRAlbumFootView& AutoLoadMoreFooter::view() {
    if (!view_) {
        view_ = KRAlbumFootView::loadFromLayout();
        // The block runs the owner's loader, which outlives the view it owns.
        view_->setHandleLoadMoreEvent([this] {
            if (onLoadMore_)
                onLoadMore_();
        });
    }
    return *view_;
}

bool AutoLoadMoreFooter::isShown() const {
    return table_ && view_ && table_->tableFooterView() == view_;
}

void AutoLoadMoreFooter::beginLoading() {
    KRAlbumFootView& foot = view();
    if (table_ && table_->tableFooterView() != view_)
        table_->setTableFooterView(view_);
    if (auto wait = foot.waitView())
        wait->setHidden(false);
    if (auto spinner = foot.waitActivityView())
        spinner->startAnimating();
    if (auto more = foot.loadMoreBtn())
        more->setHidden(true);
}

void AutoLoadMoreFooter::endLoading(bool haveMore) {
    if (!view_)
        return;
    if (auto wait = view_->waitView())
        wait->setHidden(true);
    if (auto spinner = view_->waitActivityView())
        spinner->stopAnimating();
    if (auto more = view_->loadMoreBtn())
        more->setHidden(false);
    if (!haveMore && table_ && table_->tableFooterView() == view_)
        table_->setTableFooterView(nullptr);
}

bool AutoLoadMoreFooter::isAtEnd(const ui::ScrollView& list) {
    const double offset = list.contentOffset().y;
    if (offset <= 0)
        return false;  // at rest at the top, or pulled down to refresh
    const double visibleEnd = offset + list.bounds().height() - list.contentInset().bottom;
    return visibleEnd >= list.contentSize().height - kTriggerDistance;
}

void AutoLoadMoreFooter::scrollViewDidScroll(ui::ScrollView& list) {
    if (isAtEnd(list) && onLoadMore_)
        onLoadMore_();
}
