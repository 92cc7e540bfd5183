#pragma once
// Videos: what a file holds, its upright first frame, and its export to an
// MP4 that the phones play. Every call blocks while libav works; callers on
// the main thread use VideoExporter, which runs them on its own queue.
//
// The export writes MPEG-4 Part 2 video with AAC sound (both libav's own
// LGPL encoders) and moves the index to the start of the file ("fast
// start"), so a download can play before it has finished.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Result.h"
#include "platform/media/Image.h"

namespace video {

struct VideoInfo {
    int width = 0;   // as stored, before rotation
    int height = 0;
    int rotation = 0;  // clockwise degrees that make it upright
    double duration = 0;  // seconds
    bool hasAudio = false;
    std::string videoCodec;
    std::string audioCodec;
    std::string container;
};

// What a file (or an http address) holds; an error when it holds no video.
foundation::Result<VideoInfo> probe(const std::string& url);

// The picture at time 0, upright, scaled down to fit `maxWidth` x
// `maxHeight` (never up).
foundation::Result<media::Image> firstFrame(const std::string& url, int maxWidth = 800,
                                            int maxHeight = 800);

// The export of the phone's medium quality: the picture scaled down to fit
// 640 x 480 (either way round), about a megabit a second, stereo AAC.
struct ExportSettings {
    int maxLongSide = 640;
    int maxShortSide = 480;
    std::int64_t videoBitRate = 1'000'000;
    std::int64_t audioBitRate = 96'000;
};

// Transcodes `source` into an MP4 at `destination`. On failure nothing is
// left at `destination`.
foundation::Status exportMp4(const std::string& source, const std::string& destination,
                             const ExportSettings& settings = {});

// Runs exports and stills on a serial queue of its own, never on the thread
// that asks; answers on `reply` (the main queue by default).
class VideoExporter {
  public:
    static std::shared_ptr<VideoExporter> shared();
    VideoExporter();

    void exportMp4(std::string source, std::string destination,
                   std::function<void(foundation::Status)> done,
                   foundation::QueuePtr reply = nullptr, ExportSettings settings = {});
    void firstFrame(std::string url, std::function<void(foundation::Result<media::Image>)> done,
                    foundation::QueuePtr reply = nullptr);
    // The queue the work runs on (tests check where they are).
    const foundation::QueuePtr& queue() const { return queue_; }

  private:
    foundation::QueuePtr queue_;
};

}  // namespace video
