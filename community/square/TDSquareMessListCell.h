#pragma once
// One question of the square as a card: who answered, the question text (at
// most three lines), up to three rows of attachment tiles (pictures and
// videos, voice clips, scanned codes) and a bottom bar with the date, the
// reader and answer counts and either the answer mark (ordinary) or the
// reading cost with the featured mark (featured).
//
// Every drawing empties the tile rows first, so a reused card shows only its
// own question; a row holds at most five tiles (what fits), and voice clips
// come through the one voice-clip cache, which downloads an address once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "community/CommunityViews.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace media {
class VoiceClipCache;
}

namespace community {

class TDSquareMessListCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "TDSquareMessListCell";
    static constexpr double kTitleCap = 80;
    static constexpr double kAttachmentRowHeight = 50;
    static constexpr int kTilesPerRow = 5;
    static constexpr int kPictureTagBase = 10000;
    static constexpr int kScanTagBase = 8000;

    // What a tap on a tile opens; each may be empty.
    struct Taps {
        std::function<void(const std::vector<std::string>& pictures, int index)> showPhotos;
        std::function<void(const std::string& address)> playVideo;
        std::function<void(const std::string& code)> showScanCode;
        // Not a tap: the first frame a video tile shows.
        CommunityContext::VideoStill videoStill;
    };

    explicit TDSquareMessListCell(std::shared_ptr<media::VoiceClipCache> voices = nullptr,
                                  VoiceClipViews clipViews = {});
    ~TDSquareMessListCell() override;

    // The height of a card for `item` in a list `width` wide (the screen's).
    static double heightForItem(const foundation::Json& item, double screenWidth);

    void cellDrawRectByMessageInfo(const foundation::Json& item);
    void setTaps(Taps taps) { taps_ = std::move(taps); }

    // Tap handlers, by the tile's tag.
    void showPhotoGraph(int tag);
    void showScanCode(int tag);

    ui::Label* hotestAnswerLb() const { return hotestAnswerLb_.get(); }
    ui::Label* titleLb() const { return titleLb_.get(); }
    ui::Label* timeLb() const { return timeLb_.get(); }
    ui::Label* browseLb() const { return browseLb_.get(); }
    ui::Label* commentLb() const { return commentLb_.get(); }
    ui::Label* answerLb() const { return answerLb_.get(); }
    ui::Label* scoreLb() const { return scoreLb_.get(); }
    ui::ImageView* prefectImageView() const { return prefectImageView_.get(); }
    ui::View* cameraListView() const { return cameraListView_.get(); }
    ui::View* voiceListView() const { return voiceListView_.get(); }
    ui::View* scanCodesListView() const { return scanCodesListView_.get(); }
    const std::vector<std::string>& cameraImageArr() const { return cameraImageArr_; }
    const foundation::Json& cellInfo() const { return cellInfo_; }

  private:
    ui::Rect tileFrame(int index) const;
    void addCamerasByCameraArr(const foundation::Json& camera);
    void addVideosByVideoArr(const foundation::Json& voices);
    void addScanCodesByScanCodeArr(const foundation::Json& codes);
    void placeClip(int slot, const std::string& path);

    VoiceClipSlots voiceSlots_;
    Taps taps_;
    foundation::Json cellInfo_ = foundation::Json::object();
    std::vector<std::string> cameraImageArr_;

    std::shared_ptr<ui::Label> hotestAnswerLb_, titleLb_, lineLb_, timeLb_, browseLb_, commentLb_,
        answerLb_, scoreLb_;
    std::shared_ptr<ui::ImageView> prefectImageView_, browseImageView_, commentImageView_,
        answerImageView_, scoreImageView_;
    std::shared_ptr<ui::View> cameraListView_, voiceListView_, scanCodesListView_, bottomView_;
};

}  // namespace community
