#include "media/MoviePlayerViewController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>

#include "app/DownloadAddress.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioSink.h"
#include "platform/av/AudioSystem.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/video/FramePump.h"
#include "platform/video/GrowingFile.h"

namespace photos {

namespace {

std::string localPath(const std::string& url) {
    constexpr std::string_view kFileScheme = "file://";
    if (url.rfind(kFileScheme, 0) == 0)
        return url.substr(kFileScheme.size());
    if (url.find("://") != std::string::npos)
        return {};
    return url;
}

}  // namespace

MoviePlayerViewController::MoviePlayerViewController() = default;

MoviePlayerViewController::MoviePlayerViewController(std::string url) : url_(std::move(url)) {}

MoviePlayerViewController::MoviePlayerViewController(std::string url, std::shared_ptr<video::GrowingFile> download)
    : url_(std::move(url)), download_(std::move(download)) {}

MoviePlayerViewController::~MoviePlayerViewController() {
    if (timer_)
        timer_->invalidate();
    if (sink_)
        sink_->close();
    pump_.reset();
}

void MoviePlayerViewController::loadView() {
    ui::ViewController::loadView();
    const ui::Rect b = view()->bounds();
    view()->setBackgroundColor(ui::Color::black());
    imageView_ = std::make_shared<ui::ImageView>(b);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    view()->addSubview(imageView_);
    message_ = std::make_shared<ui::Label>(ui::Rect{20, b.height() / 2 - 30, b.width() - 40, 60});
    message_->setTextColor(ui::Color::white());
    // Dark behind the text, so it reads over a light picture too.
    message_->setBackgroundColor(ui::Color(0, 0, 0, 0.6));
    message_->setCornerRadius(6);
    message_->setFont(ui::Font::system(15));
    message_->setTextAlignment(ui::TextAlignment::Center);
    message_->setNumberOfLines(0);
    message_->setHidden(true);
    view()->addSubview(message_);
    done_ = std::make_shared<ui::Button>(ui::Rect{10, 26, 60, 32});
    done_->setTitle("完成");
    done_->setTitleColor(ui::Color::white());
    done_->setBackgroundColor(ui::Color::white(0.2, 0.6));
    done_->setCornerRadius(6);
    const auto alive = ui::alive(this);
    done_->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](MoviePlayerViewController& self, ui::Control&) { self.doneAction(); }));
    view()->addSubview(done_);
}

void MoviePlayerViewController::viewDidAppear(bool animated) {
    (void)animated;
    if (!isPlaying() && !finished_)
        play();
}

void MoviePlayerViewController::viewWillDisappear(bool animated) {
    (void)animated;
    stop();
}

void MoviePlayerViewController::showMessage(const std::string& text) {
    message_->setText(text);
    message_->setHidden(text.empty());
    if (text.empty())
        return;
    const ui::Rect b = view()->bounds();
    const double widest = b.width() - 40;
    const ui::Size size = ui::TextMeasurer::current().size(text, message_->font(), widest - 24);
    const double w = std::min(widest, std::ceil(size.width) + 24);
    const double h = std::ceil(size.height) + 16;
    message_->setFrame({(b.width() - w) / 2, (b.height() - h) / 2, w, h});
}

void MoviePlayerViewController::showError(const std::string& text) {
    showMessage(text);
    finished_ = true;
}

void MoviePlayerViewController::play() {
    stop();
    finished_ = false;
    framesShown_ = 0;
    position_ = 0;
    if (download_) {
        playPumped();
        return;
    }
    // Replies name the videos: only the file server's and the app's own play.
    if (!media::isMediaAddress(url_)) {
        showError("无法播放此视频");
        return;
    }
    // The file server's video is read on the pump's thread: a server that
    // is slow or does not answer keeps the player waiting, never the app.
    if (localPath(url_).empty()) {
        playPumped();
        return;
    }
    const ui::Rect b = view()->bounds();
    const double scale = ui::Screen::main().scale();
    auto reader = video::VideoFrameReader::open(localPath(url_), static_cast<int>(b.width() * scale),
                                                static_cast<int>(b.height() * scale));
    if (!reader) {
        showError("无法播放此视频");
        return;
    }
    reader_ = std::move(reader).value();
    pending_ = reader_->next();
    if (!pending_) {
        showError("无法播放此视频");
        return;
    }
    // The sound of a local file plays beside the pictures; both follow the clock.
    const std::string path = localPath(url_);
    if (!path.empty()) {
        if (auto sound = av::decodeAudioFile(path); sound && sound->frames() > 0) {
            sink_ = av::AudioSystem::current().makeSink();
            if (sink_ && sink_->open(sound->format))
                sink_->enqueue(sound->samples);
            else
                sink_.reset();
        }
    }
    started_ = foundation::Clock::current().now();
    tick();
    const double interval = 1.0 / std::clamp(reader_->frameRate(), 1.0, 60.0);
    const auto alive = ui::alive(this);
    timer_ = foundation::Timer::scheduled(
        std::chrono::duration_cast<foundation::Clock::Duration>(
            std::chrono::duration<double>(interval)),
        true, alive.bind([](MoviePlayerViewController& self, foundation::Timer&) { self.tick(); }));
}

void MoviePlayerViewController::tick() {
    const double elapsed =
        std::chrono::duration<double>(foundation::Clock::current().now() - started_).count();
    std::optional<video::VideoFrame> shown;
    while (pending_ && pending_->seconds <= elapsed + 1e-6) {
        shown = std::move(pending_);
        pending_ = reader_->next();
    }
    if (shown) {
        imageView_->setImage(shown->image);
        position_ = shown->seconds;
        ++framesShown_;
    }
    if (!pending_)
        finish();
}

// Pictures of a download this many at a time wait decoded; a full queue
// (or the end of the video) is enough to start.
constexpr int kPicturesAhead = 8;
// How often the player looks at the pictures and the download.
constexpr auto kDownloadTick = std::chrono::milliseconds(33);
// Sound the sink holds ahead of the clock; the rest waits in the pump.
constexpr double kSinkAheadSeconds = 1.0;
// Sound this close to its time plays as it comes; further off it is cut or
// padded with silence (a gap this long at most; beyond, the track jumped).
constexpr double kSoundSlackSeconds = 0.03;
constexpr double kMaxSilenceSeconds = 2.0;

void MoviePlayerViewController::playPumped() {
    const ui::Rect b = view()->bounds();
    const double scale = ui::Screen::main().scale();
    const int w = static_cast<int>(b.width() * scale);
    const int h = static_cast<int>(b.height() * scale);
    if (download_)
        pump_ = std::make_unique<video::FramePump>(download_, w, h, kPicturesAhead, /*withSound=*/true);
    else
        pump_ = std::make_unique<video::FramePump>(url_, w, h, kPicturesAhead, /*withSound=*/true);
    soundEnd_ = 0;
    soundFailed_ = false;
    setBuffering(true);
    const auto alive = ui::alive(this);
    timer_ = foundation::Timer::scheduled(
        kDownloadTick, true, alive.bind([](MoviePlayerViewController& self, foundation::Timer&) {
            self.tickDownload();
        }));
}

void MoviePlayerViewController::setBuffering(bool buffering) {
    buffering_ = buffering;
    showMessage(buffering ? "正在缓冲…" : "");
    if (sink_)
        sink_->setPaused(buffering);
}

void MoviePlayerViewController::feedSound(double clock, bool all) {
    if (!pump_)
        return;
    if (sink_ && !all &&
        static_cast<double>(sink_->queuedFrames()) >= kSinkAheadSeconds * sink_->format().sampleRate)
        return;
    // Taken even when there is no sink: sound left waiting would hold up the pictures.
    auto chunks = pump_->takeSound();
    if (soundFailed_)
        return;
    for (auto& chunk : chunks) {
        const av::AudioFormat format{chunk.sampleRate, chunk.channels};
        if (!sink_) {
            sink_ = av::AudioSystem::current().makeSink();
            if (!sink_ || !sink_->open(format)) {
                sink_.reset();
                soundFailed_ = true;
                return;
            }
            sink_->setPaused(buffering_);
        }
        if (sink_->format() != format || chunk.frames() == 0)
            continue;
        if (sink_->queuedFrames() == 0)
            soundEnd_ = clock;  // the sink ran dry: what comes now plays now
        std::span<const std::int16_t> samples(chunk.samples);
        const double offBy = chunk.seconds - soundEnd_;
        if (offBy < -kSoundSlackSeconds) {
            // Its start is already past: the rest plays at its time.
            const auto late = static_cast<std::size_t>(-offBy * format.sampleRate) *
                              static_cast<std::size_t>(format.channels);
            if (late >= samples.size())
                continue;
            samples = samples.subspan(late);
        } else if (offBy > kSoundSlackSeconds && offBy <= kMaxSilenceSeconds) {
            const std::vector<std::int16_t> silence(
                static_cast<std::size_t>(offBy * format.sampleRate) * static_cast<std::size_t>(format.channels));
            sink_->enqueue(silence);
            soundEnd_ = chunk.seconds;
        }
        sink_->enqueue(samples);
        soundEnd_ += static_cast<double>(samples.size() / static_cast<std::size_t>(format.channels)) /
                     format.sampleRate;
    }
}

void MoviePlayerViewController::tickDownload() {
    if (!pump_)
        return;
    if (pump_->isDrained() && framesShown_ == 0) {
        stop();
        showError(download_ && download_->failure() ? "视频下载失败" : "无法播放此视频");
        return;
    }
    const auto now = foundation::Clock::current().now();
    if (buffering_) {
        // The first picture shows as soon as it is decoded.
        if (framesShown_ == 0) {
            if (auto first = pump_->take()) {
                imageView_->setImage(first->image);
                position_ = first->seconds;
                ++framesShown_;
            }
        }
        feedSound(position_, false);
        if (!pump_->isFull() || framesShown_ == 0)
            return;
        started_ = now - std::chrono::duration_cast<foundation::Clock::Duration>(
                             std::chrono::duration<double>(position_));
        setBuffering(false);
    }
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    std::optional<video::VideoFrame> shown;
    while (auto next = pump_->nextTime()) {
        if (*next > elapsed + 1e-6)
            break;
        shown = pump_->take();
    }
    if (shown) {
        imageView_->setImage(shown->image);
        position_ = shown->seconds;
        ++framesShown_;
    }
    // Read first: once the reading ended no more sound comes, so all of it
    // goes to the sink now.
    const bool drained = pump_->isDrained();
    feedSound(elapsed, drained);
    if (drained) {
        if (download_ && download_->failure())
            showError("视频下载失败");
        finish();
    } else if (!pump_->nextTime() && !pump_->isFull()) {
        // The pictures ran out before the download: wait where we are, the
        // sound with them.
        position_ = elapsed;
        setBuffering(true);
    }
}

void MoviePlayerViewController::finish() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    finished_ = true;
}

void MoviePlayerViewController::stop() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    pump_.reset();
    if (sink_) {
        sink_->close();
        sink_.reset();
    }
}

void MoviePlayerViewController::doneAction() {
    stop();
    if (presentingViewController())
        dismissViewController(true);
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace photos
