#pragma once
// The camera reader: shows the camera's frames and reads codes in them as
// they arrive, reporting what it reads to its delegate. Frames come from the
// camera port (media::sharedCamera() unless another is given), one every
// kFrameInterval on the clock, on the main thread; a 640 x 480 frame is read
// in a few milliseconds. The whole frame is read. Ticks that queued up
// behind a slower read are dropped.
//
// The reader's cache is on, so a code held in view is reported once; a
// stopped reader that starts again has its cache flushed by its owner when
// the same code should count again.

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/media/CameraSource.h"
#include "platform/media/CodeReader.h"
#include "platform/ui/ImageView.h"

namespace photos {

class CodeReaderView;

class CodeReaderViewDelegate {
  public:
    virtual ~CodeReaderViewDelegate() = default;
    // Codes newly read in one frame, first as the reader found them first;
    // the picture is that frame.
    virtual void readerViewDidReadSymbols(CodeReaderView& reader,
                                          const std::vector<media::DecodedSymbol>& symbols,
                                          const media::Image& frame) = 0;
};

class CodeReaderView : public ui::ImageView {
  public:
    static constexpr double kFrameInterval = 0.1;  // seconds

    // Null camera: the process's shared camera.
    explicit CodeReaderView(const ui::Rect& frame, media::CameraSource* camera = nullptr);
    ~CodeReaderView() override;

    void setReaderDelegate(std::weak_ptr<CodeReaderViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void start();
    void stop();
    bool isRunning() const { return timer_ != nullptr; }
    void flushCache() { reader_.flushCache(); }
    // Reads one frame now (what each tick does).
    void readFrame();
    std::size_t framesRead() const { return framesRead_; }

  private:
    media::CameraSource& camera() const;
    void tick();

    media::CameraSource* camera_;
    media::CodeReader reader_{/*cacheResults=*/true};
    std::weak_ptr<CodeReaderViewDelegate> delegate_;
    std::shared_ptr<foundation::Timer> timer_;
    std::size_t framesRead_ = 0;
    std::optional<foundation::Clock::TimePoint> lastReadEnd_;
};

}  // namespace photos
