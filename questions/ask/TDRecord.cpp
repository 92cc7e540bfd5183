/*
 * Runs one recording at a time from press to result. A press silences other players, opens the
 * audio session and calls record(), which starts the recorder, the overlay and a 0.1 s timer; each
 * tick updates the meter and the elapsed seconds. Release and the time limit both end in
 * btnTouchUpInsideAndOutside, which stops the recorder. The recorder's finish block then decides
 * from the seconds counted whether the file is kept or deleted, and tells the owner through the
 * record-over handler.
 */
#include "questions/ask/TDRecord.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/DebugTrace.h"
#include "app/MySingleton.h"
#include "platform/av/AudioRecorder.h"
#include "platform/av/SystemSounds.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "questions/ask/AskPrompts.h"
#include "questions/ask/TDAudioView.h"

namespace questions {

using namespace std::chrono_literals;

TDRecord::TDRecord(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.app)
        parts_.app = &MySingleton::instance();
    if (!parts_.center)
        parts_.center = &foundation::NotificationCenter::defaultCenter();
}

TDRecord::~TDRecord() {
    // Ended first, so that the timer and finish callbacks bound to this object no longer reach it
    // during teardown.
    lifetime_.end();
    if (imTimer_)
        imTimer_->invalidate();
    if (imRecorder_ && imRecorder_->isRecording()) {
        // The block is cleared before stop(), so an abandoned recording is deleted without being
        // reported as a clip.
        imRecorder_->setFinishBlock(nullptr);
        imRecorder_->stop();
        imRecorder_->deleteRecording();
    }
    if (overlay_)
        overlay_->view()->removeFromSuperview();
}

void TDRecord::alert(const std::string& message) {
    if (parts_.alert)
        parts_.alert(message);
    else
        showAskHint(*parts_.app, message);
}

void TDRecord::startRecordViewBySupView(ui::View* supView) {
    if (!supView)
        return;
    // Held weakly: the recorder does not keep the host screen alive, and record() simply shows no
    // overlay over a host that is gone.
    supView_ = supView->weak_from_this();
    parts_.center->post(kModifyIsStopMusicNotice);
    parts_.app->stopAudioPlayer();
    imTimerNum_ = 0;
    // Session and recorder fail with different messages, and in both cases the start sound is not
    // played.
    if (!startAudioSession()) {
        alert(foundation::localizedString("此设备无音频输入功能!"));
        return;
    }
    if (!record()) {
        alert(foundation::localizedString("启动音频设备出错!"));
        return;
    }
    av::SystemSounds::shared().play("IM-Rec-Touch-Down");
}

bool TDRecord::startAudioSession() {
    std::string why;
    const bool ready = chatcore::activateRecordingSession(&why);
    // The reason is traced whenever one is given, whether or not the session is ready.
    if (!why.empty())
        debugTrace("audio session: %s", why.c_str());
    return ready;
}

bool TDRecord::record() {
    MySingleton& app = *parts_.app;
    const std::string name = app.getImageFileName(
        app.getUserMobile(), app.getFileNameTimeString(foundation::Date::now()), "recorder");
    auto recorder =
        std::make_shared<av::AudioRecorder>(std::filesystem::path(app.getTDTmpFileDocument()) / name);
    const auto alive = lifetime_.of(this);
    recorder->setFinishBlock(alive.bind([](TDRecord& self, av::AudioRecorder& r, bool ok) {
        self.audioRecorderDidFinishRecording(r, ok);
    }));
    imRecorder_ = recorder;
    recorder->setMeteringEnabled(true);
    // On failure recording_ stays false, so the finger's later release does nothing.
    if (!recorder->prepareToRecord() || !recorder->record())
        return false;
    recording_ = true;
    imTimerNum_ = 0;
    if (!overlay_)
        overlay_ = std::make_unique<chatcore::VoiceRecorderOverlay>();
    if (auto host = supView_.lock()) {
        // The overlay is reused between recordings and moved only when the host has changed.
        if (overlay_->view()->superview() != host.get())
            host->addSubview(overlay_->view());
        // Raised 170 points over the screen's middle, above the panels, but
        // never up under the navigation bar that covers the view's top.
        const ui::Rect b = host->bounds();
        const double half = overlay_->view()->bounds().height() / 2;
        // Example with an overlay 200 high: a host of 900 gives 450 - 170 = 280, and a floor of
        // 300 lowers that to 300 - 5 - 100 = 195. A host of 504 gives 82, which the top limit of
        // 100 + 30 raises to 130. The top limit is applied last, so it wins when both cannot be
        // met.
        double y = b.height() / 2 - 170;
        // On a tall screen that would reach down over the form's tabs.
        if (parts_.overlayFloor > 0)
            y = std::min(y, parts_.overlayFloor - 5 - half);
        overlay_->view()->setCenter({b.width() / 2, std::max(y, half + 30)});
        host->bringSubviewToFront(overlay_->view().get());
    }
    overlay_->begin(recorder->inputName() == "microphone");
    if (imTimer_)
        imTimer_->invalidate();
    imTimer_ = foundation::Timer::scheduled(
        100ms, true, alive.bind([](TDRecord& self, foundation::Timer&) { self.updateMeters(); }));
    return true;
}

void TDRecord::updateMeters() {
    if (!imRecorder_ || !recording_)
        return;
    imRecorder_->updateMeters();
    // The cast drops the fraction, so 0.7 s counts as 0 and 2.1 s as 2. The last tick's value is
    // what the finish step judges the clip by.
    imTimerNum_ = static_cast<int>(imRecorder_->currentTime());
    overlay_->update(imRecorder_->peakPowerForChannel(0), imTimerNum_, kMaxSeconds);
    if (imTimerNum_ >= kMaxSeconds)
        btnTouchUpInsideAndOutside();
}

void TDRecord::btnTouchUpInsideAndOutside() {
    if (!recording_)
        return;  // a release after the 60 s stop, or after a failed start
    // Cleared before anything is stopped, so a second call, such as the release after the time
    // limit, returns at the top.
    recording_ = false;
    if (overlay_)
        overlay_->end();
    if (imTimer_) {
        imTimer_->invalidate();
        imTimer_.reset();
    }
    // The clip is not handed over here; that happens in the finish block.
    if (imRecorder_)
        imRecorder_->stop();
}

void TDRecord::audioRecorderDidFinishRecording(av::AudioRecorder& recorder, bool successfully) {
    // A recording that wrote no file is no clip: a slot must not show
    // (and the question must not send) a file that does not exist.
    if (successfully && imTimerNum_ != 0) {
        av::SystemSounds::shared().play("IM-Rec-Touch-Up");
        if (handleRecordOverEvent_)
            handleRecordOverEvent_(true, recorder.url().string());
        return;
    }
    // A file that cannot be deleted is only traced; the owner still hears that nothing was kept.
    if (!recorder.deleteRecording())
        debugTrace("could not delete the short recording");
    if (handleRecordOverEvent_)
        handleRecordOverEvent_(false, std::string());
}

}  // namespace questions
