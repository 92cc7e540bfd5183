#pragma once
// An image view that plays an animated picture (all frames of a GIF, each
// for its own delay) on the clock, looping as the picture says. Stopped, it
// shows the first frame. Main thread only.

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/media/AnimatedGif.h"
#include "platform/ui/ImageView.h"

namespace ui {

class AnimatedImageView : public ImageView {
  public:
    AnimatedImageView();
    explicit AnimatedImageView(const Rect& frame);
    ~AnimatedImageView() override;

    const media::AnimatedImage& animation() const { return animation_; }
    // Shows the first frame; a playing animation goes on with the new one.
    void setAnimation(media::AnimatedImage animation);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    std::size_t currentFrame() const { return frame_; }
    // Full passes played since the start.
    int completedLoops() const { return loops_; }

  private:
    void showFrame(std::size_t index);
    void scheduleNext();

    media::AnimatedImage animation_;
    std::size_t frame_ = 0;
    int loops_ = 0;
    std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
