#pragma once
// ProjectBubbleCell: a project card inside a chat bubble with the sender's
// avatar beside it, the shape the assigned-task and the close-request rows
// share. The card (and, above it, a title line for the close requests) is
// the kind's own; this lays them out for the direction of the message and
// keeps the status views every chat cell has.

#include <memory>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"

class ProjectBubbleCell : public ChatCell {
  public:
    // Where the card sits in its bubble: the room a title line adds to the
    // bubble and the card's distance from the bubble's top on each side.
    struct CardPlacement {
        double titleRoom = 0;
        double ownCardTop = 5;
        double receivedCardTop = 5;
    };

    ProjectBubbleCell(std::string reuseIdentifier, std::shared_ptr<ui::View> card,
                      CardPlacement placement);

    void beganToLayout() override;

    ui::Button* ipcAvatarBtn() const { return avatar_.get(); }
    ui::ImageView* ipcImageView() const override { return bubble_.get(); }
    ui::Button* ipcFailBtn() const { return fail_.get(); }
    ui::ActivityIndicatorView* ipcActivity() const { return activity_.get(); }
    bool isShowUserOrg() const { return showUserOrg_; }

    ui::Button* avatarButton() const override { return avatar_.get(); }
    ui::Button* resendButton() const override { return fail_.get(); }
    ui::ActivityIndicatorView* sendingIndicator() const override { return activity_.get(); }
    ui::Label* statusLabel() const override { return status_.get(); }

  protected:
    // The kind's fill step: the card (and title) from mInfo.
    virtual void fillCard() = 0;
    // Places the title line at its spot; nothing for kinds without one.
    virtual void placeTitle(double x, double y, double width) {
        (void)x;
        (void)y;
        (void)width;
    }

    std::shared_ptr<ui::View> card_;

  private:
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::ImageView> bubble_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::Button> fail_;
    CardPlacement placement_;
    bool showUserOrg_ = false;
};
