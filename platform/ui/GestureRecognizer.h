#pragma once
// Gesture recognizers: they watch the touches that land in their view (or a
// subview of it) and run their actions when they recognize a gesture.
//
// As on the phone, a recognizer starts Possible; a discrete one (tap, swipe)
// goes to Ended (recognized) or Failed, a continuous one (long press, pan,
// pinch) goes through Began, Changed... to Ended or Cancelled. Actions run on
// Began, Changed, Ended and Cancelled. When one recognizer recognizes, the
// others watching the same touches fail (or are cancelled) unless a delegate
// lets them recognize together; a recognizer that requires another to fail
// waits for that one to fail. Recognizing cancels the view's own touches
// unless cancelsTouchesInView is off. Timing (double-tap window, long-press
// duration) runs on foundation::Clock::current().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace ui {

class GestureRecognizer;
class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizerDelegate {
  public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
        (void)recognizer;
        return true;
    }
    virtual bool shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) {
        (void)recognizer;
        (void)touch;
        return true;
    }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer& recognizer,
                                               GestureRecognizer& other) {
        (void)recognizer;
        (void)other;
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Action = std::function<void(GestureRecognizer& recognizer)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    void addAction(Action action);
    GestureState state() const { return state_; }
    View* view() const { return view_; }

    bool isEnabled() const { return enabled_; }
    // Disabling a recognizer in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouches_ = cancels; }
    bool delaysTouchesBegan() const { return delaysBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysBegan_ = delays; }

    // This recognizer recognizes only once `other` has failed.
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other);
    // Not owned.
    GestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }

    // The centroid of the touches being tracked (of the last ones, once
    // they ended), in `view`'s coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return touches_.size(); }
    Point locationOfTouch(std::size_t index, const View* view) const;

    // --- For the application's touch delivery ---
    void handleTouches(TouchPhase phase, const Touches& touches, const Event& event);
    // Whether it tracked touches since its last reset.
    bool isActive() const { return active_; }
    bool hasRecognized() const { return recognized_; }
    // Back to Possible, forgetting the gesture in progress.
    virtual void reset();

  protected:
    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);

    // Subclasses move the state; the base class checks the delegate, waits
    // for the recognizers this one requires to fail, makes the others fail,
    // and runs the actions.
    void setState(GestureState state);
    // Runs `fn` after `seconds` on the clock unless the recognizer was reset
    // or changed state meanwhile.
    void after(double seconds, std::function<void()> fn);
    const std::vector<Touch*>& trackedTouches() const { return touches_; }
    // True for a single-finger single-tap recognizer: a control under the
    // finger takes such a tap for itself.
    virtual bool yieldsToControls() const { return false; }

  private:
    friend class View;
    friend class Application;
    friend struct GestureArbiter;

    void applyState(GestureState state);
    void sendActions();
    void dependencyResolved(GestureRecognizer& other, bool failed);

    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    GestureRecognizerDelegate* delegate_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    bool delaysBegan_ = false;
    bool active_ = false;
    bool recognized_ = false;
    std::vector<Touch*> touches_;
    Point lastLocation_;  // window coordinates
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    // A state waiting for required recognizers to fail.
    bool waiting_ = false;
    GestureState waitingState_ = GestureState::Possible;
    std::uint64_t generation_ = 0;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

class TapGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps; }
    int numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(int touches) { fingers_ = touches; }

    // Longest pause between taps and farthest a finger may wander.
    static constexpr double kTapInterval = 0.35;
    static constexpr double kAllowableMovement = 45;

    void reset() override;

  protected:
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    bool yieldsToControls() const override { return taps_ == 1 && fingers_ == 1; }

  private:
    int taps_ = 1;
    int fingers_ = 1;
    int tapsSeen_ = 0;
    int down_ = 0;
    int maxDown_ = 0;
    Point start_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minimumDuration_; }
    void setMinimumPressDuration(double seconds) { minimumDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    int numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(int touches) { fingers_ = touches; }

    void reset() override;

  protected:
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

  private:
    double minimumDuration_ = 0.5;
    double allowableMovement_ = 10;
    int fingers_ = 1;
    int down_ = 0;
    Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;

    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n; }

    // Movement since the gesture began (or since setTranslation), in the
    // coordinate system of `view`.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in `view`'s coordinate system.
    Point velocityInView(const View* view) const;

    // How far a finger moves before a pan begins.
    static constexpr double kHysteresis = 10;

    void reset() override;

  protected:
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    // Whether movement `delta` (window coordinates) may begin the pan; a
    // scroll view's pan refuses directions it cannot scroll.
    virtual bool canBeginWithMovement(Point delta) const {
        (void)delta;
        return true;
    }

  private:
    Point centroid() const;

    int minTouches_ = 1;
    int maxTouches_ = 1 << 20;
    Point origin_;    // window coordinates where the translation is zero
    Point start_;     // where the fingers landed
    Point velocity_;  // window points per second
    Point lastPoint_;
    foundation::Clock::TimePoint lastTime_{};
};

class PinchGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;

    double scale() const { return scale_; }
    void setScale(double scale);
    // Scale per second.
    double velocity() const { return velocity_; }

    void reset() override;

  protected:
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

  private:
    double spread() const;

    double scale_ = 1;
    double velocity_ = 0;
    double initialSpread_ = 0;
    double baseScale_ = 1;
    foundation::Clock::TimePoint lastTime_{};
};

class SwipeGestureRecognizer : public GestureRecognizer {
  public:
    struct Direction {
        enum : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };
    };
    using GestureRecognizer::GestureRecognizer;

    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    int numberOfTouchesRequired() const { return fingers_; }
    void setNumberOfTouchesRequired(int touches) { fingers_ = touches; }

    // A swipe covers this distance within kMaximumDuration, mostly in one
    // direction.
    static constexpr double kMinimumDistance = 50;
    static constexpr double kMaximumDuration = 0.5;

    void reset() override;

  protected:
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

  private:
    unsigned direction_ = Direction::Right;
    int fingers_ = 1;
    Point start_;
    foundation::Clock::TimePoint startTime_{};
};

}  // namespace ui
