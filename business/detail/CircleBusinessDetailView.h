#pragma once
// The body of a circle's business order ("商机详情"): the progress line at
// its first stage, the circle bar (name, owner, owner's phone), the order's
// description and a strip of its attachments: scanned codes, pictures,
// voice clips and videos, 60 points each in 80-point slots. A tap opens a
// code's text, the pictures in the browser or a video in the player; a
// voice clip plays in place. Pictures, clips and videos come only from the
// file server's download path; clips through the app's one voice-clip cache.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class BusinessOdrerProgressLineView;

namespace media {
class VoiceClipCache;
}
namespace photos {
class TDScanResultView;
}
namespace questions {
class TDAudioView;
}

namespace business {

// One attachment of an order.
struct AttachmentModel {
    std::string attachId;    // ATTACHMENT_ID
    std::string attachUrl;   // ATTACHMENT_URL: a file's address, or a code's text
    std::string attachType;  // ATTACHMENT_TYPE: "1" code, "2" picture, "3" voice, "4" video

    static AttachmentModel fromReply(const foundation::Json& entry);
};

class CircleBusinessDetailView : public ui::View {
  public:
    static constexpr int kAttachmentTag = 10000;
    static constexpr double kSlotPitch = 80;

    // Takes a video's first frame (a null picture when there is none); `done`
    // may run on any thread.
    using FirstFrame =
        std::function<void(const std::string& url, std::function<void(const ui::Image&)> done)>;

    struct Services {
        std::shared_ptr<media::VoiceClipCache> voices;
        std::string downloadBase;  // the only prefix a file's address may have
        FirstFrame firstFrame;
        // Presents the browser, the player and the code's popup.
        std::function<ui::ViewController*()> topViewController;
    };

    CircleBusinessDetailView(ui::Rect frame, Services services);

    // Rebuilds the content from an order reply (the caller checked its status).
    void setBusinessDetail(const foundation::Json& reply);

    void addBusinessProgressLineViewByStatus(const std::string& status);
    void setCircleInfoViewByCircleName(const std::string& name, const std::string& creator,
                                       const std::string& phone);
    // The width `text` needs on one line in `font`, at most `maxWidth`.
    static double getLbWidthByStr(const std::string& text, const ui::Font& font, double maxWidth);
    void addAttachmentViewByattachmentArr(std::vector<AttachmentModel> attachments);

    // The tap on the attachment whose view carries `tag`; a tag below the
    // attachments' or past their end does nothing.
    void showAttachmentDetail(int tag);

    ui::View* headView() const { return headView_.get(); }
    ui::View* circleInfoView() const { return circleInfoView_.get(); }
    BusinessOdrerProgressLineView* progressView() const { return progressView_.get(); }
    ui::TextView* questionDetailTextview() const { return textView_.get(); }
    // Null until an order with attachments came.
    ui::View* attachmentView() const { return attachmentView_ && attachmentView_->superview() ? attachmentView_.get() : nullptr; }
    ui::ScrollView* attachScrollview() const { return attachScroll_.get(); }
    const std::vector<AttachmentModel>& attachmentArr() const { return attachments_; }
    const std::vector<std::string>& imageArr() const { return imageArr_; }
    // The view in slot `index`, or null.
    ui::View* slotView(int index) const;
    // The voice clip playing in slot `index`, or null.
    questions::TDAudioView* clipAt(int index) const;
    photos::TDScanResultView* resultView() const { return resultView_.get(); }

  private:
    void addScanByScanText(const std::string& text, int index);
    void addImageByimageURLStr(const std::string& url, int index);
    void addVideosByVideoURLStr(const std::string& url, int index);  // the voice clip
    void addCameraBycameraUrlStr(const std::string& url, int index);  // the video
    void addTapEventWithView(ui::View& view);
    void placeClip(int index, const std::string& path);
    void showPhotoBrowserByInteger(int index);
    ui::Rect slotFrame(int index) const;
    void placeInSlot(int index, std::shared_ptr<ui::View> view);
    // A picture or video slot: the placeholder, tagged for its tap.
    std::shared_ptr<ui::ImageView> placePicture(int index);
    bool isFileAddress(const std::string& address) const;

    Services services_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<BusinessOdrerProgressLineView> progressView_;
    std::shared_ptr<ui::View> circleInfoView_;
    std::shared_ptr<ui::View> lineView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::View> attachmentView_;
    std::shared_ptr<ui::Label> attachmentLb_;
    std::shared_ptr<ui::ScrollView> attachScroll_;
    std::shared_ptr<ui::View> bottomView_;
    std::vector<AttachmentModel> attachments_;
    std::vector<std::string> imageArr_;
    std::vector<std::shared_ptr<ui::View>> slots_;
    std::shared_ptr<photos::TDScanResultView> resultView_;
    // Bumped by every filling: what an earlier filling still waits for lands nowhere.
    int filling_ = 0;
};

}  // namespace business
