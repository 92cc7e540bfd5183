#pragma once
// Decodes a video that is still arriving on a thread of its own, a few
// pictures ahead of the player: the thread waits for the download's bytes,
// the player only ever takes what is ready and never blocks. At most
// `ahead` pictures wait at a time, so memory stays bounded whatever the
// video's length.
//
// With sound, the same pass decodes the sound track: its chunks wait beside
// the pictures, up to kSoundAheadSeconds (a long stretch of sound under one
// still picture fills that bound, not memory).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/video/VideoFrameReader.h"

namespace video {

class GrowingFile;

class FramePump {
  public:
    static constexpr int kDefaultAhead = 8;
    static constexpr double kSoundAheadSeconds = 2.0;

    FramePump(std::shared_ptr<GrowingFile> source, int maxWidth, int maxHeight, int ahead = kDefaultAhead,
              bool withSound = false);
    // Reads `url` itself (a remote address libav streams): the connection and
    // every wait for the server happen on the pump's thread.
    FramePump(std::string url, int maxWidth, int maxHeight, int ahead = kDefaultAhead, bool withSound = false);
    // Cancels the reads (a server that does not answer included) and waits
    // for the thread.
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // The time of the next picture, when one is ready.
    std::optional<double> nextTime() const;
    // The next picture, when one is ready; never waits.
    std::optional<VideoFrame> take();
    int buffered() const;
    // The sound decoded so far, oldest first; never waits.
    std::deque<SoundChunk> takeSound();
    // Seconds of sound waiting to be taken.
    double soundBuffered() const;
    // The video's sound track is being decoded (known once it is open).
    bool hasSound() const;
    // As many pictures or as much sound are ready as may wait, or the
    // reading ended.
    bool isFull() const;
    // The reading ended (end of the video, or the rest unreadable).
    bool readingEnded() const;
    // Ended and every picture taken.
    bool isDrained() const;
    // Why the video could not be opened.
    std::optional<std::string> error() const;
    // 0 until the video is open.
    double frameRate() const;
    int framesDecoded() const;

  private:
    using Opening = std::function<foundation::Result<std::unique_ptr<VideoFrameReader>>()>;
    void start(Opening open, bool withSound);
    void run(const Opening& open, bool withSound);
    bool fullLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<VideoFrame> frames_;
    std::deque<SoundChunk> sound_;
    double soundSeconds_ = 0;
    bool hasSound_ = false;
    const int ahead_;
    bool stopping_ = false;
    bool ended_ = false;
    std::optional<std::string> error_;
    double frameRate_ = 0;
    int decoded_ = 0;
    std::shared_ptr<GrowingFile> source_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};

}  // namespace video
