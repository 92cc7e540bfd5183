#pragma once
// The progress and failure overlay of a browser page: a progress ring while
// a remote picture loads; on failure the ring goes and an empty label stays.

#include <memory>

#include "platform/ui/CircularProgressView.h"
#include "platform/ui/Label.h"

namespace photos {

class VHPhotoLoadingView : public ui::View {
  public:
    VHPhotoLoadingView();

    // Always the main screen's bounds, whatever frame it is given.
    void setFrame(const ui::Rect& frame);

    float progress() const { return progress_; }
    void setProgress(float progress);
    void showLoading();
    void showFailure();

    ui::CircularProgressView* progressView() const { return progressView_.get(); }
    ui::Label* failureLabel() const { return failureLabel_.get(); }
    bool isShowingProgress() const { return progressView_ && progressView_->superview() == this; }
    bool isShowingFailure() const { return failureLabel_ && failureLabel_->superview() == this; }

  private:
    float progress_ = 0;
    std::shared_ptr<ui::CircularProgressView> progressView_;
    std::shared_ptr<ui::Label> failureLabel_;
};

}  // namespace photos
