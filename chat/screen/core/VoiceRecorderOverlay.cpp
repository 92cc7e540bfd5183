/*
 * Prepares the audio session for recording and draws the panel that shows a recording's progress.
 * The constructor builds all the views once, hidden; the owner places view() on its screen, then
 * calls begin, update on each meter tick, and end. begin resets what the last recording left
 * behind, so one overlay serves many recordings. The level bar is the moving part of the meter:
 * update recomputes its frame from the peak level each time.
 */
#include "chat/screen/core/VoiceRecorderOverlay.h"

#include <cmath>
#include <string>

#include "platform/av/AudioSession.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Overlay.h"

namespace chatcore {

namespace {

ui::Image picture(const std::string& name) {
    return media::ImageResources::shared().imageNamed(name);
}

}  // namespace

bool activateRecordingSession(std::string* why) {
    auto& session = av::AudioSession::shared();
    foundation::Status status = session.setCategory(av::AudioSession::Category::PlayAndRecord);
    // Activation is tried only once the category is accepted, so the message that reaches the
    // caller belongs to the first step that failed.
    if (status)
        status = session.setActive(true);
    if (!status) {
        if (why)
            *why = status.message();
        return false;
    }
    // Both session calls can succeed on a machine without an input, so this last check decides the
    // answer, and it writes no message.
    return session.inputAvailable();
}

VoiceRecorderOverlay::VoiceRecorderOverlay() {
    overlay_ = std::make_shared<ui::View>(ui::Rect{0, 0, 150, 170});
    overlay_->setBackgroundColor(ui::Color::black());
    overlay_->setHidden(true);
    // The meter lies over the screen it records on, whatever is beneath.
    ui::setOverlaysAnything(*overlay_);
    // All four margins flex while the size stays fixed, so the panel keeps its relative place when
    // its parent is resized.
    overlay_->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
        ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin);
    auto background = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 150, 130});
    background->setImage(picture("IM-Mic_BG.png"));
    levelBar_ = std::make_shared<ui::View>(ui::Rect{0, 120, 150, 0});
    levelBar_->setBackgroundColor(ui::Color::red());
    levelBar_->setTag(kLevelBarTag);
    // The order matters: the bar goes in before the foreground picture, so it rises behind the
    // microphone's outline instead of covering it.
    background->addSubview(levelBar_);
    auto foreground = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 150, 130});
    foreground->setImage(picture("IM-Mic_FG.png"));
    background->addSubview(foreground);
    overlay_->addSubview(background);
    progress_ = std::make_shared<ui::ProgressView>(ui::Rect{10, 150, 130, 20});
    progress_->setTag(kProgressTag);
    overlay_->addSubview(progress_);
    auto label = [](ui::Rect frame, std::string text) {
        auto l = std::make_shared<ui::Label>(frame);
        l->setText(std::move(text));
        l->setTextColor(ui::Color::white());
        l->setBackgroundColor(ui::Color::clear());
        l->setFont(ui::Font::boldSystem(14));
        return l;
    };
    overlay_->addSubview(label({118, 130, 30, 20}, "60\""));
    // Inside the panel, over the top of the microphone picture: the panel
    // is all the overlay covers.
    standIn_ = label({0, 4, 150, 18}, "无麦克风，录入示例声音");
    standIn_->setFont(ui::Font::system(11));
    standIn_->setTextAlignment(ui::TextAlignment::Center);
    standIn_->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.6));
    standIn_->setHidden(true);
    overlay_->addSubview(standIn_);
    seconds_ = label({13, 130, 30, 20}, "0\"");
    seconds_->setTag(kSecondsTag);
    overlay_->addSubview(seconds_);
}

void VoiceRecorderOverlay::begin(bool fromMicrophone) {
    standIn_->setHidden(fromMicrophone);
    seconds_->setText("0\"");
    progress_->setProgress(0);
    levelBar_->setFrame({0, 120, 150, 0});
    overlay_->setHidden(false);
    // The panel may not be in a view tree yet; when it is, siblings added since the last recording
    // would otherwise cover it.
    if (auto* parent = overlay_->superview())
        parent->bringSubviewToFront(overlay_.get());
}

void VoiceRecorderOverlay::update(float peakDecibels, int seconds, int maxSeconds) {
    // Decibels become a linear amplitude: 0 dB gives 1, -20 dB gives 0.1.
    const double level = std::pow(10.0, 0.05 * peakDecibels);
    // The bar grows upward from y = 120 over at most 100 points, so its top moves as its height
    // changes. At 0 dB the top is 20 and the height 99; at -20 dB they are 110 and 9.
    levelBar_->setFrame({0, std::floor(120 - 100 * level), 150, std::floor(100 * level) - 1});
    seconds_->setText(std::to_string(seconds) + "\"");
    // The progress is the share of the time limit used, 15 of 60 seconds being 0.25. A limit of
    // zero shows an empty bar rather than dividing by it.
    progress_->setProgress(maxSeconds > 0 ? double(seconds) / maxSeconds : 0);
}

}  // namespace chatcore
