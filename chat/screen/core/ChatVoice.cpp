/*
 * Records, sends, fetches and plays the voice clips of a chat. A press starts the recorder and a
 * repeating meter timer; the release, or the meter at its limit, stops the recorder, and the
 * finish block then drops the clip, reports a failure, or stores a row and starts its upload. A
 * tap on a bubble plays the local clip, or downloads it first and plays it on completion.
 * Recording and playing share one timer slot, so a start empties it first. imPlayTag_ names the
 * message being played and decides whether there is something to stop. Late callbacks reach the
 * object through lifetime_.
 */
#include "chat/screen/core/ChatVoice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/MySingleton.h"
#include "chat/parts/TextValue.h"
#include "chat/screen/cells/IMRecCell.h"
#include "chat/screen/core/ChatCellFactory.h"
#include "chat/screen/core/ChatRowWindow.h"
#include "chat/screen/core/ChatSender.h"
#include "chat/screen/core/ChatUploads.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/AudioPlayer.h"
#include "platform/av/AudioRecorder.h"
#include "platform/av/AudioSession.h"
#include "platform/av/SystemSounds.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/SafeName.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "store/messages/IMDBAction.h"

namespace chatcore {

using chatparts::textOf;
using namespace std::chrono_literals;

namespace {

// Written as a new row's message text and clip URL, since neither the body nor the server's file
// id exists before the upload.
constexpr const char* kPlaceholder = "kovara";
constexpr auto kMeterInterval = 100ms;
// One step of the wave. handlePlayTime() has four steps (blank, 1, 2, 3), so a full cycle takes 2
// s.
constexpr auto kPlayInterval = 500ms;

ui::Image picture(const std::string& name) { return media::ImageResources::shared().imageNamed(name); }

// Pads but does not cut: 4 gives "04", 60 gives "60" and 125 stays "125".
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The whole seconds a clip holds, as both ends of a chat show it: the sender
// of the file it recorded, the receiver of the file it downloaded.
std::optional<int> clipSeconds(const std::filesystem::path& file) {
    auto decoded = av::decodeAudioFile(file);
    // No value leaves the choice to the caller: the sender falls back on the recorder's time, the
    // receiver leaves the stored length as it was.
    if (!decoded)
        return std::nullopt;
    // The cast cuts the fraction off: a clip of 4.2 s counts as 4.
    return static_cast<int>(decoded->durationSeconds());
}

// The recorder's and player's trace, for a developer who asks for it.
void trace(const std::string& line) {
    // Read once, at the first call. Being set is what counts, so an empty value turns the trace on
    // too.
    static const bool wanted = std::getenv("KOVARA_TRACE") != nullptr;
    if (wanted)
        std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// The raw pointers are borrowed and must outlive this object. conversation, sender, rows, app and
// center have to be set; store, files, uploads, isBack and reloadRow may be empty.
ChatVoice::ChatVoice(ChatVoiceParts parts) : parts_(std::move(parts)) {}

ChatVoice::~ChatVoice() {
    // Ended before the stops below, so that a callback they set off does not run into an object
    // being torn down.
    lifetime_.end();
    invalidateTimer();
    if (imPlayer_)
        imPlayer_->stop();
    if (imRecorder_ && imRecorder_->isRecording()) {
        // The block is removed before stop(), so this stop is not taken for a release that sends
        // the clip. The unfinished file is deleted.
        imRecorder_->setFinishBlock(nullptr);
        imRecorder_->stop();
        imRecorder_->deleteRecording();
    }
}

// Recording works without this call too: the users of overlay_ check it for null, and the level
// and seconds are then not shown.
void ChatVoice::createRecorderView(ui::View& root) {
    overlay_ = std::make_unique<VoiceRecorderOverlay>();
    overlay_->view()->setCenter({160, 180});
    root.addSubview(overlay_->view());
}

// --- Recording ---

void ChatVoice::onClickBtnSpeak() {
    // Sound is silenced before the session is set up for recording: other players by the notice,
    // the app's player, then this chat's own clip, which also gives up the timer slot and puts its
    // bubble to rest.
    parts_.center->post(kModifyIsStopMusicNotice);
    parts_.app->stopAudioPlayer();
    stopIfRecorderFilePlaying();
    imTimerNum_ = 0;
    if (!startAudioSession()) {
        showAlert(foundation::localizedString("此设备无音频输入功能!"), kNoInputAlertTag);
        return;
    }
    // When this fails recording_ is still false, so the release that follows the press does
    // nothing.
    if (!record()) {
        showAlert(foundation::localizedString("启动音频设备出错!"), kRecorderAlertTag);
        return;
    }
    av::SystemSounds::shared().play("IM-Rec-Touch-Down");
}

bool ChatVoice::startAudioSession() {
    std::string why;
    const bool ready = activateRecordingSession(&why);
    // The reason is traced whenever there is one, even if the session came up.
    if (!why.empty())
        trace("=== audio session: " + why);
    return ready;
}

bool ChatVoice::record() {
    MySingleton& app = *parts_.app;
    // The clip is recorded straight into the folder that downloads go to as well.
    // sendRecorderNow() later takes the file name from the recorder's URL.
    const std::string name =
        app.getImageFileName(parts_.conversation->jid, app.getFileNameTimeString(foundation::Date::now()), "recorder");
    const auto file = std::filesystem::path(app.getAvInfoPath()) / name;
    auto recorder = std::make_shared<av::AudioRecorder>(file);
    const auto voice = lifetime_.of(this);
    recorder->setFinishBlock(voice.bind([](ChatVoice& self, av::AudioRecorder& r, bool ok) {
        self.audioRecorderDidFinishRecording(r, ok);
    }));
    // Kept before the start, because the finish block can lead to sendRecorderNow(), which reads
    // the clip's name from this field.
    imRecorder_ = recorder;
    recorder->setMeteringEnabled(true);
    if (!recorder->prepareToRecord()) {
        trace("=== 录音准备错误2－Error: Prepare to record failed");
        return false;
    }
    if (!recorder->record()) {
        trace("=== recorder did not start");
        return false;
    }
    // Raised once the recorder really runs. Until then a meter tick or a release returns early.
    recording_ = true;
    imTimerNum_ = 0;
    if (overlay_)
        overlay_->begin(recorder->inputName() == "microphone");
    // Emptied before it is filled again: overwriting the slot would lose the handle needed to stop
    // an older repeating timer.
    invalidateTimer();
    imTimer_ = foundation::Timer::scheduled(
        kMeterInterval, true,
        voice.bind([](ChatVoice& self, foundation::Timer&) { self.updateMeters(); }));
    return true;
}

void ChatVoice::updateMeters() {
    if (!imRecorder_ || !recording_)
        return;
    imRecorder_->updateMeters();
    // Whole seconds, cut off: at 2.15 s the overlay shows 2.
    imTimerNum_ = static_cast<int>(imRecorder_->currentTime());
    if (overlay_)
        overlay_->update(imRecorder_->peakPowerForChannel(0), imTimerNum_, kMaxSeconds);
    // The limit acts like a release. The user's real release then finds recording_ false and is
    // ignored. The test is >= because a tick need not fall exactly on 60 s.
    if (imTimerNum_ >= kMaxSeconds) {
        trace("=== recording reached 60 s");
        onClickBtnSpeakOver();
    }
}

void ChatVoice::btnTouchUpInsideAndOutside() {
    if (!recording_)
        return;  // a release after the 60 s stop, or without a recording
    // Cleared before stop(), so isRecording() is already false when the finish block runs, and a
    // second release cannot stop the recorder twice.
    recording_ = false;
    if (overlay_)
        overlay_->end();
    invalidateTimer();
    if (imRecorder_)
        imRecorder_->stop();
}

// Decides what becomes of the clip once the recorder has ended. An empty recording also arrives as
// unsuccessful, so it has to be picked out before the general failure, which would raise an alert.
void ChatVoice::audioRecorderDidFinishRecording(av::AudioRecorder& recorder, bool successfully) {
    // A tap too short for the input to hand over a single sample is a
    // recording of no seconds, not a failure: thrown away without a word.
    if (!successfully && recorder.failure() == av::AudioRecorder::Failure::kNothingRecorded) {
        dropShortRecording(recorder);
        return;
    }
    if (!successfully) {
        // Nothing usable was written: sending it would give the peer a clip
        // that cannot play and the user a row that cannot be resent.
        trace("=== recording failed, nothing is sent");
        recorder.deleteRecording();
        // A clip the storage could not take (a full disk) says so, as a
        // message or picture that cannot be saved does.
        showAlert(recorder.failure() == av::AudioRecorder::Failure::kNotWritten
                      ? ChatSender::alertText(ChatSender::Outcome::NotStored)
                      : foundation::localizedString("录音失败，未发送!"),
                  kRecorderAlertTag);
        return;
    }
    // Less than a whole second recorded is thrown away, whatever the clip's
    // last packet pads it to.
    const double recorded = recorder.currentTime();
    // Compares the recorder's time, not the file's length: 0.995 s is dropped although its file
    // decodes to 1 s, while 1.0 s is kept and goes out as "01".
    if (recorded < 1) {
        dropShortRecording(recorder);
        return;
    }
    // The meter read the time at its last tick, up to a tick before the
    // release and before the input's last samples came: the length sent is
    // what the clip holds, as the receiver will measure it.
    imTimerNum_ = clipSeconds(recorder.url()).value_or(static_cast<int>(recorded));
    // Played for a clip that goes on to be sent; a dropped or failed one ends without this sound.
    av::SystemSounds::shared().play("IM-Rec-Touch-Up");
    sendRecorderNow();
}

void ChatVoice::dropShortRecording(av::AudioRecorder& recorder) {
    imTimerNum_ = 0;
    trace("===0830 IM 录了0秒,不发送，直接删除文件");
    std::error_code ec;
    // A failed deletion matters when a file is left behind. The error_code form keeps exists()
    // from throwing.
    if (!recorder.deleteRecording() && std::filesystem::exists(recorder.url(), ec))
        trace("=== could not delete the short recording");
}

void ChatVoice::sendRecorderNow() {
    if (!imRecorder_)
        return;
    const std::string fileName = imRecorder_->url().filename().string();
    ChatSender::Row row;
    // Both marks are set whatever the chat. A plain chat's row keeps the style "3"; in a question
    // chat the stored row reads "1001" with the subtype "4".
    row.style = "3";
    row.queSubtype = "4";
    row.message = kPlaceholder;
    row.bigURL = kPlaceholder;
    // In a voice row this field is the listened mark. An own clip starts as listened, so playing
    // it later writes nothing to the store.
    row.smallURL = "YES";
    row.bigName = fileName;
    // The small name of a voice row holds its length, for example "03" for 3.55 s.
    row.smallName = twoDigits(imTimerNum_);
    const auto stored = parts_.sender->storeRow(row);
    // The upload finds its row by message id, so nothing is uploaded for a row that was not
    // stored.
    if (stored.outcome != ChatSender::Outcome::Sent) {
        showAlert(ChatSender::alertText(stored.outcome), kRecorderAlertTag);
        return;
    }
    parts_.sender->messageStartSending(stored.messageId, 0);
    // The upload finishes the send even after the screen was left.
    if (parts_.uploads)
        parts_.uploads->completeAndSend(stored.messageId);
}

// --- Playing ---

MessageInfo ChatVoice::readRecord(const std::string& messageId) {
    // Without a store the caller gets an empty record rather than an error. In a question chat the
    // row is looked up by message id and question id together.
    auto db = parts_.store ? parts_.store() : nullptr;
    if (!db)
        return {};
    const auto& c = *parts_.conversation;
    return c.isQuestion() ? db->TDGetOneMessageInfoByID(messageId, c.queId) : db->GetOneMessageInfoByID(messageId);
}

std::optional<std::filesystem::path> ChatVoice::localClip(const MessageInfo& row) const {
    auto found = parts_.app->getIMAVPathWithURL(textOf(row.mBigImageOrRecordURL), textOf(row.mBigImaggOrRecordName));
    if (!found)
        return std::nullopt;
    return std::filesystem::path(*found);
}

// Gives null when the id is not among the loaded rows, when its cell is not built, or when the
// cell is no voice cell. The search ends at the first matching row, even if that row has no cell.
IMRecCell* ChatVoice::cellOf(const std::string& messageId, bool fromEnd) const {
    const auto& rows = parts_.rows->rows();
    const int n = static_cast<int>(rows.size());
    for (int k = 0; k < n; ++k) {
        // From the end, five rows are visited as 4, 3, 2, 1, 0.
        const int i = fromEnd ? n - 1 - k : k;
        if (textOf(rows[static_cast<std::size_t>(i)].mMessageID) == messageId)
            return dynamic_cast<IMRecCell*>(parts_.rows->builtCellAt(i).get());
    }
    return nullptr;
}

void ChatVoice::onClickIMRecMeg(const std::string& messageId) {
    // Playing would take the timer slot that the running meter needs for the 60 s limit.
    if (recording_)
        return;
    parts_.center->post(kModifyIsStopMusicNotice);
    parts_.app->stopAudioPlayer();
    const MessageInfo record = readRecord(messageId);
    imTimerNum_ = 0;
    if (localClip(record)) {
        // A tap on the clip being played stops it. A tap on another one starts that, and
        // startPlayRecordFiel() stops the first.
        if (imPlayTag_ == messageId)
            stopIfRecorderFilePlaying();
        else
            startPlayRecordFiel(messageId);
        return;
    }
    trace("===0829 IM 录音文件本地没有");
    downloadRecMessage(record, kDownloadThenPlay);
    if (IMRecCell* cell = cellOf(messageId, false)) {
        // Disabled so that a second tap cannot start the same download again while the indicator
        // turns.
        cell->ircBubbleBtn()->setEnabled(false);
        cell->ircPlayImageView()->setHidden(true);
        cell->ircTimeLabel()->setHidden(true);
        cell->ircActivity()->startAnimating();
    }
}

void ChatVoice::cellBuilt(const MessageInfo& row) {
    // The background kind neither alerts nor plays. A failed fetch does not reload the row, so it
    // does not set off the next fetch by itself.
    if (!localClip(row))
        downloadRecMessage(row, kDownloadInBackground);
}

void ChatVoice::downloadRecMessage(const MessageInfo& record, int kind) {
    const std::string messageId = textOf(record.mMessageID);
    const auto voice = lifetime_.of(this);
    // Serves both a request that cannot be made and a download that fails later. It carries the
    // message id and looks the cell up when it runs, as rows may have moved by then.
    auto failed = voice.bind([messageId, kind](ChatVoice& self) {
        if (self.parts_.isBack && self.parts_.isBack())
            return;
        if (IMRecCell* cell = self.cellOf(messageId, false)) {
            cell->ircTimeLabel()->setText("--\"");
            cell->ircTimeLabel()->setHidden(false);
            cell->ircActivity()->stopAnimating();
            cell->ircPlayImageView()->setHidden(false);
            // Enabled again, so another tap can retry.
            cell->ircBubbleBtn()->setEnabled(true);
        }
        if (kind == kDownloadThenPlay)
            std::make_shared<ui::AlertView>("", foundation::localizedString("语音加载出错!"),
                                            std::weak_ptr<ui::AlertViewDelegate>{},
                                            foundation::localizedString("确定"))
                ->show();
    });
    // An own row ("1") has its file id inside the body text; for a received row the URL field is
    // the id.
    const std::string fileId = textOf(record.mFrom) == "1"
                                   ? parts_.app->getStringFromBody(textOf(record.mMessage), "fileid=")
                                   : textOf(record.mBigImageOrRecordURL);
    const auto url = parts_.files ? parts_.files->downloadURL(fileId) : std::nullopt;
    // The local name comes from the network: only a safe last component is used.
    const std::string address = textOf(record.mBigImageOrRecordURL);
    const auto slash = address.rfind('/');
    // "00/01/clip-c.caf" gives "clip-c.caf"; an address without a slash is taken whole.
    auto name = foundation::safeFileName(slash == std::string::npos ? address : address.substr(slash + 1));
    if (!url || !name) {
        failed();
        return;
    }
    const std::string folder = parts_.app->getAvInfoPath();
    const auto file = std::filesystem::path(folder) / *name;
    // The store and the conversation are copied because the block below saves the length even when
    // this object is gone. It must not touch the object before lock() has succeeded.
    auto store = parts_.store;
    const ChatConversation conversation = *parts_.conversation;
    parts_.files->download(
        *url, folder, *name,
        [voice, store, conversation, messageId, kind, file] {
            // The length is what the clip really holds, whatever the sender said.
            if (const auto seconds = clipSeconds(file)) {
                const std::string length = twoDigits(*seconds);
                if (auto db = store ? store() : nullptr) {
                    // A question chat's rows are changed by message id and question id, as
                    // readRecord() reads them.
                    if (!conversation.queId.empty() && conversation.isQuestion())
                        db->TDChangeSmallPicName(length, messageId, conversation.queId);
                    else
                        db->changeSmallPicName(length, messageId);
                }
            }
            // The rest is the chat's, while it is there and not being left.
            const auto self = voice.lock();
            if (!self || (self->parts_.isBack && self->parts_.isBack()))
                return;
            // Reloaded before playing starts, so the row has left its waiting state and shows the
            // measured length.
            if (self->parts_.reloadRow)
                self->parts_.reloadRow(messageId);
            if (kind == kDownloadThenPlay)
                self->startPlayRecordFiel(messageId);
        },
        [failed](const foundation::Status& error) mutable {
            trace("=== voice download failed: " + error.message());
            failed();
        });
}

void ChatVoice::startPlayRecordFiel(const std::string& messageId) {
    // One clip at a time: the old one gives up the timer and its bubble goes to rest before the
    // new one is opened.
    if (imPlayTag_ != kNotPlayRecorder)
        stopIfRecorderFilePlaying();
    const MessageInfo record = readRecord(messageId);
    const auto clip = localClip(record);
    if (!clip)
        return;
    auto player = av::AudioPlayer::withContentsOfFile(*clip);
    if (!player) {
        trace("=== cannot play the voice clip: " + player.status().message());
        return;
    }
    trace("=== voice clip of " + std::to_string(player.value()->duration()) + " s");
    // Recording sets the session up for input, so the category is set again for each clip. A
    // failure up to here leaves no tag and no timer behind.
    if (auto s = av::AudioSession::shared().setCategory(av::AudioSession::Category::Playback); !s) {
        trace("=== audio session: " + s.message());
        return;
    }
    imPlayer_ = player.value();
    const auto voice = lifetime_.of(this);
    imPlayer_->setFinishBlock(voice.bind([](ChatVoice& self, av::AudioPlayer& p, bool ok) {
        self.audioPlayerDidFinishPlaying(p, ok);
    }));
    // Set before play(), because stopIfRecorderFilePlaying() does nothing without a tag and could
    // not undo a failed start below.
    imPlayTag_ = messageId;
    invalidateTimer();
    // The display finds its row by message id at every tick: rows shift when
    // history pages in or messages arrive while the clip plays.
    imTimer_ = foundation::Timer::scheduled(
        kPlayInterval, true, voice.bind([messageId](ChatVoice& self, foundation::Timer&) {
            self.handlePlayTime(messageId);
        }));
    if (!imPlayer_->play()) {
        trace("=== no audio output");
        stopIfRecorderFilePlaying();
    }
}

void ChatVoice::handlePlayTime(const std::string& messageId) {
    // Without a built cell the tick is skipped and the wave step stays where it is; the sound goes
    // on.
    IMRecCell* cell = cellOf(messageId);
    if (!cell || !imPlayer_)
        return;
    cell->ircTimeLabel()->setText(twoDigits(static_cast<int>(imPlayer_->currentTime())) + "\"");
    const bool own = textOf(cell->mInfo().mFrom) == "1";
    // With a tick each 0.5 s the bubble is blank at 0.5 s, shows wave 1 at 1.0, wave 2 at 1.5,
    // wave 3 at 2.0, and is blank again at 2.5.
    switch (imXLB_) {
        case 0:
            cell->ircPlayImageView()->setImage(ui::Image());
            imXLB_ = 1;
            break;
        case 1:
        case 2:
            cell->ircPlayImageView()->setImage(picture(IMRecCell::playImageName(own, imXLB_)));
            ++imXLB_;
            break;
        default:
            cell->ircPlayImageView()->setImage(picture(IMRecCell::playImageName(own, 3)));
            imXLB_ = 0;
            break;
    }
}

void ChatVoice::stopIfRecorderFilePlaying() {
    // Makes repeated calls harmless, and returns before the shared timer is touched when no clip
    // plays.
    if (imPlayTag_ == kNotPlayRecorder)
        return;
    trace("=== voice clip stopped");
    if (imPlayer_)
        imPlayer_->stop();
    invalidateTimer();
    imXLB_ = 0;
    // Copied before the tag is cleared, since the bubble still has to be found by it. With the tag
    // cleared first, a nested call finds nothing to stop.
    const std::string id = imPlayTag_;
    imPlayTag_ = kNotPlayRecorder;
    recorderViewIntoPlayingStatus(id);
}

// Despite its name this puts a bubble back to rest after its clip stopped, and marks the clip as
// listened.
void ChatVoice::recorderViewIntoPlayingStatus(const std::string& messageId) {
    const auto index = parts_.rows->indexOf(messageId);
    if (!index)
        return;
    // Just an unheard clip is written to the store; a replay finds "YES" and skips this.
    if (textOf(parts_.rows->row(*index).mSmallImageURL) == "NO") {
        if (auto db = parts_.store ? parts_.store() : nullptr) {
            db->changeSmallPicURL(std::string("YES"), messageId);
            // The row keeps the stored copy, so a cell built again later shows
            // the clip as listened too.
            parts_.rows->reloadById(messageId, false);
        }
    }
    IMRecCell* cell = cellOf(messageId);
    if (!cell)
        return;
    cell->ircNoPlayImage()->setHidden(true);
    // The label has been counting the elapsed seconds, so the clip's length is read back from the
    // store. Wave 3 is the picture at rest.
    const MessageInfo fresh = readRecord(messageId);
    cell->ircTimeLabel()->setText(textOf(fresh.mSmallImageNameOrRecordTime) + "\"");
    cell->ircPlayImageView()->setImage(picture(IMRecCell::playImageName(textOf(cell->mInfo().mFrom) == "1", 3)));
}

// The end of a clip takes the same path as a stop by hand, whatever the success flag says.
void ChatVoice::audioPlayerDidFinishPlaying(av::AudioPlayer&, bool) {
    trace("=== voice clip played to its end");
    stopIfRecorderFilePlaying();
}

double ChatVoice::rowHeight(const MessageInfo& row, const ChatRowMetrics& metrics) {
    return metrics.statusHeight(row) + 85 + ChatRowMetrics::dateAdjustment(row) + metrics.senderLine(row);
}

// --- Helpers ---

void ChatVoice::showAlert(const std::string& message, int tag) {
    auto alert = std::make_shared<ui::AlertView>(foundation::localizedString("Hint"), message,
                                                 std::weak_ptr<ui::AlertViewDelegate>{},
                                                 foundation::localizedString("Yes"));
    alert->setTag(tag);
    alert->show();
}

void ChatVoice::invalidateTimer() {
    if (imTimer_) {
        // Dropping the pointer alone need not end a repeating timer; invalidate() does.
        imTimer_->invalidate();
        imTimer_.reset();
    }
}

}  // namespace chatcore
