#pragma once
// The row of a request to close a business item in a project room: the line
// "<name>发起了结案申请" over the business summary (ICTBusinessView), inside
// a bubble.

#include <memory>
#include <string>

#include "chat/screen/project/ProjectBubbleCell.h"
#include "platform/ui/Label.h"

// A business in one line: its creator's avatar, its number, an optional
// operation time and its description.
class ICTBusinessView : public ui::View {
  public:
    ICTBusinessView(ui::Rect frame, std::string businessId, std::string createPhone,
                    std::string optTime, std::string businessDesc);

    std::string businessId;
    std::string creatPhone;
    std::string optTime;
    std::string businessDesc;

    // Places the subviews and fills them from the strings.
    void beginToLayout();

    ui::Button* createHeadBtn() const { return head_.get(); }
    ui::Label* businessIdLab() const { return number_.get(); }
    ui::Label* optTimeLab() const { return time_.get(); }
    ui::Label* descLab() const { return desc_.get(); }

  private:
    std::shared_ptr<ui::Button> head_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Label> number_;
    std::shared_ptr<ui::Label> desc_;
};

class FlowBusinessCell : public ProjectBubbleCell {
  public:
    static constexpr double getBusinessCellHeight() { return 120; }

    explicit FlowBusinessCell(std::string reuseIdentifier = "FlowBusinessCell");

    ICTBusinessView* businessView() const { return static_cast<ICTBusinessView*>(card_.get()); }
    ui::Label* titleLineLable() const { return title_.get(); }

  protected:
    void fillCard() override;
    void placeTitle(double x, double y, double width) override;

  private:
    std::shared_ptr<ui::Label> title_;
};
