#pragma once
// One monthly feedback in the list: the author's avatar, name and
// department, the text and when it was written, and the controls the
// viewer has on it (amend, grade, the score box and its submit button).

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

class MySingleton;

namespace projects {

class TDFeedbackCell : public ui::TableViewCell {
  public:
    static constexpr int kScoreTag = 456000;
    static constexpr int kGradeTag = 56700;
    static constexpr int kAmendTag = 67800;
    static constexpr int kSubmitTag = 78900;

    TDFeedbackCell();
    static const char* getIdentifier() { return "feedbackCell"; }

    std::string isCanGradeStr;
    std::string isCreater;

    // Draws the row `row` of `record` with the score entry `entry`.
    void setProjectForCell(const foundation::Json& record, int row, const std::string& entry, MySingleton& app);

    ui::View* backView() const { return backView_.get(); }
    ui::ImageView* iconView() const { return iconView_.get(); }
    ui::Label* infoLabel() const { return infoLabel_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::View* timeView() const { return timeView_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::View* markView() const { return markView_.get(); }
    ui::TextField* textMark() const { return textMark_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    ui::Button* addBtn() const { return addBtn_.get(); }
    ui::Button* amentBtn() const { return amentBtn_.get(); }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> infoLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::View> timeView_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::View> markView_;
    std::shared_ptr<ui::TextField> textMark_;
    std::shared_ptr<ui::Button> clickBtn_;
    std::shared_ptr<ui::Button> addBtn_;
    std::shared_ptr<ui::Button> amentBtn_;
    bool manager_ = false;
};

}  // namespace projects
