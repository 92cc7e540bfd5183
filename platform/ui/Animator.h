#pragma once
// Animations of view properties on the injectable clock.
//
// As on the phone, the changes made inside an animations block take effect
// at once on the views (their model values); what is on screen moves from
// the old value to the new one over the duration, which the renderer reads
// from View::presentation(). The completion runs on the main queue when the
// duration (after the delay) has passed on foundation::Clock::current(), so
// a test steps through an animation with a VirtualClock.
//
// Animated properties: frame (centre and bounds), bounds, centre, transform,
// alpha and background colour. A new animation of a property replaces the
// running one, starting from what is on screen; an animation whose every
// property was replaced (or that was cancelled) completes at once with
// finished = false. A block that changes nothing completes at once with
// finished = true. While a view animates it takes no touches unless the
// options allow them.

#include <cstddef>
#include <functional>
#include <variant>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

class Animator {
  public:
    enum class Curve { EaseInOut, EaseIn, EaseOut, Linear };
    struct Options {
        double delay = 0;
        Curve curve = Curve::EaseInOut;
        bool allowUserInteraction = false;
    };
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, Animations animations, Completion completion = {});
    static void animate(double duration, double delay, Curve curve, Animations animations,
                        Completion completion = {});
    static void animate(double duration, const Options& options, Animations animations,
                        Completion completion = {});
    // A transition of `view`'s content: the changes of the block animate as
    // with animate().
    static void transition(View& view, double duration, const Options& options,
                           Animations animations, Completion completion = {});
    // Changes made in the block show at once, even inside another
    // animations block.
    static void performWithoutAnimation(const Animations& changes);
    // Stops the view's animations: it shows its model values, and
    // completions whose every property stopped run with finished = false.
    static void cancelAnimations(View& view);
    static bool isAnimating(const View& view);
    // Animations that have not completed yet.
    static std::size_t runningCount();
    // Forgets every animation without completing any (between tests, whose
    // clocks go away with their pending completions).
    static void reset();

    // The eased progress (0...1) at time fraction t (0...1).
    static double curveValue(Curve curve, double t);

    // --- For View ---
    // Inside an animations block (not inside performWithoutAnimation).
    static bool isCapturing();
    enum class Property { Center, Bounds, Transform, Alpha, BackgroundColor };
    using Value = std::variant<Point, Rect, AffineTransform, double, Color>;
    static void willChange(View& view, Property property, const Value& to);
    static void applyPresentation(const View& view, View::Presentation& presentation);
    static bool allowsInteraction(const View& view);
    static void viewDestroyed(View* view);
    static void viewLostAnimation(View* view);
};

}  // namespace ui
