#pragma once
// Holds an alert, acts as its delegate and hands the index of the button
// clicked to a block, so that a screen reacts to the choice where it asks.
// The alert holds its delegate weakly: the owner keeps the wrapper (made
// shared) for as long as the alert is on screen.

#include <functional>
#include <memory>

#include "platform/ui/AlertView.h"

class KRAlbumAlertView : public ui::AlertViewDelegate,
                         public std::enable_shared_from_this<KRAlbumAlertView> {
  public:
    const std::shared_ptr<ui::AlertView>& alertView() const { return alertView_; }
    void setAlertView(std::shared_ptr<ui::AlertView> alert) { alertView_ = std::move(alert); }
    void setHandleSelectEvent(std::function<void(int index)> block) {
        handleSelectEvent_ = std::move(block);
    }

    // Becomes the alert's delegate and shows it; nothing without an alert.
    void show();

    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;

  private:
    std::shared_ptr<ui::AlertView> alertView_;
    std::function<void(int)> handleSelectEvent_;
};

using KRAlbumAlertViewPtr = std::shared_ptr<KRAlbumAlertView>;
