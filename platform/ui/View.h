#pragma once
// A rectangle on screen and the root of everything shown.
//
// A view owns its subviews (shared) and knows its superview without owning
// it; the last subview is drawn on top. Its frame is where it sits in the
// superview; its bounds are its own coordinate system (the bounds origin is
// what a scroll view scrolls). Geometry is kept as the phone keeps it:
// centre, bounds and transform, the frame being derived from them.
//
// Views draw nothing themselves on a screen: drawHierarchy() describes the
// tree to a GraphicsContext (background, rounded corners, border, clipping,
// alpha, then each view's draw()), which the render layer implements.
// Property changes mark the window for redrawing; setNeedsLayout() asks
// for layoutSubviews() before the next drawing (or layoutIfNeeded()).
//
// Views belong to the main thread. Create them with std::make_shared.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class GestureRecognizer;
class GraphicsContext;
class ViewController;
class Window;

// Which parts of a view grow with its superview's bounds.
struct Autoresizing {
    enum : unsigned {
        None = 0,
        FlexibleLeftMargin = 1u << 0,
        FlexibleWidth = 1u << 1,
        FlexibleRightMargin = 1u << 2,
        FlexibleTopMargin = 1u << 3,
        FlexibleHeight = 1u << 4,
        FlexibleBottomMargin = 1u << 5,
    };
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where content of `contentSize` goes in `bounds` for a content mode.
Rect contentRect(ContentMode mode, Size contentSize, const Rect& bounds);

class View : public Responder, public std::enable_shared_from_this<View> {
  public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // --- Geometry ---
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);

    // --- Hierarchy ---
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adding a view that has a superview moves it; adding it again to the same
    // superview brings it to the front.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(std::size_t a, std::size_t b);
    bool isDescendantOf(const View* view) const;
    // This view or the first match of its subtree, depth first in subview
    // order; null when none.
    View* viewWithTag(int tag);
    Window* window() const;
    // The shared pointer its owner holds (null for a view not made shared).
    std::shared_ptr<View> sharedView() { return weak_from_this().lock(); }

    // --- Appearance ---
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // Clear by default.
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // Tint of the view and its subtree, from the nearest ancestor that set
    // one (the system blue by default).
    Color tintColor() const;
    void setTintColor(const Color& color);

    // --- Touches ---
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    // The deepest visible, interactive view containing `point` (in this
    // view's coordinates), front to back; null when none.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // --- Gestures ---
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // --- Layout ---
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs layoutSubviews() here and below wherever it was asked for.
    void layoutIfNeeded();
    // Places subviews; the default does nothing (autoresizing has already run
    // when the bounds changed).
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; the default is its own.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();

    // --- Drawing ---
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // The content of the view in its bounds' coordinates, above its
    // background and below its subviews and border. The default draws nothing.
    virtual void draw(GraphicsContext& context, const Rect& rect);
    // Draws this view and its visible subtree at its presentation values,
    // with the context's origin at the superview's bounds origin.
    void drawHierarchy(GraphicsContext& context);

    // --- Animation ---
    // What is on screen now: the model values, or the in-between values of
    // a running animation.
    struct Presentation {
        Point center;
        Rect bounds;
        AffineTransform transform;
        double alpha = 1;
        Color backgroundColor;
        Rect frame() const;
    };
    Presentation presentation() const;

    // --- Coordinates ---
    // Null `view`: the window's coordinates.
    Point convertPoint(Point point, const View* toView) const;
    Point convertPointFrom(Point point, const View* fromView) const;
    Rect convertRect(const Rect& rect, const View* toView) const;
    Rect convertRectFrom(const Rect& rect, const View* fromView) const;

    // --- Responder ---
    // Makes the first responder in this view's subtree (this view included)
    // resign; `force` resigns it even when it refuses. True when none is
    // left there.
    bool endEditing(bool force);
    Responder* nextResponder() const override;
    // The controller whose root view this is.
    ViewController* viewController() const { return viewController_; }

  protected:
    // Hierarchy hooks, in the phone's order.
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) { (void)newWindow; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }
    // The bounds size changed (after autoresizing of the subviews).
    virtual void boundsSizeDidChange(Size oldSize) { (void)oldSize; }
    // setHidden() changed the flag.
    virtual void hiddenDidChange() {}
    // Marks the whole window for redrawing.
    void invalidate();
    // Marks only this view's box (what its draw() and its clipped subtree
    // can reach) for redrawing.
    void invalidateBox();
    // How far past its box an unclipped view's drawing may reach (a shadow,
    // an overhanging glyph).
    static constexpr double kOverhang = 8;

  private:
    friend class ViewController;
    friend class Animator;
    friend class Window;
    friend class Application;

    // Local point to the superview's bounds coordinates.
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;
    void resizeSubviews(Size oldSize);
    void notifyWindowChange(Window* from, Window* to, bool after);
    void detachFromSuperview();

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    ViewController* viewController_ = nullptr;

    int tag_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tintColor_;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    // Animations of this view run in the animator (presentation() asks it).
    int runningAnimations_ = 0;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
