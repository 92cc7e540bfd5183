#pragma once
// The eight-stage strip of a project, from "项目成立" to "奖励发放": each
// stage a mark (done, current, to come) and its name, an arrow between two
// stages, scrolling sideways. The project detail and the project room both
// draw it from the project's life-cycle value.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "chat/screen/project/ProjectStageStrip.h"
#include "platform/ui/ScrollView.h"

namespace projects {

enum class StageMark { kDone, kCurrent, kToCome };

inline constexpr std::array<const char*, 8> kProjectStages = {"项目成立", "方案报价", "合同",     "发货",
                                                              "实施",     "竣工验收", "财务到账", "奖励发放"};

// The marks of the eight stages for a life-cycle value: the stage after the
// value's is current ("6": seven done and the last current; "7" or more:
// all done; "-1" or a text without a number: "项目成立" current or, for
// "0", "方案报价").
std::array<StageMark, 8> stageMarks(std::string_view lifeCircle);
// The picture of a mark: "np_finish", "np_now", "np_un_finish".
const char* stageMarkPicture(StageMark mark);

class TDStatusView : public ProjectStageStrip {
  public:
    static constexpr double kCellWidth = 80;

    explicit TDStatusView(const ui::Rect& frame);

    // Redraws the strip for a life-cycle value.
    void setStatusForView(const std::string& lifeCircle) override;
    const std::array<StageMark, 8>& marks() const { return marks_; }
    ui::ScrollView* statusScrollView() const { return statusScrollView_.get(); }
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ScrollView> statusScrollView_;
    std::array<StageMark, 8> marks_{};
};

}  // namespace projects
