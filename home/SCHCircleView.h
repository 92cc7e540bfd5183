#pragma once
// A rotating circle menu: a few cells placed evenly on a circle, each drawn
// at a size that depends on its place; the user turns the ring by dragging
// (it follows the finger, then snaps onto the nearest slots) or by tapping a
// cell (it turns slot by slot until that cell stands on the first slot).
// Cells come from a data source; touches and drags go to a delegate.
//
// Angles are radians measured from the point straight below the centre,
// growing towards the right: the point of angle a is (cx + r·sin a,
// cy + r·cos a). Slot i lies at normalise(i·α + deviation), α = 2π / n.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace home {

class SCHCircleView;

// A move group that knows which cell it carries.
class SCHAnimationGroup : public ui::AnimationGroup {
  public:
    std::int64_t animation_tag = 0;
};

class SCHCircleViewCell : public ui::View {
  public:
    using ui::View::View;
    double scale = 1;
    ui::Point view_point;
    double radian = 0;
    double animation_radian = 0;
    double current_radian = 0;
    double current_animation_radian = 0;
    double current_scale = 1;
};

// The concrete cell: a picture over a name, with a tap that reports the
// cell's tag.
class viewCell : public SCHCircleViewCell {
  public:
    explicit viewCell(const ui::Rect& frame = {});
    void updateSubViewSize();
    void addTapGes();
    void removeTapGes();
    bool takesTaps() const { return tapEnabled_; }
    void handleSingleTap();

    std::shared_ptr<ui::ImageView> image_view;
    std::shared_ptr<ui::Label> nameLabel;
    std::function<void(long long tag)> handleTapGesEvent;

  private:
    std::shared_ptr<ui::TapGestureRecognizer> tapGes_;
    bool tapEnabled_ = true;
};

class SCHCircleViewDataSource {
  public:
    virtual ~SCHCircleViewDataSource() = default;
    virtual std::optional<long long> numberOfCellInCircleView(SCHCircleView&) { return {}; }
    virtual std::optional<double> radiusOfCircleView(SCHCircleView&) { return {}; }
    virtual std::optional<ui::Point> centerOfCircleView(SCHCircleView&) { return {}; }
    virtual std::shared_ptr<SCHCircleViewCell> cellAtIndex(SCHCircleView&, long long) {
        return nullptr;
    }
    virtual std::optional<double> deviationRadianOfCircleView(SCHCircleView&) { return {}; }
    virtual std::optional<double> scaleOfCircleViewCell(SCHCircleView&) { return {}; }
    virtual std::optional<double> dragSensitivityOfCircleViewCell(SCHCircleView&) { return {}; }
};

class SCHCircleViewDelegate {
  public:
    virtual ~SCHCircleViewDelegate() = default;
    virtual void touchEndCircleViewCell(SCHCircleViewCell*, long long) {}
    virtual void dragBeginCircleViewCell(SCHCircleViewCell*, long long) {}
    virtual void dragingCircleViewCell(SCHCircleViewCell*, long long) {}
    // After the snap, with no cell and index -1.
    virtual void dragEndCircleViewCell(SCHCircleViewCell*, long long) {}
    virtual void dragCancelCircleViewCell(SCHCircleViewCell*, long long) {}
    virtual void dragFailCircleViewCell(SCHCircleViewCell*, long long) {}
};

class SCHCircleView : public ui::View {
  public:
    enum TouchStyle { kRoll = 1, kDelayRoll = 2, kNoRoll = 4 };
    enum ShowStyle { kShowDefault = 1, kShowDiffuse = 2, kShowWinding = 4 };

    explicit SCHCircleView(const ui::Rect& frame = {});

    int show_circle_style = kShowDefault;
    int touch_circle_style = kRoll;
    SCHCircleViewDataSource* circle_view_data_source = nullptr;
    SCHCircleViewDelegate* circle_view_delegate = nullptr;

    void reloadData();
    void addLongPressGes();
    void removeLongPressGes();
    void addPanGes();
    void removePanGes();
    bool panEnabled() const { return panEnabled_; }
    bool longPressEnabled() const { return longPressEnabled_; }
    void pressedLong();

    // The moves of a drag, with the location in this view.
    void cellDidEnterMoveMode(ui::Point location);
    void cellDidMoved(ui::Point location);
    void cellDidEndMoved(ui::Point location);
    void cellDidCancelMoved(ui::Point location);
    // A tap on cell `index`, by the touch style.
    void cellTouchEnd(long long index);

    long long currentIndex() const { return current_index_; }
    const std::vector<std::shared_ptr<SCHCircleViewCell>>& cells() const { return cells_; }
    bool isAnimating() const { return is_single_tap_animation_ || is_drag_animation_; }
    double averageRadian() const { return average_radina_; }
    double deviationRadian() const { return deviation_Radian_; }

    // --- Angle operations ---
    static double getRadinaByRadian(double a);
    static double getAnimationRadianByRadian(double a);
    static ui::Point getPointByRadian(double a, ui::Point centre, double radius);
    static double getScaleByRadina(double a, double originScale, double deviation);
    static double schAtan2f(double dx, double dy);
    // The snap of a ring whose cell 0 stands at `radian`: the slot-0 index
    // that results, whether the turn runs clockwise, and its duration in s.
    struct Snap {
        long long currentIndex;
        bool clockwise;
        double duration;
    };
    static Snap snapFor(double radian, double deviation, long long n);

  private:
    void load();
    void show();
    void turnBy(ui::Point from, ui::Point to);
    void reviseCirclePoint();
    void rollPass();
    void settleAll();
    // Moves every cell (i + current) onto slot (i + shift) in one group.
    void moveAll(long long shift, bool clockwise, double duration,
                 std::function<void()> then);

    std::vector<std::shared_ptr<SCHCircleViewCell>> cells_;
    long long number_of_circle_cell_ = 0;
    ui::Point center_point_;
    double radius_ = 90;
    double deviation_Radian_ = 0;
    double scale_ = 0.4;
    double drag_sensitivity_ = 1;
    double average_radina_ = 0;
    long long current_index_ = 0;
    ui::Point drag_point_;
    bool is_draging_ = false;
    bool is_single_tap_animation_ = false;
    bool is_drag_animation_ = false;
    bool is_clockwise_ = true;
    // The rotation in flight, per view.
    long long remaining_steps_ = 0;
    std::shared_ptr<SCHAnimationGroup> group_;
    std::shared_ptr<ui::PanGestureRecognizer> panGes_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGes_;
    bool panEnabled_ = false;
    bool longPressEnabled_ = false;
};

}  // namespace home
