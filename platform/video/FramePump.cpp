#include "platform/video/FramePump.h"

#include <algorithm>

#include "platform/video/GrowingFile.h"

namespace video {

FramePump::FramePump(std::shared_ptr<GrowingFile> source, int maxWidth, int maxHeight, int ahead, bool withSound)
    : ahead_(std::max(1, ahead)), source_(source) {
    start([source = std::move(source), maxWidth, maxHeight] {
        return VideoFrameReader::open(source, maxWidth, maxHeight);
    }, withSound);
}

FramePump::FramePump(std::string url, int maxWidth, int maxHeight, int ahead, bool withSound)
    : ahead_(std::max(1, ahead)) {
    start([this, url = std::move(url), maxWidth, maxHeight] {
        return VideoFrameReader::open(url, maxWidth, maxHeight, &cancelled_);
    }, withSound);
}

void FramePump::start(Opening open, bool withSound) {
    thread_ = std::thread([this, open = std::move(open), withSound] { run(open, withSound); });
}

FramePump::~FramePump() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cancelled_ = true;
    room_.notify_all();
    if (source_)
        source_->cancel();
    if (thread_.joinable())
        thread_.join();
}

void FramePump::run(const Opening& open, bool withSound) {
    auto reader = open();
    if (!reader) {
        std::lock_guard lock(mutex_);
        error_ = reader.status().message();
        ended_ = true;
        return;
    }
    const bool sound = withSound && (*reader)->decodeSound();
    {
        std::lock_guard lock(mutex_);
        frameRate_ = (*reader)->frameRate();
        hasSound_ = sound;
    }
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return stopping_ || !fullLocked(); });
            if (stopping_)
                break;
        }
        auto frame = (*reader)->next();
        auto chunks = (*reader)->takeSound();
        std::lock_guard lock(mutex_);
        for (auto& chunk : chunks) {
            soundSeconds_ += chunk.durationSeconds();
            sound_.push_back(std::move(chunk));
        }
        if (!frame) {
            ended_ = true;
            break;
        }
        frames_.push_back(std::move(*frame));
        ++decoded_;
    }
}

bool FramePump::fullLocked() const {
    return static_cast<int>(frames_.size()) >= ahead_ || soundSeconds_ >= kSoundAheadSeconds;
}

std::deque<SoundChunk> FramePump::takeSound() {
    std::deque<SoundChunk> out;
    {
        std::lock_guard lock(mutex_);
        out.swap(sound_);
        soundSeconds_ = 0;
    }
    room_.notify_all();
    return out;
}

double FramePump::soundBuffered() const {
    std::lock_guard lock(mutex_);
    return soundSeconds_;
}

bool FramePump::hasSound() const {
    std::lock_guard lock(mutex_);
    return hasSound_;
}

std::optional<double> FramePump::nextTime() const {
    std::lock_guard lock(mutex_);
    if (frames_.empty())
        return std::nullopt;
    return frames_.front().seconds;
}

std::optional<VideoFrame> FramePump::take() {
    std::optional<VideoFrame> out;
    {
        std::lock_guard lock(mutex_);
        if (frames_.empty())
            return std::nullopt;
        out = std::move(frames_.front());
        frames_.pop_front();
    }
    room_.notify_all();
    return out;
}

int FramePump::buffered() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

bool FramePump::isFull() const {
    std::lock_guard lock(mutex_);
    return ended_ || fullLocked();
}

bool FramePump::readingEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool FramePump::isDrained() const {
    std::lock_guard lock(mutex_);
    return ended_ && frames_.empty();
}

std::optional<std::string> FramePump::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

double FramePump::frameRate() const {
    std::lock_guard lock(mutex_);
    return frameRate_;
}

int FramePump::framesDecoded() const {
    std::lock_guard lock(mutex_);
    return decoded_;
}

}  // namespace video
