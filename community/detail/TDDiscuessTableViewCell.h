#pragma once
// The row of one answer or comment: the writer (avatar, name, role title,
// department), hidden for someone else's anonymous entry; the text; the
// time; for answers the praise and comment counters with the praise button.
// The user's own entries get a mint card and their delete button. The
// callers give the buttons their tags and actions.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class AvatarLoader;

namespace community {

class TDDiscuessTableViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "discuessInfoCell";
    static constexpr double kNameX = 60;  // x of the name label

    TDDiscuessTableViewCell();

    // The role's title: "3" 极客, "2" 专客, anything else 问客.
    static std::string roleTitle(const std::string& role);
    // The row height for `entry` on a screen `screenWidth` wide.
    static double getCellHeight(const foundation::Json& entry, double screenWidth);
    // The width the text is laid in on a row `cellWidth` wide.
    static double textWidthIn(double cellWidth);
    // Fills the row; `me` is the signed-in user's mobile.
    void getProjectForCell(const foundation::Json& entry, const std::string& me);
    // Where avatars come from; none: the default picture stays.
    void setAvatarLoader(AvatarLoader* avatars) { avatars_ = avatars; }

    ui::View* backView() const { return backView_.get(); }
    ui::ImageView* perIconView() const { return perIconView_.get(); }
    ui::Label* perNamelabel() const { return perNamelabel_.get(); }
    ui::Label* rankLabel() const { return rankLabel_.get(); }
    ui::Label* perDeptlabel() const { return perDeptlabel_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Label* supportLabel() const { return supportLabel_.get(); }
    ui::Label* disscueccLabel() const { return disscueccLabel_.get(); }
    ui::ImageView* iconSupView() const { return iconSupView_.get(); }
    ui::Button* deleteBtn() const { return deleteBtn_.get(); }
    ui::Button* answerDelBtn() const { return answerDelBtn_.get(); }
    ui::Button* supportBtn() const { return supportBtn_.get(); }
    const std::string& praiseImage() const { return praiseImage_; }
    // Whether the avatar shows the default picture (an anonymous entry).
    bool showsDefaultAvatar() const { return defaultAvatar_; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> backView_, topView_, bottomView_;
    std::shared_ptr<ui::ImageView> perIconView_, iconSupView_, iconDisView_;
    std::shared_ptr<ui::Label> perNamelabel_, lineLabel_, rankLabel_, lineRank_, perDeptlabel_,
        contentLabel_, timeLabel_, supportLabel_, disscueccLabel_;
    std::shared_ptr<ui::Button> deleteBtn_, answerDelBtn_, supportBtn_;
    std::string praiseImage_;
    bool defaultAvatar_ = true;
    AvatarLoader* avatars_ = nullptr;
};

}  // namespace community
