#pragma once
// TDVoiceCell: a voice row of the unread-message list, made from a message
// dictionary rather than a record. It fetches its clip from the file server
// when it is not here, plays it with a player of its own, cycles the wave
// picture every 0.5 s and counts the seconds played; at rest it shows the
// stored length. Playing one row stops the app's other players (through
// `modifyIsStopMusicNotice`), not the other rows of the list.
//
// Main thread only; downloads answer on the main queue.

#include <functional>
#include <memory>
#include <string>

#include "chat/screen/core/ChatFileTransfer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Alive.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class IMDBAction;
class MySingleton;

namespace av {
class AudioPlayer;
}

class TDVoiceCell : public ui::TableViewCell {
  public:
    struct Services {
        MySingleton* app = nullptr;  // default MySingleton::instance()
        std::function<std::shared_ptr<IMDBAction>()> store;
        std::shared_ptr<chatcore::ChatFileTransfer> files;  // default the app's managers
        foundation::NotificationCenter* center = nullptr;   // default the default center
    };

    explicit TDVoiceCell(Services services);
    ~TDVoiceCell() override;

    ui::View* voiceView() const { return voiceView_.get(); }
    ui::ImageView* voiceImageView() const { return voiceImageView_.get(); }
    ui::Label* voiceDateLabel() const { return voiceDateLabel_.get(); }
    ui::Label* dateLabel() const { return dateLabel_.get(); }
    // The play control of the row.
    ui::Button* playButton() const { return play_.get(); }

    const foundation::Json& msgDict() const { return msgDict_; }
    void setMsgDict(foundation::Json dict) { msgDict_ = std::move(dict); }
    const std::string& imPlayTag() const { return imPlayTag_; }
    av::AudioPlayer* imPlayer() const { return imPlayer_.get(); }

    void layoutVoiceCell();
    void TDPlayVoice();
    void startPlayRecordFiel(const std::string& tag);
    void stopIfRecorderFilePlaying();
    void handlePlayTime();
    void recorderViewIntoPlayingStatus(const std::string& tag);
    // "needPlayer": plays once the clip is here; "": only fetches.
    void downloadRecMessage(const std::string& flag);
    void audioPlayerDidFinishPlaying();

  private:
    std::string text(const char* key) const;
    bool clipIsHere() const;
    std::string localClip() const;

    Services services_;
    MySingleton& app_;
    std::shared_ptr<ui::View> voiceView_;
    std::shared_ptr<ui::ImageView> voiceImageView_;
    std::shared_ptr<ui::Label> voiceDateLabel_;
    std::shared_ptr<ui::Label> dateLabel_;
    std::shared_ptr<ui::Button> play_;
    foundation::Json msgDict_ = foundation::Json::object();
    std::string imPlayTag_;
    std::shared_ptr<av::AudioPlayer> imPlayer_;
    std::shared_ptr<foundation::Timer> timer_;
    int frameIndex_ = 0;
    int playCounter_ = 0;
    // Last: it ends first. The cell binds its controls in its constructor.
    ui::Lifetime lifetime_;
};
