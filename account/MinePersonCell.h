#pragma once
// The person header of the personal page and of the person card: avatar,
// display name, mobile and a row of five stars (the expert level; hidden
// for level -1). A long press tells the delegate (the person card copies
// the number).

#include <array>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace account {

inline constexpr int kFirstStarTag = 31;

class MinePersonCellDelegate {
  public:
    virtual ~MinePersonCellDelegate() = default;
    virtual void longPressCopy() = 0;
};

class MinePersonCell : public ui::TableViewCell {
  public:
    explicit MinePersonCell(std::string reuseIdentifier = "Section0Row0Cell");

    ui::ImageView* minePicImage() const { return minePicImage_.get(); }
    ui::Label* mineNameLabel() const { return mineNameLabel_.get(); }
    ui::Label* mineMobileNumLabel() const { return mineMobileNumLabel_.get(); }
    ui::View* expertStarView() const { return expertStarView_.get(); }
    void setPersonDelegate(std::weak_ptr<MinePersonCellDelegate> delegate) {
        personDelegate_ = std::move(delegate);
    }

    // -1 hides the stars; else the first `level` stars are filled.
    void refreshExpertStarLevel(int level);
    // What the long-press recogniser does once it has begun.
    void longPressCopy();

  private:
    std::shared_ptr<ui::ImageView> minePicImage_;
    std::shared_ptr<ui::Label> mineNameLabel_;
    std::shared_ptr<ui::Label> mineMobileNumLabel_;
    std::shared_ptr<ui::View> expertStarView_;
    std::weak_ptr<MinePersonCellDelegate> personDelegate_;
};

}  // namespace account
