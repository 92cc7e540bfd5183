/*
 * Switches a page overlay between a progress ring and a failure label, each built on first use and
 * kept for reuse. Showing one takes the other out of the view tree, and the superview link is what
 * the state queries read. The overlay takes no touches itself.
 */
#include "media/VHPhotoLoadingView.h"

#include "platform/ui/Screen.h"

namespace photos {

VHPhotoLoadingView::VHPhotoLoadingView() : ui::View(ui::Screen::main().bounds()) {
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
}

void VHPhotoLoadingView::setFrame(const ui::Rect& frame) {
    (void)frame;
    ui::View::setFrame(ui::Screen::main().bounds());
}

void VHPhotoLoadingView::showLoading() {
    if (failureLabel_) failureLabel_->removeFromSuperview();
    setBackgroundColor(ui::Color::clear());
    if (!progressView_) {
        progressView_ = std::make_shared<ui::CircularProgressView>(ui::Rect{0, 0, 60, 60});
        progressView_->setCenter(bounds().center());
        progressView_->setProgress(0.0001f);
    }
    addSubview(progressView_);
}

void VHPhotoLoadingView::setProgress(float progress) {
    progress_ = progress;
    // The value is stored even while there is no ring. At 1 or more the ring leaves the overlay,
    // but the object is kept so that showLoading() can add it again.
    if (progressView_) {
        progressView_->setProgress(progress);
        if (progress >= 1) progressView_->removeFromSuperview();
    }
}

void VHPhotoLoadingView::showFailure() {
    if (progressView_) progressView_->removeFromSuperview();
    if (!failureLabel_) {
        failureLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, bounds().width(), 44});
        failureLabel_->setCenter(bounds().center());
        failureLabel_->setTextAlignment(ui::TextAlignment::Center);
        failureLabel_->setFont(ui::Font::boldSystem(20));
        failureLabel_->setTextColor(ui::Color::white());
        failureLabel_->setBackgroundColor(ui::Color::clear());
        failureLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                           ui::Autoresizing::FlexibleRightMargin |
                                           ui::Autoresizing::FlexibleTopMargin);
    }
    addSubview(failureLabel_);
}

}  // namespace photos
