#pragma once
// Holds an action sheet, acts as its delegate and hands the index of the
// button it was dismissed with to a block. The sheet holds its delegate
// weakly: the owner keeps the wrapper (made shared) for as long as the sheet
// is on screen.

#include <functional>
#include <memory>

#include "platform/ui/ActionSheet.h"

class KRAlbumActionSheet : public ui::ActionSheetDelegate,
                           public std::enable_shared_from_this<KRAlbumActionSheet> {
  public:
    const std::shared_ptr<ui::ActionSheet>& actionSheet() const { return actionSheet_; }
    void setActionSheet(std::shared_ptr<ui::ActionSheet> sheet) { actionSheet_ = std::move(sheet); }
    void setHandleSelectEvent(std::function<void(int index)> block) {
        handleSelectEvent_ = std::move(block);
    }

    // Shows the sheet in the application delegate's window (the key
    // window's screen when no delegate is registered); nothing without a sheet.
    void show();
    void showInView(ui::View* view);

    void didDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override;

  private:
    std::shared_ptr<ui::ActionSheet> actionSheet_;
    std::function<void(int)> handleSelectEvent_;
};

using KRAlbumActionSheetPtr = std::shared_ptr<KRAlbumActionSheet>;
