#include "platform/ui/AnimatedImageView.h"

#include <chrono>

namespace ui {

namespace {

foundation::Clock::Duration seconds(double s) {
    return std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(s));
}

}  // namespace

AnimatedImageView::AnimatedImageView() : AnimatedImageView(Rect{}) {}

AnimatedImageView::AnimatedImageView(const Rect& frame) : ImageView(frame) {}

AnimatedImageView::~AnimatedImageView() {
    stopAnimating();
}

void AnimatedImageView::setAnimation(media::AnimatedImage animation) {
    const bool playing = isAnimating();
    stopAnimating();
    animation_ = std::move(animation);
    loops_ = 0;
    showFrame(0);
    if (playing)
        startAnimating();
}

void AnimatedImageView::showFrame(std::size_t index) {
    frame_ = index;
    setImage(index < animation_.frames.size() ? animation_.frames[index] : Image());
}

void AnimatedImageView::startAnimating() {
    if (isAnimating() || !animation_.isAnimated())
        return;
    scheduleNext();
}

void AnimatedImageView::stopAnimating() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!animation_.frames.empty())
        showFrame(0);
}

void AnimatedImageView::scheduleNext() {
    const double delay = frame_ < animation_.delays.size() ? animation_.delays[frame_] : 0.1;
    // The view's destructor invalidates the timer, so `this` outlives it.
    timer_ = foundation::Timer::scheduled(seconds(delay), false, [this](foundation::Timer&) {
        std::size_t next = frame_ + 1;
        if (next >= animation_.frames.size()) {
            next = 0;
            ++loops_;
            if (animation_.loopCount > 0 && loops_ >= animation_.loopCount) {
                timer_.reset();
                showFrame(0);
                return;
            }
        }
        showFrame(next);
        scheduleNext();
    });
}

}  // namespace ui
