#pragma once
// The overlay a press-to-talk recording shows over its screen: the
// microphone with the level bar behind its outline, the whole seconds
// recorded, the 60" mark and a progress bar, and a note when the recorder
// hears the stand-in clip because the machine has no microphone. The chat's
// voice messages and the ask screen's voice slots both show it.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

namespace chatcore {

// The app's audio session made ready for a recording: play-and-record,
// active, with an input to record from. False (and why in `why`) otherwise.
bool activateRecordingSession(std::string* why = nullptr);

class VoiceRecorderOverlay {
  public:
    static constexpr int kLevelBarTag = 1501;
    static constexpr int kProgressTag = 1502;
    static constexpr int kSecondsTag = 1503;

    // The 150 x 170 panel, hidden until a recording begins.
    VoiceRecorderOverlay();

    const std::shared_ptr<ui::View>& view() const { return overlay_; }
    // A recording begins: 0 seconds, empty meter, shown above its siblings.
    void begin(bool fromMicrophone);
    // A meter tick: the peak level in dBFS and the whole seconds so far.
    void update(float peakDecibels, int seconds, int maxSeconds);
    void end() { overlay_->setHidden(true); }

  private:
    std::shared_ptr<ui::View> overlay_;
    std::shared_ptr<ui::View> levelBar_;
    std::shared_ptr<ui::ProgressView> progress_;
    std::shared_ptr<ui::Label> seconds_;
    std::shared_ptr<ui::Label> standIn_;
};

}  // namespace chatcore
