#pragma once
// One invitation of the leader's list: the circle's logo and name, who is
// invited, the project manager in a framed box, and accept / refuse while
// it is pending (the status otherwise); the call button is always there.

#include <functional>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace business {

class TDInviteCell : public ui::TableViewCell {
  public:
    static constexpr double kHeight = 90;
    static const char* getIdentifier() { return "inviteCell"; }
    // Row index plus these offsets are the buttons' tags.
    static constexpr int kAcceptTag = 123000;
    static constexpr int kRefuseTag = 234000;
    static constexpr int kCallTag = 345000;
    // The manager's text keeps this far from its frame's sides.
    static constexpr double kManagerInset = 6;

    TDInviteCell();

    // `row` gives the buttons their tags.
    void setInvite(const foundation::Json& record, int row);
    // Runs with the tapped button's tag.
    std::function<void(int tag)> onButton;

    ui::ImageView* iconView() const { return icon_.get(); }
    ui::Label* titleLabel() const { return title_.get(); }
    ui::Label* inviteLabel() const { return invite_.get(); }
    ui::Label* managerLabel() const { return manager_.get(); }
    ui::View* managerBox() const { return managerBox_.get(); }
    ui::Button* acceptButton() const { return accept_.get(); }
    ui::Button* refuseButton() const { return refuse_.get(); }
    ui::Button* phoneButton() const { return phone_.get(); }
    ui::Label* statusLabel() const { return status_.get(); }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::Button> makeButton(const char* title);

    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::ImageView> icon_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> invite_;
    std::shared_ptr<ui::View> managerBox_;
    std::shared_ptr<ui::Label> manager_;
    std::shared_ptr<ui::Button> accept_;
    std::shared_ptr<ui::Button> refuse_;
    std::shared_ptr<ui::Button> phone_;
    std::shared_ptr<ui::Label> status_;
    std::string logo_;  // the address the icon shows or is loading
};

}  // namespace business
