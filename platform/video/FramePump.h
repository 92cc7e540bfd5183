#pragma once
// Decodes a video that is still arriving on a thread of its own, a few
// pictures ahead of the player: the thread waits for the download's bytes,
// the player only ever takes what is ready and never blocks. At most
// `ahead` pictures wait at a time, so memory stays bounded whatever the
// video's length.

#include <condition_variable>
#include <deque>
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

    FramePump(std::shared_ptr<GrowingFile> source, int maxWidth, int maxHeight, int ahead = kDefaultAhead);
    // Cancels the reads and waits for the thread.
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // The time of the next picture, when one is ready.
    std::optional<double> nextTime() const;
    // The next picture, when one is ready; never waits.
    std::optional<VideoFrame> take();
    int buffered() const;
    // As many pictures are ready as may wait, or the reading ended.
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
    void run(std::shared_ptr<GrowingFile> source, int maxWidth, int maxHeight);

    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::deque<VideoFrame> frames_;
    const int ahead_;
    bool stopping_ = false;
    bool ended_ = false;
    std::optional<std::string> error_;
    double frameRate_ = 0;
    int decoded_ = 0;
    std::shared_ptr<GrowingFile> source_;
    std::thread thread_;
};

}  // namespace video
