#pragma once
// The full-screen movie player: the video's pictures go to an image view as
// the clock reaches their times, its sound to a sink of the audio port, and
// "完成" closes it. It plays once and stays on the last picture; a file that
// cannot be read shows its error instead.
//
// A video still downloading plays from the file as it arrives, and one named
// by the file server's address is read from the server as it plays: its pictures
// are decoded on a thread of their own a few ahead, the first one shows as
// soon as it is there, and the clock starts once enough are ready; when the
// pictures run out before the download, it waits ("正在缓冲…") and goes on
// where it stopped. Its sound is decoded in the same pass and goes to the
// sink as it comes, following the pictures' clock: it pauses and resumes
// with them, and a chunk that would play early or late is padded or cut to
// its time.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "platform/video/VideoFrameReader.h"

namespace av {
class AudioSink;
}
namespace video {
class FramePump;
class GrowingFile;
}  // namespace video

namespace photos {

class MoviePlayerViewController : public ui::ViewController {
  public:
    // No movie yet: `setContentURL` gives it before it plays.
    MoviePlayerViewController();
    // A file path, a "file://" address or an http address of the file server.
    explicit MoviePlayerViewController(std::string url);
    // `url` is the file server's address of `download`, which is arriving.
    MoviePlayerViewController(std::string url, std::shared_ptr<video::GrowingFile> download);
    ~MoviePlayerViewController() override;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void play();
    void stop();
    void doneAction();

    const std::string& url() const { return url_; }
    // The movie of the next `play` (a download given at creation stays).
    void setContentURL(std::string url) { url_ = std::move(url); }
    bool isPlaying() const { return timer_ != nullptr; }
    bool hasFinished() const { return finished_; }
    // Waiting for more of a download before (or while) playing.
    bool isBuffering() const { return buffering_; }
    const std::shared_ptr<video::GrowingFile>& download() const { return download_; }
    int framesShown() const { return framesShown_; }
    // Seconds of the last picture shown.
    double position() const { return position_; }
    ui::ImageView* imageView() const { return imageView_.get(); }
    ui::Label* messageLabel() const { return message_.get(); }
    // The sound's sink while it plays; null for a silent video.
    const std::shared_ptr<av::AudioSink>& sink() const { return sink_; }

  private:
    void tick();
    // A download, or the file server's address, decoded on a thread.
    void playPumped();
    void tickDownload();
    void setBuffering(bool buffering);
    // Moves the decoded sound into the sink, placed at its time on the
    // clock, which stands at `clock` seconds; `all`: however much the sink
    // already holds.
    void feedSound(double clock, bool all);
    void finish();
    void showError(const std::string& text);
    // A short text in the middle of the picture; empty hides it.
    void showMessage(const std::string& text);

    std::string url_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Button> done_;
    std::shared_ptr<ui::Label> message_;
    std::unique_ptr<video::VideoFrameReader> reader_;
    std::optional<video::VideoFrame> pending_;
    std::shared_ptr<foundation::Timer> timer_;
    std::shared_ptr<av::AudioSink> sink_;
    std::shared_ptr<video::GrowingFile> download_;
    std::unique_ptr<video::FramePump> pump_;
    bool buffering_ = false;
    // The clock's time at which the sound queued in the sink ends.
    double soundEnd_ = 0;
    bool soundFailed_ = false;
    foundation::Clock::TimePoint started_{};
    int framesShown_ = 0;
    double position_ = 0;
    bool finished_ = false;
};

}  // namespace photos
