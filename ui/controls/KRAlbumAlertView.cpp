#include "ui/controls/KRAlbumAlertView.h"

void KRAlbumAlertView::show() {
    if (!alertView_) {
        return;
    }
    alertView_->setDelegate(weak_from_this());
    alertView_->show();
}

void KRAlbumAlertView::clickedButtonAtIndex(ui::AlertView& /*alert*/, int index) {
    if (handleSelectEvent_) {
        auto block = handleSelectEvent_;
        block(index);
    }
}
