#pragma once
// The SDL audio subsystem, held only while a device is open or being looked
// up: with a driver such as ALSA, SDL watches for sound cards coming and
// going on a thread that lists them every second, which would keep an idle
// app awake for nothing. SDL counts the holds of a subsystem itself.

#include <string>

namespace av::detail {

class SdlAudioHold {
  public:
    SdlAudioHold() = default;
    SdlAudioHold(const SdlAudioHold&) = delete;
    SdlAudioHold& operator=(const SdlAudioHold&) = delete;
    ~SdlAudioHold() { release(); }

    // Starts the subsystem for this hold (once); false with the reason when
    // SDL has no audio driver here.
    bool acquire(std::string* why = nullptr);
    // Gives the hold back; the subsystem stops with the last one.
    void release();
    bool held() const { return held_; }

  private:
    bool held_ = false;
};

// The last line ALSA's library reported since the last call (empty: none).
// Its lines never reach standard error: the reason a device did not open
// carries the last of them instead.
std::string takeLastAlsaLine();

}  // namespace av::detail
