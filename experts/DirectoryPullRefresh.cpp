/*
 * Lets a directory list reload by pulling: the control reports a released pull through its
 * handler, the list passes it to pull(), and loadingStart() and loadingEnd() take that handler
 * away and put it back around a load.
 */
#include "experts/DirectoryPullRefresh.h"

#include "experts/SingletonSharedData.h"

namespace experts {

void DirectoryPullRefresh::attach(ui::ScrollView& list, int refreshType) {
    refreshType_ = refreshType;
    if (!view_) {
        view_ = std::make_shared<PullRefreshView>();
        view_->onPull = pulled_;
    }
    view_->attachTo(list);
}

void DirectoryPullRefresh::setWidth(double width) {
    if (view_)
        view_->setWidth(width);
}

void DirectoryPullRefresh::loadingStart() {
    isLoading_ = true;
    if (view_)
        view_->onPull = nullptr;
}

void DirectoryPullRefresh::loadingEnd() {
    isLoading_ = false;
    if (!view_)
        return;
    view_->endRefreshing();
    // Without this the list would report no further pull after its first load.
    view_->onPull = pulled_;
}

void DirectoryPullRefresh::pull(const std::function<void(int)>& refresh,
                                const std::function<void()>& refused) {
    // Dropped before the shared interval is asked, so a pull during a load leaves that interval
    // alone.
    if (isLoading_)
        return;
    if (SingletonSharedData::instance().acceptPullRefresh()) {
        if (refresh)
            refresh(refreshType_);
        else if (view_)
            view_->endRefreshing();  // nobody reloads: do not spin forever
        return;
    }
    if (view_)
        view_->endRefreshing();
    if (refused)
        refused();
    isLoading_ = false;
}

void DirectoryPullRefresh::scrollViewDidScroll(ui::ScrollView& list) {
    if (view_)
        view_->scrollViewDidScroll(list);
}

void DirectoryPullRefresh::scrollViewWillEndDragging(ui::ScrollView& list, ui::Point* target) {
    if (view_)
        view_->scrollViewWillEndDragging(list, target);
}

}  // namespace experts
