#pragma once
// A view that shows a part of a larger content and moves over it: dragged
// with a finger (its pan recognizer), thrown and slowing down, snapping to
// pages, bouncing at the edges, and zooming one content view with two fingers.
// The content offset is the bounds origin. Moving animations run in ticks
// of 1/60 s on the clock, so the delegate hears scrollViewDidScroll along the
// way and a test steps through them with a VirtualClock.

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
    // `velocity` in points per millisecond, positive towards larger offsets;
    // the delegate may move where the deceleration ends.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, Point velocity,
                                           Point* targetContentOffset) {
        (void)scrollView;
        (void)velocity;
        (void)targetContentOffset;
    }
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
        (void)scrollView;
        (void)willDecelerate;
    }
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
        (void)scrollView;
        return true;
    }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
    // The subview that zooming scales; null: no zooming.
    virtual View* viewForZooming(ScrollView& scrollView) {
        (void)scrollView;
        return nullptr;
    }
    virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) {
        (void)scrollView;
        (void)view;
    }
    virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }
    virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
        (void)scrollView;
        (void)view;
        (void)scale;
    }
};

class ScrollView : public View {
  public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // --- Content ---
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset) { setContentOffset(offset, false); }
    // Animated: 0.3 s, then scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    const EdgeInsets& contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& inset);
    const EdgeInsets& scrollIndicatorInsets() const { return indicatorInset_; }
    void setScrollIndicatorInsets(const EdgeInsets& inset) { indicatorInset_ = inset; }
    // The offsets the content may rest at.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls the least needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // What a tap on the status bar does.
    bool scrollToTop();

    // --- Behaviour ---
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool value) { showsVertical_ = value; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool value) { showsHorizontal_ = value; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool value) { scrollsToTop_ = value; }

    // --- Zoom ---
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double scale) { minZoom_ = scale; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double scale) { maxZoom_ = scale; }
    // Zooms so that `rect` (in the zooming view's coordinates) fills the view.
    void zoomToRect(const Rect& rect, bool animated);
    bool bouncesZoom() const { return bouncesZoom_; }
    void setBouncesZoom(bool value) { bouncesZoom_ = value; }

    // --- State ---
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isZooming() const { return zooming_; }
    // Stops a deceleration or scrolling animation where it is.
    void stopScrolling();

    ScrollViewDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }
    PinchGestureRecognizer* pinchGestureRecognizer() const { return pinch_.get(); }

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

    // How long the throw of a flick lasts, at most.
    static constexpr double kDecelerationMaxDuration = 2.0;
    static constexpr double kScrollAnimationDuration = 0.3;
    static constexpr double kTick = 1.0 / 60;

  protected:
    // A finger landed on or left the content (a landing stops a throw).
    void fingerDown();
    void fingerUp() { tracking_ = false; }
    // The offset moved (by any means); the table lays out its rows here.
    virtual void contentOffsetDidChange() {}
    void boundsSizeDidChange(Size oldSize) override;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

  private:
    class Pan;
    void setup();
    void applyOffset(Point offset);
    Point clampOffset(Point p) const;
    // Offset for the finger at translation `t` from where the drag began,
    // with the rubber band beyond the edges.
    Point dragOffset(Point t) const;
    void panChanged(GestureRecognizer& g);
    void pinchChanged(GestureRecognizer& g);
    Point pageTarget(Point from, Point velocity) const;
    // Moves to `target` over `seconds` in ticks; `deceleration` picks the
    // callbacks at the end.
    void animateTo(Point target, double seconds, bool deceleration);
    void finishAnimation(bool completed);
    void zoomTo(double scale, Point anchorInView);
    void updateZoomContent();

    Size contentSize_;
    EdgeInsets inset_;
    EdgeInsets indicatorInset_;
    bool scrollEnabled_ = true;
    bool paging_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    double zoomScale_ = 1;
    double minZoom_ = 1;
    double maxZoom_ = 1;
    bool bouncesZoom_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    bool animating_ = false;
    ScrollViewDelegate* delegate_ = nullptr;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    Point dragStart_;
    // The finger's translation as last applied.
    Point dragTranslation_;
    double zoomStart_ = 1;

    // The running move: from, to, start time and duration.
    std::shared_ptr<foundation::Timer> ticker_;
    Point animFrom_;
    Point animTo_;
    foundation::Clock::TimePoint animStart_{};
    double animSeconds_ = 0;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace ui
