#pragma once
// The row of a task assigned in a project room: a card with the tag "任务",
// the assigner, an arrow marked "分派", the receiver, the task on up to two
// lines and its deadline, inside a bubble.

#include <memory>
#include <string>

#include "chat/screen/project/ProjectBubbleCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class AssignTaskView : public ui::View {
  public:
    explicit AssignTaskView(ui::Rect frame);

    std::string assignPerStr;   // mobile of the assigner
    std::string receivePerStr;  // mobile of the receiver
    std::string descStr;
    std::string endTimeStr;

    // The strings into the labels, the labels into place.
    void againToLayout();

    ui::Label* iconLb() const { return icon_.get(); }
    ui::Label* assignPersonLb() const { return assigner_.get(); }
    ui::ImageView* assignImageView() const { return arrow_.get(); }
    ui::Label* backStrLb() const { return arrowWord_.get(); }
    ui::Label* receivePersonLb() const { return receiver_.get(); }
    ui::Label* detailTaskLb() const { return detail_.get(); }
    ui::Label* endTimeLb() const { return endTime_.get(); }

  private:
    std::shared_ptr<ui::Label> icon_;
    std::shared_ptr<ui::Label> assigner_;
    std::shared_ptr<ui::ImageView> arrow_;
    std::shared_ptr<ui::Label> arrowWord_;
    std::shared_ptr<ui::Label> receiver_;
    std::shared_ptr<ui::Label> detail_;
    std::shared_ptr<ui::Label> endTime_;
};

class AssignTaskCell : public ProjectBubbleCell {
  public:
    static constexpr double getAssignTaskCellHeight() { return 120; }

    explicit AssignTaskCell(std::string reuseIdentifier = "AssignTaskCell");

    AssignTaskView* assignTaskView() const { return static_cast<AssignTaskView*>(card_.get()); }

  protected:
    void fillCard() override;
};
