#pragma once
// Voice messages in a chat: recording while the speak button is held (the
// overlay with the level meter and the seconds, 60 s at most, under one whole
// second thrown away), storing and uploading the clip and sending its body
// once the file server answered, downloading received clips (when a row is
// built, or on a tap that then plays), and playing one clip at a time with
// the wave animation on its bubble. A received clip played once is marked
// listened in the store.
//
// The chat core owns one and hands it its parts; everything runs on the main
// thread. Sound goes through the audio port (platform/av).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/screen/core/ChatConversation.h"
#include "chat/screen/core/ChatFileTransfer.h"
#include "chat/screen/core/VoiceRecorderOverlay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Alive.h"
#include "store/messages/MessageInfo.h"

class IMDBAction;
class IMRecCell;
class MySingleton;

namespace av {
class AudioPlayer;
class AudioRecorder;
}  // namespace av

namespace ui {
class Label;
class ProgressView;
class View;
}  // namespace ui

namespace chatcore {

class ChatRowWindow;
class ChatSender;
class ChatUploads;
struct ChatRowMetrics;

// Posted (no object) when a recording starts or a clip is tapped, so that
// every other player stops.
inline constexpr const char* kModifyIsStopMusicNotice = "modifyIsStopMusicNotice";
inline constexpr const char* kNotPlayRecorder = "NOT_PLAY_RECORDER";

struct ChatVoiceParts {
    const ChatConversation* conversation = nullptr;
    std::function<std::shared_ptr<IMDBAction>()> store;
    ChatSender* sender = nullptr;
    ChatRowWindow* rows = nullptr;
    MySingleton* app = nullptr;
    foundation::NotificationCenter* center = nullptr;
    // Fetches received clips.
    std::shared_ptr<ChatFileTransfer> files;
    // Sends a recorded clip's row: its file, then its body.
    ChatUploads* uploads = nullptr;
    // The screen is being left: late downloads leave the rows alone.
    std::function<bool()> isBack;
    // Rebuilds the row of a message (after a download).
    std::function<void(const std::string& messageId)> reloadRow;
};

class ChatVoice {
  public:
    // Tags of the recording overlay.
    static constexpr int kLevelBarTag = VoiceRecorderOverlay::kLevelBarTag;
    static constexpr int kProgressTag = VoiceRecorderOverlay::kProgressTag;
    static constexpr int kSecondsTag = VoiceRecorderOverlay::kSecondsTag;
    static constexpr int kNoInputAlertTag = 1701;
    static constexpr int kRecorderAlertTag = 1702;
    static constexpr int kMaxSeconds = 60;
    // Kinds of a voice download.
    static constexpr int kDownloadInBackground = 6;
    static constexpr int kDownloadThenPlay = 7;

    explicit ChatVoice(ChatVoiceParts parts);
    ~ChatVoice();
    ChatVoice(const ChatVoice&) = delete;
    ChatVoice& operator=(const ChatVoice&) = delete;

    // The recording overlay, centred at (160, 180) of the screen's view.
    void createRecorderView(ui::View& root);
    ui::View* recorderView() const { return overlay_ ? overlay_->view().get() : nullptr; }

    // --- Recording ---
    void onClickBtnSpeak();
    void onClickBtnSpeakOver() { btnTouchUpInsideAndOutside(); }
    void onClickBtnSpeakOverOutside() { btnTouchUpInsideAndOutside(); }
    void btnTouchUpInsideAndOutside();
    bool startAudioSession();
    bool record();
    void updateMeters();
    void audioRecorderDidFinishRecording(av::AudioRecorder& recorder, bool successfully);
    void sendRecorderNow();
    bool isRecording() const { return recording_; }
    int imTimerNum() const { return imTimerNum_; }

    // --- Playing ---
    // A tap on the bubble of the row showing `messageId`.
    void onClickIMRecMeg(const std::string& messageId);
    // A voice row's cell was built: a missing clip is fetched in the background.
    void cellBuilt(const MessageInfo& row);
    void downloadRecMessage(const MessageInfo& record, int kind);
    void startPlayRecordFiel(const std::string& messageId);
    void handlePlayTime(const std::string& messageId);
    void stopIfRecorderFilePlaying();
    void recorderViewIntoPlayingStatus(const std::string& messageId);
    void audioPlayerDidFinishPlaying(av::AudioPlayer& player, bool successfully);
    const std::string& imPlayTag() const { return imPlayTag_; }
    av::AudioPlayer* imPlayer() const { return imPlayer_.get(); }

    // The height of a voice row: status line + 85, with the date and sender adjustments.
    static double rowHeight(const MessageInfo& row, const ChatRowMetrics& metrics);

  private:
    MessageInfo readRecord(const std::string& messageId);
    std::optional<std::filesystem::path> localClip(const MessageInfo& row) const;
    // The built voice cell of the last row showing the id.
    IMRecCell* cellOf(const std::string& messageId, bool fromEnd = true) const;
    void showAlert(const std::string& message, int tag);
    void invalidateTimer();
    // A recording under a whole second: its file goes, nothing is sent or said.
    void dropShortRecording(av::AudioRecorder& recorder);

    ChatVoiceParts parts_;
    std::shared_ptr<av::AudioRecorder> imRecorder_;
    std::shared_ptr<av::AudioPlayer> imPlayer_;
    std::shared_ptr<foundation::Timer> imTimer_;
    int imTimerNum_ = 0;
    std::string imPlayTag_ = kNotPlayRecorder;
    int imXLB_ = 0;
    bool recording_ = false;
    std::unique_ptr<VoiceRecorderOverlay> overlay_;
    ui::Lifetime lifetime_;  // last: it ends first
};

}  // namespace chatcore
