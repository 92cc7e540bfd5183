#pragma once
// The circular launcher: the home tab's three actions as cells of the
// rotating circle menu. The cell on the top slot is hidden; a long press
// reveals it and lets the user turn the ring, and the cell that comes to
// rest on the top slot hides again five seconds later. Taps report the same
// three actions as the action launcher. The home screen can install it in
// place of that launcher but does not.

#include <functional>
#include <memory>

#include "home/SCHCircleView.h"
#include "platform/foundation/DispatchQueue.h"

namespace home {

class TDRotateView : public ui::View,
                     public SCHCircleViewDataSource,
                     public SCHCircleViewDelegate {
  public:
    TDRotateView();
    ~TDRotateView() override;

    // Fills `container`; without one nothing happens.
    void initWithBySuperView(ui::View* container);

    std::function<void()> handleTapFindExpertEvent;
    std::function<void()> handleTapAskQueEvent;
    std::function<void()> handleTapShortProEvent;
    std::function<void(long long first, long long second)> handleUpdateTabbarEvent;

    SCHCircleView* circleView() const { return circleView_.get(); }
    // The hide of the top cell pending after a settle.
    bool hidePending() const { return hideGeneration_ != 0 && pendingHide_; }

    // SCHCircleViewDataSource
    std::optional<long long> numberOfCellInCircleView(SCHCircleView&) override { return 3; }
    std::optional<ui::Point> centerOfCircleView(SCHCircleView&) override;
    std::optional<double> radiusOfCircleView(SCHCircleView&) override;
    std::optional<double> deviationRadianOfCircleView(SCHCircleView&) override;
    std::optional<double> scaleOfCircleViewCell(SCHCircleView&) override { return 0.6; }
    std::optional<double> dragSensitivityOfCircleViewCell(SCHCircleView&) override { return 2; }
    std::shared_ptr<SCHCircleViewCell> cellAtIndex(SCHCircleView&, long long index) override;

    // SCHCircleViewDelegate
    void dragBeginCircleViewCell(SCHCircleViewCell*, long long) override { onDragMessage(); }
    void dragingCircleViewCell(SCHCircleViewCell*, long long) override { onDragMessage(); }
    void dragCancelCircleViewCell(SCHCircleViewCell*, long long) override { onDragMessage(); }
    void dragFailCircleViewCell(SCHCircleViewCell*, long long) override { onDragMessage(); }
    void dragEndCircleViewCell(SCHCircleViewCell*, long long) override;

    void hiddenAnimationTopCell(SCHCircleViewCell& cell);
    void updateViewCellReceiveTapEventByIndex(long long index);
    void updateTabbarByIndex(long long index);

  private:
    void onDragMessage();
    void cancelPendingHide() { ++hideGeneration_, pendingHide_ = false; }

    std::shared_ptr<SCHCircleView> circleView_;
    std::shared_ptr<ui::View> lockGesView_;
    unsigned hideGeneration_ = 1;
    bool pendingHide_ = false;
};

}  // namespace home
