/*
 * Fetches, plays and puts to rest the voice clip of one list row. A tap goes to TDPlayVoice, which
 * silences what is playing and then either starts the local clip or downloads it with a flag that
 * starts it on arrival. During play a repeating timer drives handlePlayTime; a finished, failed or
 * restarted clip goes through stopIfRecorderFilePlaying, which restores the resting look.
 * imPlayTag_ ties these together: it holds a message id, or kNotPlayRecorder when there is nothing
 * to stop. Callbacks reach the cell through lifetime_, so one that arrives after its end does not
 * touch it.
 */
#include "chat/screen/cells/TDVoiceCell.h"

#include <cstdio>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/core/ChatVoice.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioPlayer.h"
#include "platform/av/AudioSession.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Button.h"
#include "store/messages/IMDBAction.h"

namespace {

// One tick moves both the seconds and the wave; the wave has four steps, so a full cycle takes 2
// seconds.
constexpr auto kPlayInterval = std::chrono::milliseconds(500);

ui::Image picture(const std::string& name) { return media::ImageResources::shared().imageNamed(name); }

// Pads to at least two digits without cutting longer numbers: 2 gives "02", 125 gives "125".
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

// services_ is declared before app_, so it is already filled when app_ is bound from it; the
// parameter has been moved from by then and must not be read.
TDVoiceCell::TDVoiceCell(Services services)
    : ui::TableViewCell(Style::Default, "TDVoiceCell"),
      services_(std::move(services)),
      app_(services_.app ? *services_.app : MySingleton::instance()),
      voiceView_(std::make_shared<ui::View>(ui::Rect{60, 27, 110, 34})),
      voiceImageView_(std::make_shared<ui::ImageView>(ui::Rect{10, 7, 20, 20})),
      voiceDateLabel_(std::make_shared<ui::Label>(ui::Rect{40, 7, 60, 20})),
      dateLabel_(std::make_shared<ui::Label>(ui::Rect{60, 5, 200, 18})),
      play_(std::make_shared<ui::Button>(ui::Rect{0, 0, 110, 34})),
      imPlayTag_(chatcore::kNotPlayRecorder) {
    if (!services_.files)
        services_.files = chatcore::managerTransfer();
    // The bordered box around the play control.
    voiceView_->setBorderWidth(1);
    voiceView_->setBorderColor(ui::Color::rgb255(239, 239, 244));
    voiceView_->setCornerRadius(5);
    voiceImageView_->setImage(picture("IM-Play-L3.png"));
    voiceDateLabel_->setFont(ui::Font::system(14));
    voiceDateLabel_->setTextColor(ui::Color::darkGray());
    dateLabel_->setFont(ui::Font::system(12));
    dateLabel_->setTextColor(ui::Color::gray());
    const auto alive = lifetime_.of(this);
    play_->addAction(ui::ControlEvent::TouchUpInside,
                     alive.bind([](TDVoiceCell& self, ui::Control&) { self.TDPlayVoice(); }));
    voiceView_->addSubview(voiceImageView_);
    voiceView_->addSubview(voiceDateLabel_);
    // Added last and as large as the box, so it lies over the picture and the label and takes taps
    // anywhere on them.
    voiceView_->addSubview(play_);
    contentView()->addSubview(voiceView_);
    contentView()->addSubview(dateLabel_);
}

TDVoiceCell::~TDVoiceCell() {
    // Ended before the timer and the player are stopped, so neither can call into a cell that is
    // being destroyed.
    lifetime_.end();
    if (timer_)
        timer_->invalidate();
    if (imPlayer_)
        imPlayer_->stop();
}

// A missing key and a value that is not a string both read as empty text, so callers need no check
// of their own.
std::string TDVoiceCell::text(const char* key) const {
    const auto it = msgDict_.find(key);
    return it != msgDict_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An empty path means the clip is not on this device; clipIsHere() rests on that.
std::string TDVoiceCell::localClip() const {
    return app_.getIMAVPathWithURL(text("bigImageOrRecordURL"), text("bigImaggOrRecordName")).value_or("");
}

bool TDVoiceCell::clipIsHere() const { return !localClip().empty(); }

void TDVoiceCell::layoutVoiceCell() {
    // Set although nothing plays yet, so the next stop runs in full instead of returning at its
    // first check.
    imPlayTag_ = text("MessageID");
    const std::string length = text("smallImageNameOrRecordTime");
    // "kovara" stands for a length not measured yet. The clip is fetched for its length alone, and
    // the empty flag keeps it from playing.
    if (length == "kovara") {
        voiceDateLabel_->setText("--\"");
        downloadRecMessage("");
    } else {
        voiceDateLabel_->setText(length + "\"");
    }
}

void TDVoiceCell::TDPlayVoice() {
    (services_.center ? *services_.center : foundation::NotificationCenter::defaultCenter())
        .post(chatcore::kModifyIsStopMusicNotice);
    app_.stopAudioPlayer();
    // Runs before the new start, so a second tap on a playing row begins the clip again rather
    // than pausing it.
    stopIfRecorderFilePlaying();
    playCounter_ = 0;
    if (clipIsHere())
        startPlayRecordFiel(text("MessageID"));
    else
        downloadRecMessage("needPlayer");
}

// Does nothing visible when the clip cannot be opened: the tag, the timer and the label are
// touched after that check.
void TDVoiceCell::startPlayRecordFiel(const std::string& tag) {
    // A layout between the tap and the end of a download sets the tag again; this clears such a
    // state before a new player is made.
    if (imPlayTag_ != chatcore::kNotPlayRecorder)
        stopIfRecorderFilePlaying();
    auto player = av::AudioPlayer::withContentsOfFile(localClip());
    if (!player)
        return;
    if (!av::AudioSession::shared().setCategory(av::AudioSession::Category::Playback))
        return;  // nothing plays and nothing is shown
    imPlayer_ = player.value();
    const auto alive = lifetime_.of(this);
    // The cell owns the player, so the block holds the cell through alive and not by a shared
    // pointer, which would keep both in memory.
    imPlayer_->setFinishBlock(alive.bind(
        [](TDVoiceCell& self, av::AudioPlayer&, bool) { self.audioPlayerDidFinishPlaying(); }));
    // Tag and timer are set before play(), so that if it fails, stopIfRecorderFilePlaying finds a
    // tag and also ends the timer.
    imPlayTag_ = tag;
    timer_ = foundation::Timer::scheduled(
        kPlayInterval, true,
        alive.bind([](TDVoiceCell& self, foundation::Timer&) { self.handlePlayTime(); }));
    if (!imPlayer_->play())
        stopIfRecorderFilePlaying();
}

void TDVoiceCell::handlePlayTime() {
    // The cast drops the fraction: 1.5 seconds played shows as "01".
    if (imPlayer_)
        voiceDateLabel_->setText(twoDigits(static_cast<int>(imPlayer_->currentTime())) + "\"");
    // frameIndex_ runs 0, 1, 2, 3 and back to 0: an empty picture, then L1, L2 and L3.
    switch (frameIndex_) {
        case 0:
            voiceImageView_->setImage(ui::Image());
            ++frameIndex_;
            break;
        case 1:
        case 2:
            voiceImageView_->setImage(picture("IM-Play-L" + std::to_string(frameIndex_) + ".png"));
            ++frameIndex_;
            break;
        default:
            voiceImageView_->setImage(picture("IM-Play-L3.png"));
            frameIndex_ = 0;
            break;
    }
}

void TDVoiceCell::stopIfRecorderFilePlaying() {
    if (imPlayTag_ == chatcore::kNotPlayRecorder)
        return;
    if (imPlayer_)
        imPlayer_->stop();
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    frameIndex_ = 0;
    // Needs the tag to look up the stored length, so it has to run before the tag is cleared on
    // the next line.
    recorderViewIntoPlayingStatus(imPlayTag_);
    imPlayTag_ = chatcore::kNotPlayRecorder;
}

// Reads the length from the store and not from msgDict_, because a download may have measured it
// after the dictionary was made.
void TDVoiceCell::recorderViewIntoPlayingStatus(const std::string& tag) {
    voiceImageView_->setImage(picture("IM-Play-L3.png"));
    auto db = services_.store ? services_.store() : nullptr;
    const MessageInfo stored = db ? db->GetOneMessageInfoByID(tag) : MessageInfo{};
    voiceDateLabel_->setText(chatparts::textOf(stored.mSmallImageNameOrRecordTime) + "\"");
}

void TDVoiceCell::audioPlayerDidFinishPlaying() { stopIfRecorderFilePlaying(); }

void TDVoiceCell::downloadRecMessage(const std::string& flag) {
    const std::string address = text("bigImageOrRecordURL");
    const auto url = services_.files->downloadURL(address);
    // Takes what follows the last slash, "clip.caf" from "group1/M00/00/01/clip.caf"; an address
    // without a slash is used whole.
    const auto slash = address.rfind('/');
    // The name came over the network: only a safe last component is used.
    auto name = foundation::safeFileName(slash == std::string::npos ? address : address.substr(slash + 1));
    if (!url || !name)
        return;  // the row stays at rest with its old text
    const std::string folder = app_.getAvInfoPath();
    const auto file = std::filesystem::path(folder) / *name;
    const std::string messageId = text("MessageID");
    // Store, file and message id are copied into the callback, because it may run when the cell no
    // longer exists.
    auto store = services_.store;
    const auto alive = lifetime_.of(this);
    services_.files->download(
        *url, folder, *name,
        [alive, store, file, messageId, flag] {
            // The clip is decoded to learn its duration. A file that cannot be decoded changes
            // neither the store nor the row.
            auto decoded = av::decodeAudioFile(file);
            if (!decoded)
                return;
            const std::string length = twoDigits(static_cast<int>(decoded->durationSeconds()));
            // Saved before the cell is looked up, so the measured length is kept even if the row
            // is gone. A clip of 2.2 seconds is stored as "02".
            if (auto db = store ? store() : nullptr)
                db->changeSmallPicName(length, messageId);
            const auto self = alive.lock();
            if (!self)
                return;
            self->voiceDateLabel_->setText(
                length + "\xE2\x80\x9C");  // U+201C, as the list has always shown it
            if (flag == "needPlayer")
                self->startPlayRecordFiel(messageId);
        },
        nullptr);
}
