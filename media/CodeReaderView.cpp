#include "media/CodeReaderView.h"

namespace photos {

CodeReaderView::CodeReaderView(const ui::Rect& frame, media::CameraSource* camera)
    : ui::ImageView(frame), camera_(camera) {
    setContentMode(ui::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::black());
}

CodeReaderView::~CodeReaderView() {
    stop();
}

media::CameraSource& CodeReaderView::camera() const {
    return camera_ ? *camera_ : media::sharedCamera();
}

void CodeReaderView::start() {
    if (timer_)
        return;
    auto interval = std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(kFrameInterval));
    std::weak_ptr<CodeReaderView> weak =
        std::static_pointer_cast<CodeReaderView>(shared_from_this());
    timer_ = foundation::Timer::scheduled(interval, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock())
            self->tick();
    });
}

void CodeReaderView::stop() {
    if (!timer_)
        return;
    timer_->invalidate();
    timer_.reset();
}

void CodeReaderView::tick() {
    // A read slower than the interval (a large frame, a slow machine) leaves
    // ticks queued behind it; they are dropped, not read back to back.
    const auto now = foundation::Clock::current().now();
    const auto halfInterval = std::chrono::duration_cast<foundation::Clock::Duration>(
        std::chrono::duration<double>(kFrameInterval / 2));
    if (lastReadEnd_ && now - *lastReadEnd_ < halfInterval)
        return;
    readFrame();
    lastReadEnd_ = foundation::Clock::current().now();
}

void CodeReaderView::readFrame() {
    auto frame = camera().capturePhoto();
    if (!frame.isOk())
        return;  // no camera or no picture yet: the view stays as it was
    setImage(*frame);
    ++framesRead_;
    auto symbols = reader_.scan(*frame);
    if (!symbols.isOk() || symbols->empty())
        return;
    if (auto delegate = delegate_.lock())
        delegate->readerViewDidReadSymbols(*this, *symbols, *frame);
}

}  // namespace photos
