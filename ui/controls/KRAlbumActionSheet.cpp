#include "ui/controls/KRAlbumActionSheet.h"

#include "platform/ui/Window.h"
#include "ui/controls/AppDelegateHooks.h"

void KRAlbumActionSheet::show() {
    auto* app = getAppDelegate();
    showInView(app ? app->window() : nullptr);
}

void KRAlbumActionSheet::showInView(ui::View* view) {
    if (!actionSheet_) {
        return;
    }
    actionSheet_->setDelegate(weak_from_this());
    actionSheet_->setBackgroundColor(ui::Color::gray());
    actionSheet_->setActionSheetStyle(ui::ActionSheetStyle::Automatic);
    actionSheet_->showInView(view);
}

void KRAlbumActionSheet::didDismissWithButtonIndex(ui::ActionSheet& /*sheet*/, int index) {
    if (handleSelectEvent_) {
        auto block = handleSelectEvent_;
        block(index);
    }
}
