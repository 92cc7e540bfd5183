// Expert mode: the list of the user's question conversations, open or
// closed behind a two-item switch.

#include "chat/parts/IMListViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/TDSegmentView.h"

TDSegmentView* IMListViewController::tdSegmentView() {
    if (!segmentView_)
        segmentView_ = TDSegmentView::loadFromLayout();
    return segmentView_.get();
}

void IMListViewController::makeTDListViewTopSegmentView() {
    if (!isViewLoaded())
        return;
    if (!isShowQuestionMsg_) {
        menuControlView_->setHidden(true);
        return;
    }
    menuControlView_->setHidden(false);
    auto* segment = tdSegmentView();
    if (!segment)
        return;
    segment->setSelectedSegmentViewIndex(segment->getDidSelectedSegmentIndex());
    segment->initSegmentViewBySuperView(*menuControlView_);
    std::weak_ptr<bool> alive = alive_;
    segment->setSegmentIndex([this, alive](std::int32_t index) {
        auto living = alive.lock();
        if (living && *living && (index == 0 || index == 1))
            selectExpertList(index);
    });
}

void IMListViewController::selectExpertList(int index) {
    if (segmentView_)
        segmentView_->setColorFromIndex(index);
    auto provider = deps_.store;
    std::weak_ptr<bool> alive = alive_;
    foundation::DispatchQueue::global()->async([this, provider, alive, index] {
        auto db = provider();
        IMDBAction::Records rows;
        if (db)
            rows = index == 1 ? db->TDGetDidEndCaseMessageList() : db->TDGetNoEndCaseMessageList();
        foundation::DispatchQueue::main()->async([this, alive, index, rows = std::move(rows)] {
            auto living = alive.lock();
            if (!living || !*living || !isViewLoaded())
                return;
            listArray_.clear();
            for (const auto& record : rows)
                listArray_.emplace_back(ConversationRow::of(record));
            if (!listArray_.empty()) {
                TDChangeListTableFrame();
                listTableView_->setHidden(false);
                tableBGView_->setHidden(true);
                listTableView_->reloadData();
            } else {
                TDTipsLabelShow(index);
            }
        });
    });
}

void IMListViewController::TDTipsLabelShow(int index) {
    if (!isViewLoaded())
        return;
    listTableView_->setHidden(true);
    tableBGView_->setHidden(false);
    if (index == 0)
        bgLabel_->setText("您没有未结案的问题");
    else if (index == 1)
        bgLabel_->setText("您没有已结案的问题");
}
