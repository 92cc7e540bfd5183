#pragma once
// The question at the top of its detail: a bar with its tags and date, the
// text, its attachments (a row of voice clips, a grid of pictures and videos,
// a grid of scanned codes), a bar with the asker and the counts and, for a
// featured question, the chosen answer with its praise button. The height
// comes from the record alone. A drawing empties what the last one put in;
// a grid shows at most nine tiles, in rows of three.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "community/CommunityViews.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class AvatarLoader;

namespace media {
class VoiceClipCache;
}

namespace community {

class TDSquareDetailTableViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "squareDetailCell";
    static constexpr int kGridLimit = 9;
    static constexpr int kPraiseTag = 56000;

    explicit TDSquareDetailTableViewCell(std::shared_ptr<media::VoiceClipCache> voices = nullptr,
                                         VoiceClipViews clipViews = {});
    ~TDSquareDetailTableViewCell() override;

    static std::string roleTitle(const std::string& role);
    // Rows of 80 for n tiles (at most nine shown).
    static double gridHeight(std::size_t tiles);
    // The row height of `question` in a cell `width` wide on a screen `screenWidth` wide.
    static double getHeightForCell(const foundation::Json& question, double width, double screenWidth);

    void setProjectForCell(const foundation::Json& question);
    void setAvatarLoader(AvatarLoader* avatars) { avatars_ = avatars; }

    // (picture addresses of the question, index of the tapped one)
    std::function<void(const std::vector<std::string>&, int)> clickDownToPhotoView;
    std::function<void(const std::string& address)> playVideo;
    // The first frame a video tile shows.
    CommunityContext::VideoStill videoStill;
    std::function<void(const std::string& code)> showScanCode;
    // A tap on the featured answer.
    std::function<void()> clickFeaturedAnswer;

    ui::Label* tagTitleLabel() const { return tagTitleLabel_.get(); }
    ui::Label* timelabel() const { return timelabel_.get(); }
    ui::Label* contentLabel() const { return contentLabel_.get(); }
    ui::View* othersView() const { return othersView_.get(); }
    ui::View* iconView() const { return iconView_.get(); }
    ui::View* otherView() const { return otherView_.get(); }
    ui::View* voicesView() const { return voicesView_.get(); }
    ui::Label* namelabel() const { return namelabel_.get(); }
    ui::Label* integralLabel() const { return integralLabel_.get(); }
    ui::Label* scanLabel() const { return scanLabel_.get(); }
    ui::Label* answerLabel() const { return answerLabel_.get(); }
    ui::ImageView* iconSiftView() const { return iconSiftView_.get(); }
    ui::View* bottomView() const { return bottomView_.get(); }
    ui::Label* perNamelabel() const { return perNamelabel_.get(); }
    ui::Label* perRankLabel() const { return perRankLabel_.get(); }
    ui::Label* perAnswerLabel() const { return perAnswerLabel_.get(); }
    ui::Label* supportView() const { return supportView_.get(); }
    ui::Label* discuessLabel() const { return discuessLabel_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    const std::string& praiseImage() const { return praiseImage_; }

    void tapPicture(std::size_t index);
    void layoutSubviews() override;

  private:
    void fillGrid(ui::View& grid, const foundation::Json& records, bool pictures);

    VoiceClipSlots voiceSlots_;
    foundation::Json question_ = foundation::Json::object();
    std::string praiseImage_;
    AvatarLoader* avatars_ = nullptr;

    std::shared_ptr<ui::View> backView_, topView_, othersView_, voicesView_, iconView_, otherView_,
        middleView_, bottomView_;
    std::shared_ptr<ui::Label> tagTitleLabel_, timelabel_, contentLabel_, namelabel_, integralLabel_,
        scanLabel_, answerLabel_, perNamelabel_, perRankLabel_, perDepLabel_, perAnswerLabel_,
        bottomTimeLabel_, supportView_, discuessLabel_;
    std::shared_ptr<ui::ImageView> iconIntegralView_, iconScanView_, iconAnswerView_, iconSiftView_,
        iconPersonView_, iconSupView_, iconDisView_;
    std::shared_ptr<ui::Button> clickBtn_;
};

}  // namespace community
