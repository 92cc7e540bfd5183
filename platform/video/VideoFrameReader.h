#pragma once
// Reads a video's pictures one after another, upright and scaled down to fit
// a box, each with its time from the start: what a player shows on its
// clock. Not thread-safe; one reader per player.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace video {

class GrowingFile;

struct VideoFrame {
    media::Image image;
    double seconds = 0;
};

class VideoFrameReader {
  public:
    static foundation::Result<std::unique_ptr<VideoFrameReader>> open(const std::string& url, int maxWidth,
                                                                      int maxHeight);
    // Reads a file that is still arriving: reads wait for its bytes (on the
    // caller's thread, so not the main one; see FramePump).
    static foundation::Result<std::unique_ptr<VideoFrameReader>> open(std::shared_ptr<GrowingFile> source,
                                                                      int maxWidth, int maxHeight);
    ~VideoFrameReader();

    // The next picture; nothing at the end (or when the rest cannot be read).
    std::optional<VideoFrame> next();
    double duration() const;
    double frameRate() const;

    struct Impl;  // internal to the reader

  private:
    VideoFrameReader();
    std::unique_ptr<Impl> impl_;
};

}  // namespace video
