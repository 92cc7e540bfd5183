#pragma once
// The row of an ordinary task in the task list: a card with the creator, an
// arrow and the receivers, the description, the deadline and whether the
// task is done.

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace projects {

class TDTaskTableViewCell : public ui::TableViewCell {
  public:
    TDTaskTableViewCell();
    static const char* getIdentifier() { return "taskCell"; }

    // The row height for a task in a row `rowWidth` wide: 100, or the
    // description's height plus 80 when it needs more than one line.
    static double getCellHeightFrom(const foundation::Json& task, double rowWidth);
    // "R1,R2,R3": the receivers' names in order.
    static std::string receiverNames(const foundation::Json& task);
    // "已完成" for status "3", else "未完成".
    static std::string doneText(const foundation::Json& task);

    void setProjectForView(const foundation::Json& task, int row);

    ui::View* backView() const { return backView_.get(); }
    ui::View* topView() const { return topView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::ImageView* arrowView() const { return arrowView_.get(); }
    ui::Label* toPersonLabel() const { return toPersonLabel_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::shared_ptr<ui::Label> toPersonLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> statusLabel_;
    bool done_ = false;
};

}  // namespace projects
