/*
 * Plays one local clip and keeps the icon, timer and player in step through isPlaying_. Both forms
 * of initWith... store the path and end in build(), which registers for the stop notice and adds
 * the gestures. A tap goes to startAudio or stopAudio, and the end of the clip and another
 * player's notice also lead to stopAudio, so there is one place that ends playback. Deleting
 * removes the file first and then takes the view down.
 */
#include "questions/ask/TDAudioView.h"

#include <chrono>

#include "app/MySingleton.h"
#include "platform/av/AudioPlayer.h"
#include "platform/av/AudioSession.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Touch.h"
#include "questions/ask/AskSlots.h"

namespace questions {

using namespace std::chrono_literals;

TDAudioView::TDAudioView(foundation::NotificationCenter* center)
    : center_(center ? center : &foundation::NotificationCenter::defaultCenter()) {
    setBackgroundColor(ui::Color::rgb255(230, 244, 238));
    setCornerRadius(6);
    playIcon_ = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 22, 22});
    playIcon_->setImage(askPicture(kRestingIcon));
    addSubview(playIcon_);
    delBtn_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    delBtn_->setImage(askPicture("TDAskDeleteSlot.png"));
    delBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { delBtnAction(); });
    addSubview(delBtn_);
}

// A clip can still be playing when its view goes away, so the player and the repeating timer are
// stopped here, and the observer registered under this address is removed.
TDAudioView::~TDAudioView() {
    if (imPlayer_)
        imPlayer_->stop();
    if (imTimer_)
        imTimer_->invalidate();
    if (observing_)
        center_->removeObserver(this);
}

// May run more than once: the observer is replaced each time, while the gestures are added only
// the first time, so one tap never toggles playback twice.
void TDAudioView::build() {
    addNotification();
    if (!tapGes_) {
        tapGes_ = std::make_shared<ui::TapGestureRecognizer>(
            [this](ui::GestureRecognizer&) { tapAudioViewAction(); });
        // Only the tap asks this view through shouldReceiveTouch; the long press has no such
        // filter.
        tapGes_->setDelegate(this);
        addGestureRecognizer(tapGes_);
        longPress_ = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
            // A long press reports several states while it lasts; acting on Began alone calls the
            // handler once per press.
            if (g.state() == ui::GestureState::Began)
                longPressAudioViewAction();
        });
        addGestureRecognizer(longPress_);
    }
}

void TDAudioView::initWithAudioViewBySupView(ui::View& supView, std::string filePath) {
    recordFilePath_ = std::move(filePath);
    setFrame({0, 0, supView.bounds().width(), supView.bounds().height()});
    // shared_from_this needs the view to be owned by a shared_ptr already.
    supView.addSubview(shared_from_this());
    build();
}

void TDAudioView::initWithAudioViewByFilePath(std::string filePath) {
    recordFilePath_ = std::move(filePath);
    delBtn_->setHidden(true);
    build();
}

void TDAudioView::addNotification() {
    // Removing first leaves a single registration however often this is called.
    removeNotification();
    center_->addObserver(this, kModifyIsStopMusicNotice,
                         ui::whileAlive(this, [](TDAudioView& self, const foundation::Notification&) {
                             self.stopAudio();
                         }));
    observing_ = true;
}

void TDAudioView::removeNotification() {
    center_->removeObserver(this, kModifyIsStopMusicNotice);
    observing_ = false;
}

void TDAudioView::layoutSubviews() {
    const ui::Rect b = bounds();
    playIcon_->setCenter({b.width() / 2, b.height() / 2});
    delBtn_->setFrame({b.width() - 20, 0, 20, 20});
}

bool TDAudioView::shouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
    (void)recognizer;
    // Touches on a button are refused, so pressing delete does not also start or stop the clip.
    return dynamic_cast<ui::Button*>(touch.view()) == nullptr;
}

void TDAudioView::tapAudioViewAction() {
    if (isPlaying_)
        stopAudio();
    else
        startAudio();
}

void TDAudioView::startAudio() {
    // Posted before isPlaying_ is set: this view observes the notice too, and posting it later
    // would stop the clip just started.
    center_->post(kModifyIsStopMusicNotice);
    auto player = av::AudioPlayer::withContentsOfFile(recordFilePath_);
    // With no player, for instance when the file is missing, the view stays idle, though other
    // players have already been stopped.
    if (!player)
        return;
    if (!av::AudioSession::shared().setCategory(av::AudioSession::Category::Playback))
        return;
    imPlayer_ = *player;
    imPlayer_->setFinishBlock(
        ui::whileAlive(this, [](TDAudioView& self, av::AudioPlayer&, bool) { self.stopAudio(); }));
    imTimer_ = foundation::Timer::scheduled(
        500ms, true, ui::whileAlive(this, [](TDAudioView& self, foundation::Timer&) { self.handlePlayTime(); }));
    // L1 is shown at once while the count starts at 0, so the first tick at 0.5 s draws the blank
    // step, followed by L1, L2, L3 and blank again.
    playIconCount_ = 0;
    playIcon_->setImage(askPicture("IM-Play-L1.png"));
    isPlaying_ = true;
    imPlayer_->play();
}

void TDAudioView::handlePlayTime() {
    static const char* const kIcons[] = {nullptr, "IM-Play-L1.png", "IM-Play-L2.png",
                                         "IM-Play-L3.png"};
    // Index 0 is the blank step, drawn as an empty image; the count wraps at 4, the size of the
    // table.
    const char* icon = kIcons[playIconCount_];
    playIcon_->setImage(icon ? askPicture(icon) : ui::Image());
    playIconCount_ = (playIconCount_ + 1) % 4;
}

void TDAudioView::stopAudio() {
    // The stop notice also reaches idle views; those skip the player and the icon and just clear
    // state that is already clear.
    if (isPlaying_) {
        if (imPlayer_)
            imPlayer_->stop();
        if (imTimer_)
            imTimer_->invalidate();
        playIcon_->setImage(askPicture(kRestingIcon));
    }
    isPlaying_ = false;
    imTimer_.reset();
}

void TDAudioView::removeAudioView() {
    // The slot may hold the last reference; stay alive to the end of this call.
    auto keep = shared_from_this();
    stopAudio();
    removeNotification();
    removeFromSuperview();
}

void TDAudioView::delBtnAction() {
    auto keep = shared_from_this();
    // The path is kept after the file is removed, so getAudioFilePath() still returns it.
    if (!recordFilePath_.empty())
        MySingleton::instance().removeFileAtPath(recordFilePath_);
    removeAudioView();
}

void TDAudioView::longPressAudioViewAction() {
    if (handleLongPressActionEvent_)
        handleLongPressActionEvent_();
}

}  // namespace questions
