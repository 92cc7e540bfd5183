#pragma once
// Plays one sound file held in memory, as the phone's audio player does: made
// from the file's bytes (decoded at once, so a broken file fails here and not
// while playing), with its duration, the current time, play and stop, and a
// finish block. Sound goes to a sink of the current AudioSystem; the end is
// watched on the current clock. Main thread only; the finish block runs on the
// main queue.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioSink.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Timer.h"

namespace av {

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
  public:
    // Called once when playing ends by itself (`successfully` false when the
    // device failed on the way).
    using FinishBlock = std::function<void(AudioPlayer& player, bool successfully)>;

    static foundation::Result<std::shared_ptr<AudioPlayer>> withData(std::string_view bytes);
    static foundation::Result<std::shared_ptr<AudioPlayer>> withContentsOfFile(const std::filesystem::path& file);
    ~AudioPlayer();

    double duration() const;
    // Seconds played since play(); 0 when stopped.
    double currentTime() const;
    bool isPlaying() const { return playing_; }
    const DecodedAudio& audio() const { return audio_; }

    // Starts from the beginning; false when no sink could be opened.
    bool play();
    // Stops at once; the finish block is not called.
    void stop();
    void setFinishBlock(FinishBlock block) { finish_ = std::move(block); }

  private:
    explicit AudioPlayer(DecodedAudio audio) : audio_(std::move(audio)) {}
    void checkEnd();

    DecodedAudio audio_;
    std::shared_ptr<AudioSink> sink_;
    std::shared_ptr<foundation::Timer> watch_;
    bool playing_ = false;
    FinishBlock finish_;
};

}  // namespace av
