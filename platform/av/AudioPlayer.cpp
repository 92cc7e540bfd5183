/*
 * Hands the whole decoded clip to a fresh sink at play() and then polls how many frames the sink
 * has played. A repeating timer does the polling and, once the count reaches the clip's length,
 * stops the player and calls the finish block. The sink, timer and playing flag are set together
 * in play() and cleared together in stop().
 */
#include "platform/av/AudioPlayer.h"

#include "platform/av/AudioSystem.h"

namespace av {

using foundation::Result;
using foundation::Status;

namespace {
// How often the end of the sound is looked for.
constexpr auto kEndWatch = std::chrono::milliseconds(50);
}  // namespace

Result<std::shared_ptr<AudioPlayer>> AudioPlayer::withData(std::string_view bytes) {
    auto decoded = decodeAudio(bytes);
    if (!decoded)
        return decoded.status();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(decoded.value())));
}

Result<std::shared_ptr<AudioPlayer>> AudioPlayer::withContentsOfFile(const std::filesystem::path& file) {
    auto decoded = decodeAudioFile(file);
    if (!decoded)
        return decoded.status();
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(std::move(decoded.value())));
}

AudioPlayer::~AudioPlayer() {
    if (watch_)
        watch_->invalidate();
    if (sink_)
        sink_->close();
}

double AudioPlayer::duration() const { return audio_.durationSeconds(); }

double AudioPlayer::currentTime() const {
    if (!playing_ || !sink_ || audio_.format.sampleRate <= 0)
        return 0;
    return static_cast<double>(sink_->playedFrames()) / audio_.format.sampleRate;
}

bool AudioPlayer::play() {
    stop();
    auto sink = AudioSystem::current().makeSink();
    // The sink is kept in a local until it opens, so a failure leaves the player cleanly stopped.
    if (!sink || !sink->open(audio_.format))
        return false;
    sink->enqueue(audio_.samples);
    sink_ = std::move(sink);
    playing_ = true;
    // The player owns the timer, so a strong reference in its block would keep both alive.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    watch_ = foundation::Timer::scheduled(kEndWatch, true, [weak](foundation::Timer&) {
        if (auto self = weak.lock())
            self->checkEnd();
    });
    return true;
}

void AudioPlayer::stop() {
    if (watch_) {
        watch_->invalidate();
        watch_.reset();
    }
    if (sink_) {
        sink_->close();
        sink_.reset();
    }
    playing_ = false;
}

void AudioPlayer::checkEnd() {
    if (!playing_ || !sink_)
        return;
    if (sink_->playedFrames() < audio_.frames())
        return;
    // Keep ourselves alive through the block: it may drop the last owner.
    auto keep = shared_from_this();
    // Stopping first lets the finish block see a stopped player and start it again with play().
    stop();
    if (finish_)
        finish_(*this, true);
}

}  // namespace av
