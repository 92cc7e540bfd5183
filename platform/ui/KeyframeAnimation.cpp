#include "platform/ui/KeyframeAnimation.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/Alive.h"
#include "platform/ui/PathMeasure.h"

namespace ui {

void AnimationGroup::start() {
    cancel();
    startedAt_ = foundation::Clock::current().now();
    if (onStart)
        onStart(*this);
    apply(0);
    if (duration <= 0) {
        finish(true);
        return;
    }
    auto weak = ui::alive(this);
    timer_ = foundation::Timer::scheduled(
        std::chrono::microseconds(16667), true, [weak](foundation::Timer&) {
            auto group = weak.lock();
            if (!group)
                return;
            const double elapsed = std::chrono::duration<double>(
                                       foundation::Clock::current().now() - group->startedAt_)
                                       .count();
            const double fraction = std::min(elapsed / group->duration, 1.0);
            group->apply(fraction);
            if (fraction >= 1)
                group->finish(true);
        });
}

void AnimationGroup::cancel() {
    if (timer_)
        finish(false);
}

void AnimationGroup::apply(double fraction) {
    for (const KeyframeAnimation& animation : animations) {
        auto view = animation.view.lock();
        if (!view)
            continue;
        const PathMeasure measure(animation.path);
        view->setCenter(measure.pointAt(measure.length() * std::clamp(fraction, 0.0, 1.0)));
    }
}

void AnimationGroup::finish(bool finished) {
    if (timer_)
        timer_->invalidate();
    timer_.reset();
    auto keep = weak_from_this().lock();  // alive until the callback returned
    if (onStop)
        onStop(*this, finished);
}

}  // namespace ui
