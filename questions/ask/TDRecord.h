#pragma once
// The press-to-talk recorder of the ask screen's voice slots: while the
// finger is down it records into the question module's temporary folder and
// shows the level meter over the screen; it stops on release (inside or
// outside the button) or by itself at 60 s. A clip of less than one whole
// second is thrown away; a kept one is handed to the block with its file.
// Every tick runs on the current clock.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/VoiceRecorderOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Alive.h"
#include "platform/ui/View.h"

class MySingleton;

namespace av {
class AudioRecorder;
}

namespace questions {

struct TDRecordParts {
    MySingleton* app = nullptr;  // default MySingleton::instance()
    foundation::NotificationCenter* center = nullptr;  // default the default centre
    // The hint alert; default: the services singleton's prompts.
    std::function<void(const std::string& message)> alert;
    // How far down the overlay may reach in the host view (the top of what
    // must stay in sight below it, such as the form's tabs); 0: no limit.
    double overlayFloor = 0;
};

class TDRecord {
  public:
    static constexpr int kMaxSeconds = 60;
    // (kept, file): (true, path) for a kept clip, (false, "") for a discarded one.
    using HandleRecordOverEvent = std::function<void(bool kept, const std::string& path)>;

    using Parts = TDRecordParts;

    explicit TDRecord(Parts parts = {});
    ~TDRecord();
    TDRecord(const TDRecord&) = delete;
    TDRecord& operator=(const TDRecord&) = delete;

    // Starts a recording shown over `supView`; nothing without a view.
    void startRecordViewBySupView(ui::View* supView);
    bool startAudioSession();
    bool record();
    void updateMeters();
    void onClickBtnSpeakOver() { btnTouchUpInsideAndOutside(); }
    void onClickBtnSpeakOverOutside() { btnTouchUpInsideAndOutside(); }
    void btnTouchUpInsideAndOutside();
    void audioRecorderDidFinishRecording(av::AudioRecorder& recorder, bool successfully);
    void setHandleRecordOverEvent(HandleRecordOverEvent block) {
        handleRecordOverEvent_ = std::move(block);
    }

    bool isRecording() const { return recording_; }
    int imTimerNum() const { return imTimerNum_; }
    ui::View* recorderView() const { return overlay_ ? overlay_->view().get() : nullptr; }

  private:
    void alert(const std::string& message);

    Parts parts_;
    std::weak_ptr<ui::View> supView_;
    std::unique_ptr<chatcore::VoiceRecorderOverlay> overlay_;
    std::shared_ptr<av::AudioRecorder> imRecorder_;
    std::shared_ptr<foundation::Timer> imTimer_;
    int imTimerNum_ = 0;
    bool recording_ = false;
    HandleRecordOverEvent handleRecordOverEvent_;
    ui::Lifetime lifetime_;
};

}  // namespace questions
