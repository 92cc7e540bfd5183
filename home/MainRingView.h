#pragma once
// The statistics ring of the home tab for expert administrators: three rate
// panels side by side like a small carousel (solution rate within 2 hours,
// satisfaction, 5-minute response), the middle one larger and opaque.
// Dragging the middle panel turns the carousel; each panel's ring fills to
// its rate while the percentage counts up over 2 s; a tap on the middle
// panel asks for that statistic's chart. Below, the find-expert, question
// and short-process figures.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShapeViews.h"
#include "platform/ui/View.h"

namespace home {

class RingItem : public ui::View {
  public:
    static constexpr int kTag = 1000;
    RingItem();

    void initializeView(long long style);
    void setupLabelWithTop(const std::string& top, const std::string& middle, double fraction);
    void numberAnimation();
    void addGesture();
    void removeGesture();
    ui::PanGestureRecognizer* getPanGesture() const { return panGesture_.get(); }
    void layoutSubviews() override;
    // The width a label has inside the ring's stroke where it stands.
    double roomInRing(const ui::Label& label) const;

    static constexpr double kTopFont = 10;
    static constexpr double kMiddleFont = 12;
    static constexpr double kBottomFont = 18;
    static constexpr double kSmallestFont = 7;

    long long style() const { return style_; }
    ui::Label* labelTop() const { return labelTop_.get(); }
    ui::Label* labelMiddle() const { return labelMiddle_.get(); }
    ui::Label* labelBottom() const { return labelBottom_.get(); }
    ui::RingProgressView* progress() const { return progress_.get(); }
    bool counting() const { return static_cast<bool>(timer_); }

    std::function<void(ui::GestureState state, ui::Point translation)> handleItemPanChangedEvent;
    std::function<void(long long style)> handleItemTapEvent;

  private:
    void fitLabels();

    std::shared_ptr<ui::Label> labelTop_, labelMiddle_, labelBottom_;
    std::shared_ptr<ui::RingProgressView> progress_;
    std::shared_ptr<ui::PanGestureRecognizer> panGesture_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGesture_;
    std::shared_ptr<foundation::Timer> timer_;
    double sumTime_ = 0;
    double bottomValue_ = 0;
    long long style_ = -1;
};

class MainRingView : public ui::View {
  public:
    explicit MainRingView(const ui::Rect& frame);

    void initializeView();
    void initializeData();
    void loadNewData();
    void panGestureChangedFunction(ui::Point translation, ui::GestureState state);
    void tapExpertView();
    void tapQuestionViewAction();

    std::string feTotal, feSolution, qTotal, qSolution, spTotal, spSolution, qSat, q5MinResponse,
        q2HourSolution;
    std::function<void(long long kind)> displayColumnChartEvent;

    // The panel containers by place: left, middle, right.
    const std::vector<std::shared_ptr<ui::View>>& viewsArray() const { return viewsArray_; }
    RingItem* itemOf(const ui::View& container) const;
    RingItem* solveRingItem() const { return solveRingItem_.get(); }
    RingItem* satisfiedRingItem() const { return satisfiedRingItem_.get(); }
    RingItem* responseRingItem() const { return responseRingItem_.get(); }
    ui::Label* questionNumLabel() const { return questionNumLabel_.get(); }
    ui::Label* findExpertPercentLabel() const { return findExpertPercentLabel_.get(); }
    bool isSwitchOver() const { return isSwitchOver_; }

  private:
    void setupItem(std::shared_ptr<RingItem>& item, ui::View& container, long long style);
    void executionSlide(ui::Point t, bool towardsLeft);
    void executionLeftSlideComplete();
    void executionRightSlideComplete();
    void settle(bool turned);

    std::shared_ptr<ui::View> slideView_, solveBGView_, satisfiedBGView_, responseBGView_;
    std::shared_ptr<RingItem> solveRingItem_, satisfiedRingItem_, responseRingItem_;
    std::shared_ptr<ui::Label> findExpertNumLabel_, findExpertPercentLabel_, questionNumLabel_,
        questionPercentLabel_, shortProNumLabel_, shortProPercentLabel_;
    std::vector<std::shared_ptr<ui::View>> viewsArray_;
    std::vector<ui::Point> viewsCenterArray_;
    long long borderLeftX_ = 0, borderRightX_ = 0;
    long long spacingXL2R_ = 0, spacingXLR2M_ = 0, spacingYLR2M_ = 0;
    bool isSwitchOver_ = false;
};

}  // namespace home
