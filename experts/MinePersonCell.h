#pragma once
// The person header cell: avatar, name, mobile and, for an expert, five
// stars of which the first `level` are filled (-1 hides them). A long press
// tells the delegate (the person card copies the mobile).

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace experts {

class MinePersonCell : public ui::TableViewCell {
  public:
    explicit MinePersonCell(const std::string& reuseIdentifier);

    ui::Label* mineNameLabel() const { return name_.get(); }
    ui::Label* mineMobileNumLabel() const { return mobile_.get(); }
    ui::Label* minePicImage() const { return avatar_.get(); }
    void refreshExpertStarLevel(int level);
    // The long press, when it begins.
    std::function<void()> longPressCopy;

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::Label> avatar_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> mobile_;
    std::shared_ptr<ui::Label> stars_;
};

}  // namespace experts
