#pragma once
// Reads a video's pictures one after another, upright and scaled down to fit
// a box, each with its time from the start: what a player shows on its
// clock. Asked to, it decodes the sound it passes on the way as well, so one
// pass over the file feeds both. Not thread-safe; one reader per player.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace video {

class GrowingFile;

struct VideoFrame {
    media::Image image;
    double seconds = 0;
};

// Decoded sound: signed 16-bit, channels interleaved, at the sound track's
// own rate, mono or stereo (more channels are mixed down to two).
struct SoundChunk {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    double seconds = 0;  // the time of its first frame from the start

    std::int64_t frames() const { return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0; }
    double durationSeconds() const { return sampleRate > 0 ? static_cast<double>(frames()) / sampleRate : 0; }
};

class VideoFrameReader {
  public:
    // `cancel`, when given, ends whatever the reader waits for (a server
    // that connects but does not answer) once it is set, from any thread; it
    // must outlive the reader. Without it a read of a remote address can
    // wait as long as the server does.
    static foundation::Result<std::unique_ptr<VideoFrameReader>> open(const std::string& url, int maxWidth,
                                                                      int maxHeight,
                                                                      const std::atomic<bool>* cancel = nullptr);
    // Reads a file that is still arriving: reads wait for its bytes (on the
    // caller's thread, so not the main one; see FramePump).
    static foundation::Result<std::unique_ptr<VideoFrameReader>> open(std::shared_ptr<GrowingFile> source,
                                                                      int maxWidth, int maxHeight);
    ~VideoFrameReader();

    // Decodes the sound track too from now on; false when there is none this
    // reader can decode (the video then plays silent).
    bool decodeSound();
    // The next picture; nothing at the end (or when the rest cannot be read).
    std::optional<VideoFrame> next();
    // The sound decoded so far, oldest first, taken out of the reader.
    std::deque<SoundChunk> takeSound();
    double duration() const;
    double frameRate() const;

    struct Impl;  // internal to the reader

  private:
    VideoFrameReader();
    std::unique_ptr<Impl> impl_;
};

}  // namespace video
