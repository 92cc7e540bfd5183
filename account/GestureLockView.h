#pragma once
// The gesture-pattern view: nine nodes, three per row, that a finger joins in
// one stroke. While the finger moves, the touched nodes show their selected
// picture and a line runs through them to the finger; when it lifts, the view
// reports the pattern (the nodes' numbers 0 to 8, row by row, in the order
// touched, joined by ",") and clears itself. A stroke that touched no node
// reports nothing. A node is touched once per stroke.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace account {

class GestureLockView;

class GestureLockViewDelegate {
  public:
    virtual ~GestureLockViewDelegate() = default;
    virtual void gestureLockViewDidEndWithPasscode(GestureLockView& view,
                                                   const std::string& passcode) = 0;
};

class GestureLockView : public ui::View {
  public:
    static constexpr int kNodeCount = 9;

    GestureLockView();
    explicit GestureLockView(const ui::Rect& frame);

    // Not owned.
    void setDelegate(GestureLockViewDelegate* delegate) { delegate_ = delegate; }

    void setNormalGestureNodeImage(ui::Image image);
    void setSelectedGestureNodeImage(ui::Image image);
    void setLineColor(const ui::Color& color);
    void setLineWidth(double width);
    double lineWidth() const { return lineWidth_; }
    const ui::Color& lineColor() const { return lineColor_; }
    // The grid is laid out inside the bounds less these insets.
    void setContentInsets(const ui::EdgeInsets& insets);
    const ui::EdgeInsets& contentInsets() const { return insets_; }

    // Where node `index` sits, in the view's coordinates.
    ui::Rect nodeFrame(int index) const;
    // The nodes of the stroke under way, in order.
    const std::vector<int>& selectedNodes() const { return selected_; }

    // The pattern text of node numbers.
    static std::string passcodeFor(const std::vector<int>& nodes);

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::Touches& touches, const ui::Event& event) override;
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

  private:
    void track(ui::Point point);
    int nodeAt(ui::Point point) const;
    void reset();

    GestureLockViewDelegate* delegate_ = nullptr;
    ui::Image normalImage_;
    ui::Image selectedImage_;
    ui::Color lineColor_ = ui::Color::rgb255(36, 213, 150);
    double lineWidth_ = 2;
    ui::EdgeInsets insets_;
    std::vector<int> selected_;
    bool tracking_ = false;
    ui::Point finger_;
};

}  // namespace account
