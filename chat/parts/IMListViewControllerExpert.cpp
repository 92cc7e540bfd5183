// Expert mode: the list of the user's question conversations, open or
// closed behind a two-item switch.

#include "chat/parts/IMListViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Alive.h"
#include "store/messages/IMDBAction.h"
#include "ui/controls/TDSegmentView.h"

// Loads the switch on first use and keeps it in segmentView_, which owns it. Callers must check
// for null, as loading is tried again on a later call if it gave nothing.
TDSegmentView* IMListViewController::tdSegmentView() {
    if (!segmentView_)
        segmentView_ = TDSegmentView::loadFromLayout();
    return segmentView_.get();
}

// Shows the switch in expert mode and hides its bar otherwise. The view must be loaded, since the
// bar belongs to it.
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
    // The index is the one the switch already holds, so setting it up again keeps the user's
    // choice.
    segment->setSelectedSegmentViewIndex(segment->getDidSelectedSegmentIndex());
    segment->initSegmentViewBySuperView(*menuControlView_);
    segment->setSegmentIndex(
        ui::whileAlive(this, [](IMListViewController& self, std::int32_t index) {
            if (index == 0 || index == 1)
                self.selectExpertList(index);
        }));
}

// Loads the open (0) or closed (1) questions. The store is read on a background queue so the
// screen stays responsive; the result returns to the main queue, where alone the array and the
// table are touched.
void IMListViewController::selectExpertList(int index) {
    if (segmentView_)
        segmentView_->setColorFromIndex(index);
    // The provider is copied so that the background block needs nothing from the screen, which may
    // be gone by then.
    auto provider = deps_.store;
    const auto alive = ui::alive(this);
    foundation::DispatchQueue::global()->async([provider, alive, index] {
        auto db = provider();
        IMDBAction::Records rows;
        // Without a store the rows stay empty, and the user sees the same hint as for an empty
        // list.
        if (db)
            rows = index == 1 ? db->TDGetDidEndCaseMessageList() : db->TDGetNoEndCaseMessageList();
        foundation::DispatchQueue::main()->async([alive, index, rows = std::move(rows)] {
            const auto self = alive.lock();
            // Tested only now, since the screen can close while the store is being read.
            if (!self || !self->isViewLoaded())
                return;
            self->listArray_.clear();
            for (const auto& record : rows)
                self->listArray_.emplace_back(ConversationRow::of(record));
            if (!self->listArray_.empty()) {
                self->TDChangeListTableFrame();
                self->listTableView_->setHidden(false);
                self->tableBGView_->setHidden(true);
                self->listTableView_->reloadData();
            } else {
                self->TDTipsLabelShow(index);
            }
        });
    });
}

// Replaces the table with a hint that fits the chosen item. An index other than 0 or 1 leaves the
// former text.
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
