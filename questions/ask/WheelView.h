#pragma once
// One column of the older systems' wheel picker: the rows stand on a
// turning cylinder, 20 degrees apart, the centre row chosen; rows a quarter
// turn or more away are hidden, so at most nine show. A slow release
// settles on the nearest row at once; a fast one keeps turning, slowing by
// 2.9 on each pass, a row at a time, until it stops.

#include <memory>
#include <numbers>
#include <vector>

#include "platform/ui/Alive.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace questions {

class WheelView;

class WheelViewDelegate {
  public:
    virtual ~WheelViewDelegate() = default;
    virtual int numberOfRowsOfWheelView(WheelView& wheel) = 0;
    virtual std::shared_ptr<ui::View> viewForRowAtIndex(WheelView& wheel, int index) = 0;
    virtual double rowWidthInWheelView(WheelView& wheel) = 0;
    virtual double rowHeightInWheelView(WheelView& wheel) = 0;
    virtual void wheelViewDidScroller(WheelView&) {}
    virtual void didSelectedRowAtIndex(WheelView&, int) {}
};

class WheelView : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    static constexpr double kStep = std::numbers::pi / 9;
    // Released faster than this (points per second) the wheel keeps turning.
    static constexpr double kFastRelease = 950;
    static constexpr double kSlowdown = 2.9;

    explicit WheelView(ui::Rect frame);
    ~WheelView() override;

    WheelViewDelegate* delegate() const { return delegate_; }
    void setDelegate(WheelViewDelegate* delegate) { delegate_ = delegate; }
    int currentIndex() const { return currentIndex_; }
    void setCurrentIndex(int index) { currentIndex_ = index; }
    int viewsNum() const { return viewsNum_; }
    void setIdleDuration(int seconds) { idleDuration_ = seconds; }

    void reloadData() { loadViews(); }
    void loadViews();
    // Puts a row view on the cylinder at the place of row `index`.
    void layoutView(ui::View& view, int index, bool animated, double duration);
    // Turns a row view by `delta` from where it stands (no selection report).
    void layoutViewByAngle(ui::View& view, double delta, bool animated, double duration);
    void panwheel(ui::PanGestureRecognizer& pan);
    // One pass of turning at `velocity` points per second.
    void animateViewsWithVelocity(double velocity);

    const std::vector<std::shared_ptr<ui::View>>& rowViews() const { return views_; }
    double angleOfRow(int row) const;
    bool isDecelerating() const { return toDescelerate_; }
    bool isRearranging() const { return toRearrange_; }
    // The turn shared by every wheel since the last row change.
    static double accumulatedRotation();

    bool shouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                       ui::GestureRecognizer& other) override;

  private:
    int rowOf(const ui::View& view) const;
    void place(ui::View& view, double angle, bool animated, double duration);

    WheelViewDelegate* delegate_ = nullptr;
    int currentIndex_ = 0;
    int viewsNum_ = 0;
    std::vector<std::shared_ptr<ui::View>> views_;
    std::vector<double> viewsAngles_;
    std::vector<ui::View*> originalPositionedViews_;
    bool toDescelerate_ = false;
    bool toRearrange_ = false;
    int idleDuration_ = 0;
    ui::Lifetime lifetime_;
};

}  // namespace questions
