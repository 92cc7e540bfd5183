#pragma once
// A business order's progress: the five-step line (BusinessOdrerProgressLineView),
// the card that shows it under the tag "商" (BusinessPressView, the project
// room's drop-down) and the room row that shows it in the conversation
// (BusinessProgressCell, whose record's status carries the state).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/Label.h"

class BusinessOdrerProgressLineView : public ui::View {
  public:
    static constexpr int kSteps = 5;

    BusinessOdrerProgressLineView(ui::Rect frame, const std::string& status);
    // Rebuilds the labels, track, lit line and dots for `status` at the
    // view's current width.
    void layoutWithStatus(const std::string& status);

    const std::vector<std::string>& labelStrArray() const;
    double lineWidth() const { return lineWidth_; }
    // How many steps a state lights: a state that does not start with a
    // number counts as 0.
    static int litSteps(std::string_view status);

  private:
    void addStatusLabels();
    // The size the step names share at the current width.
    ui::Font labelFont() const;
    void addImageViewAndLineViewWithStatus(const std::string& status);
    double lineWidth_ = 0;
};

// The card: a bordered box with the tag "商", the title "商机单进度状态"
// and the line. `isShow` is the host's (the card is down).
class BusinessPressView : public ui::View {
  public:
    explicit BusinessPressView(ui::Rect frame);
    bool isShow = false;

    void beganToLayoutWithStatus(const std::string& status);
    ui::View* businessbackView() const { return back_.get(); }
    BusinessOdrerProgressLineView* businessProgressLineView() const { return line_.get(); }

  private:
    std::shared_ptr<ui::View> back_;
    std::shared_ptr<ui::Label> icon_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<BusinessOdrerProgressLineView> line_;
};

class BusinessProgressCell : public ChatCell {
  public:
    static constexpr double getBusinessProgressCellHeight() { return 150; }

    explicit BusinessProgressCell(std::string reuseIdentifier = "BusinessProgressCell");
    void beganToLayout() override;

    BusinessPressView* card() const { return card_.get(); }

  private:
    std::shared_ptr<BusinessPressView> card_;
};
