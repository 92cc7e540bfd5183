#pragma once
// Moving a view's centre along a path at constant speed ("paced"), on the
// injectable clock, and groups of such moves with a tag and start and stop
// callbacks. The view's centre is what moves: each frame sets it, so
// hit-testing and drawing see the same place. When a group ends its views
// stay where the paths end (a group that is cancelled reports
// finished = false and leaves them where they stood).

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"

namespace ui {

struct KeyframeAnimation {
    std::weak_ptr<View> view;
    Path path;  // in the view's superview coordinates
};

class AnimationGroup : public std::enable_shared_from_this<AnimationGroup> {
  public:
    std::int64_t tag = 0;
    double duration = 0;  // seconds
    std::vector<KeyframeAnimation> animations;
    std::function<void(AnimationGroup&)> onStart;
    std::function<void(AnimationGroup&, bool finished)> onStop;

    // Starts at once. The owner keeps the group while it runs; a group
    // that is let go stops moving without a callback.
    void start();
    void cancel();
    bool running() const { return static_cast<bool>(timer_); }
    // Where every animation stands at `fraction` (0..1) of the duration.
    void apply(double fraction);

  private:
    void finish(bool finished);

    std::shared_ptr<foundation::Timer> timer_;
    foundation::Clock::TimePoint startedAt_{};
};

}  // namespace ui
