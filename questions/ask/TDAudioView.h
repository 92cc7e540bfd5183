#pragma once
// One recorded voice clip in a local file: a tap plays or stops it with the
// play icon stepping every 0.5 s; the editing form has a delete button that
// removes the file and the view. Starting a clip posts the stop request
// every voice player obeys, so one clip plays at a time.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace av {
class AudioPlayer;
}

namespace questions {

// Posted (no object) before a recording or a clip starts: every player stops.
inline constexpr const char* kModifyIsStopMusicNotice = "modifyIsStopMusicNotice";

class TDAudioView : public ui::View, public ui::GestureRecognizerDelegate {
  public:
    static constexpr const char* kRestingIcon = "IM-Play-L3.png";

    explicit TDAudioView(foundation::NotificationCenter* center = nullptr);
    ~TDAudioView() override;

    // Editing form: fills `supView` and lies on top of it.
    void initWithAudioViewBySupView(ui::View& supView, std::string filePath);
    // Viewing form: no delete button; the caller places the view.
    void initWithAudioViewByFilePath(std::string filePath);

    const std::string& getAudioFilePath() const { return recordFilePath_; }
    void removeAudioView();
    void startAudio();
    void stopAudio();
    void tapAudioViewAction();
    void delBtnAction();
    void longPressAudioViewAction();
    void setHandleLongPressActionEvent(std::function<void()> block) {
        handleLongPressActionEvent_ = std::move(block);
    }

    bool isPlaying() const { return isPlaying_; }
    int playIconCount() const { return playIconCount_; }
    ui::ImageView* playIconImageView() const { return playIcon_.get(); }
    ui::Button* delBtn() const { return delBtn_.get(); }

    void layoutSubviews() override;
    bool shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

  private:
    void build();
    void addNotification();
    void removeNotification();
    void handlePlayTime();

    foundation::NotificationCenter* center_;
    std::string recordFilePath_;
    std::shared_ptr<ui::ImageView> playIcon_;
    std::shared_ptr<ui::Button> delBtn_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGes_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<av::AudioPlayer> imPlayer_;
    std::shared_ptr<foundation::Timer> imTimer_;
    bool isPlaying_ = false;
    bool observing_ = false;
    int playIconCount_ = 0;
    std::function<void()> handleLongPressActionEvent_;
};

}  // namespace questions
