/*
 * Shows a server reply as a head bar, a description and a horizontal strip of attachments above a
 * bottom bar. setBusinessDetail is the way in and may be called again, which rebuilds the progress
 * line, the info bar and the strip. An attachment's index ties everything together: it is its
 * place in attachments_ and slots_, and with kAttachmentTag added it is the tag by which a tap
 * finds its way back. Pictures, video stills and voice clips arrive later through callbacks that
 * hold weak references, so a late one finds its target gone or is dropped.
 */
#include "business/detail/CircleBusinessDetailView.h"

#include <algorithm>
#include <cmath>

#include "chat/screen/project/BusinessProgressCell.h"
#include "media/MoviePlayerViewController.h"
#include "media/TDScanResultView.h"
#include "media/VHPhotoBrowser.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/GestureRecognizer.h"
#include "questions/ask/TDAudioView.h"
#include "ui/controls/WebImageLoader.h"

namespace business {

using foundation::Json;
using ui::Color;

namespace {

constexpr double kSlotSize = 60;
constexpr const char* kPlaceholder = "ic_default_picture";

ui::Image picture(const char* name) { return media::ImageResources::shared().imageNamed(name); }

// The caller measures and caps the width. A text longer than its cap loses its middle, so its
// beginning and end stay readable.
std::shared_ptr<ui::Label> barLabel(const std::string& text, double x, double width) {
    auto label = std::make_shared<ui::Label>(ui::Rect{x, 5, width, 15});
    label->setFont(ui::Font::system(12));
    label->setTextColor(Color::lightGray());
    label->setLineBreakMode(ui::LineBreakMode::TruncateMiddle);
    label->setText(text);
    return label;
}

std::shared_ptr<ui::ImageView> barIcon(const char* name, double x) {
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{x, 5, 15, 15});
    icon->setImage(picture(name));
    return icon;
}

}  // namespace

// The order must match the struct's members: id, address, type. The type stays text, as it is
// compared with "1" to "4" further down.
AttachmentModel AttachmentModel::fromReply(const Json& entry) {
    return {foundation::jsonMemberTextOr(entry, "ATTACHMENT_ID"),
            foundation::jsonMemberTextOr(entry, "ATTACHMENT_URL"),
            foundation::jsonMemberTextOr(entry, "ATTACHMENT_TYPE")};
}

// Stacks the parts by fixed heights, with the text view taking what is left. With h = 600 the text
// runs from 110 to 415, the attachments from 415 to 540 and the bottom bar from 540 to 600.
// attachmentView_ is built but not added here: it joins the view once there are attachments to
// show.
CircleBusinessDetailView::CircleBusinessDetailView(ui::Rect frame, Services services)
    : ui::View(frame), services_(std::move(services)) {
    setBackgroundColor(Color::white());
    const double w = frame.width();
    const double h = frame.height();
    headView_ = std::make_shared<ui::View>(ui::Rect{0, 0, w, 110});
    circleInfoView_ = std::make_shared<ui::View>(ui::Rect{0, 65, w, 25});
    headView_->addSubview(circleInfoView_);
    lineView_ = std::make_shared<ui::View>(ui::Rect{20, 100, w - 40, 0.8});
    lineView_->setBackgroundColor(Color::rgb255(229, 229, 229));
    // The 295 is the 110 above plus the 125 and 60 below. The max keeps the height from going
    // negative in a frame shorter than that.
    textView_ = std::make_shared<ui::TextView>(ui::Rect{20, 110, w - 40, std::max(0.0, h - 295)});
    textView_->setEditable(false);
    textView_->setFont(ui::Font::system(16));
    attachmentView_ = std::make_shared<ui::View>(ui::Rect{0, h - 185, w, 125});
    attachmentLb_ = std::make_shared<ui::Label>(ui::Rect{20, 5, w - 40, 20});
    attachmentLb_->setTextColor(Color::rgb255(99, 193, 161));
    attachmentLb_->setFont(ui::Font::system(14));
    attachmentLb_->setText("附件");
    attachScroll_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 25, w, 100});
    attachScroll_->setBackgroundColor(Color::white());
    attachScroll_->setShowsHorizontalScrollIndicator(false);
    attachScroll_->setShowsVerticalScrollIndicator(false);
    attachScroll_->setContentSize({w, 100});
    attachmentView_->addSubview(attachmentLb_);
    attachmentView_->addSubview(attachScroll_);
    bottomView_ = std::make_shared<ui::View>(ui::Rect{0, h - 60, w, 60});
    bottomView_->setBackgroundColor(Color::rgb255(242, 242, 242));
    addSubview(headView_);
    addSubview(lineView_);
    addSubview(textView_);
    addSubview(bottomView_);
}

void CircleBusinessDetailView::setBusinessDetail(const Json& reply) {
    using foundation::jsonMemberTextOr;
    // The progress line lights the first three steps, whatever the order's state.
    addBusinessProgressLineViewByStatus("1");
    setCircleInfoViewByCircleName(foundation::jsonMemberString(reply, "CIRCLE_NAME").value_or(""),
                                  foundation::jsonMemberString(reply, "QUANZHU_NAME").value_or(""),
                                  jsonMemberTextOr(reply, "QUANZHU_PHONE"));
    textView_->setText(foundation::jsonMemberString(reply, "BUS_DESC").value_or(""));
    std::vector<AttachmentModel> attachments;
    // Entries that are not objects are skipped before numbering, so indexes count the attachments
    // kept and not positions in the reply.
    for (const Json& entry : foundation::jsonMemberArray(reply, "ATTACHMENT")) {
        if (entry.is_object())
            attachments.push_back(AttachmentModel::fromReply(entry));
    }
    addAttachmentViewByattachmentArr(std::move(attachments));
}

// Takes the previous line out first, or a second load would stack another one on top of it.
void CircleBusinessDetailView::addBusinessProgressLineViewByStatus(const std::string& status) {
    if (progressView_)
        progressView_->removeFromSuperview();
    progressView_ = std::make_shared<BusinessOdrerProgressLineView>(
        ui::Rect{0, 0, bounds().width(), 60}, status);
    headView_->addSubview(progressView_);
}

double CircleBusinessDetailView::getLbWidthByStr(const std::string& text, const ui::Font& font,
                                                 double maxWidth) {
    ui::Label label;
    label.setFont(font);
    label.setText(text);
    // Rounded up, so a fraction of a point does not cut the last character. The cap wins over the
    // text: a creator measuring 72.3 becomes 73 and is then held to 50.
    return std::min(maxWidth, std::ceil(label.sizeThatFits({100000, 20}).width));
}

void CircleBusinessDetailView::setCircleInfoViewByCircleName(const std::string& name,
                                                             const std::string& creator,
                                                             const std::string& phone) {
    // Iterates over a copy of the list, because removeFromSuperview changes the original while the
    // loop runs.
    for (const auto& sub : std::vector<std::shared_ptr<ui::View>>(circleInfoView_->subviews()))
        sub->removeFromSuperview();
    const ui::Font font = ui::Font::system(12);
    // The 270 leaves room for the rest of the bar at its widest. Icons and gaps take 120, the
    // creator at most 50 and the phone at most 80. In a view 375 wide the name gets up to 105, so
    // the bar is at most 355 wide and, starting at 20, ends at the right edge. Changing one of
    // these caps or gaps means changing this number too.
    const double nameWidth = getLbWidthByStr(name, font, std::max(0.0, bounds().width() - 270));
    circleInfoView_->addSubview(barIcon("circlename", 10));
    circleInfoView_->addSubview(barLabel(name, 30, nameWidth));
    const double ownerIcon = 30 + nameWidth + 20;
    const double ownerWidth = getLbWidthByStr(creator, font, 50);
    circleInfoView_->addSubview(barIcon("circlecreator", ownerIcon));
    circleInfoView_->addSubview(barLabel(creator, ownerIcon + 20, ownerWidth));
    const double phoneIcon = ownerIcon + 20 + ownerWidth + 20;
    const double phoneWidth = getLbWidthByStr(phone, font, 80);
    circleInfoView_->addSubview(barIcon("circlecreator_phone", phoneIcon));
    circleInfoView_->addSubview(barLabel(phone, phoneIcon + 20, phoneWidth));
    // The bar is fitted to its contents last, when the phone's width is known.
    circleInfoView_->setFrame({20, 65, phoneIcon + 20 + phoneWidth + 10, 25});
    circleInfoView_->setBackgroundColor(Color::rgb255(238, 245, 251));
    circleInfoView_->setBorderWidth(0.3);
    circleInfoView_->setBorderColor(Color::rgb255(108, 155, 235));
    circleInfoView_->setCornerRadius(5);
}

ui::Rect CircleBusinessDetailView::slotFrame(int index) const {
    return {index * kSlotPitch + 20, 20, kSlotSize, kSlotSize};
}

// Null for an index outside the strip, and also for a slot left empty by an unknown attachment
// type. The sign is tested first, since a negative index would turn into a huge one in the cast.
ui::View* CircleBusinessDetailView::slotView(int index) const {
    return index >= 0 && std::size_t(index) < slots_.size() ? slots_[std::size_t(index)].get() : nullptr;
}

// Null as well while a voice slot still shows its placeholder, because the cast fails on an image
// view.
questions::TDAudioView* CircleBusinessDetailView::clipAt(int index) const {
    return dynamic_cast<questions::TDAudioView*>(slotView(index));
}

// Replaces whatever the slot shows, which is how a downloaded clip takes over from its
// placeholder. The index must lie within slots_: at() throws otherwise.
void CircleBusinessDetailView::placeInSlot(int index, std::shared_ptr<ui::View> view) {
    auto& slot = slots_.at(std::size_t(index));
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(view);
    slot->setFrame(slotFrame(index));
    attachScroll_->addSubview(slot);
}

bool CircleBusinessDetailView::isFileAddress(const std::string& address) const {
    return media::isDownloadAddress(services_.downloadBase, address);
}

void CircleBusinessDetailView::addAttachmentViewByattachmentArr(std::vector<AttachmentModel> attachments) {
    // Each load shows what its reply holds: the strip of an earlier one goes.
    ++filling_;
    // Clips are stopped before they are removed, so sound from the old strip does not go on under
    // the new one.
    for (const auto& slot : slots_) {
        if (auto* clip = dynamic_cast<questions::TDAudioView*>(slot.get()))
            clip->stopAudio();
        if (slot)
            slot->removeFromSuperview();
    }
    slots_.clear();
    imageArr_.clear();
    attachments_.clear();
    if (attachments.empty()) {
        // With nothing attached the whole section goes, heading included. The addSubview below
        // brings it back on a later load that has attachments.
        attachmentView_->removeFromSuperview();
        return;
    }
    attachments_ = std::move(attachments);
    addSubview(attachmentView_);
    // Sized before the loop, since placeInSlot writes by index. A type other than "1" to "4"
    // leaves its slot null but keeps its place, so slot and attachment indexes stay equal.
    slots_.resize(attachments_.size());
    for (std::size_t i = 0; i < attachments_.size(); ++i) {
        const AttachmentModel& a = attachments_[i];
        const int index = static_cast<int>(i);
        if (a.attachType == "1")
            addScanByScanText(a.attachUrl, index);
        else if (a.attachType == "2")
            addImageByimageURLStr(a.attachUrl, index);
        else if (a.attachType == "3")
            addVideosByVideoURLStr(a.attachUrl, index);
        else if (a.attachType == "4")
            addCameraBycameraUrlStr(a.attachUrl, index);
    }
    // Counts the empty slots too. Three attachments give three pitches plus the 20 of the left
    // margin.
    attachScroll_->setContentSize({attachments_.size() * kSlotPitch + 20, 100});
}

// The view must already carry its tag in the kAttachmentTag range, since the tap passes on nothing
// else. The handler holds this object weakly, because the view it hangs on is owned by this
// object.
void CircleBusinessDetailView::addTapEventWithView(ui::View& view) {
    auto weak = ui::alive(this);
    view.addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& tap) {
            auto self = weak.lock();
            if (self && tap.view())
                self->showAttachmentDetail(tap.view()->tag());
        }));
    view.setUserInteractionEnabled(true);
}

void CircleBusinessDetailView::addScanByScanText(const std::string& text, int index) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::system(11));
    label->setTextColor(Color::lightGray());
    label->setBackgroundColor(Color::rgb255(235, 235, 236));
    label->setNumberOfLines(3);
    label->setTag(index + kAttachmentTag);
    addTapEventWithView(*label);
    placeInSlot(index, label);
}

// Gives the slot its placeholder and tag but no tap. Callers add the tap once they have accepted
// the address, so a refused one stays a picture that does nothing.
std::shared_ptr<ui::ImageView> CircleBusinessDetailView::placePicture(int index) {
    auto image = std::make_shared<ui::ImageView>();
    image->setImage(picture(kPlaceholder));
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    image->setTag(index + kAttachmentTag);
    placeInSlot(index, image);
    return image;
}

void CircleBusinessDetailView::addImageByimageURLStr(const std::string& url, int index) {
    auto image = placePicture(index);
    // Only the file server's own pictures: any other address keeps the placeholder.
    if (!isFileAddress(url))
        return;
    addTapEventWithView(*image);
    // Holds the accepted pictures alone, so its indexes differ from the slots'. With picture,
    // scan, picture, the second picture is slot 2 but entry 1 here.
    imageArr_.push_back(url);
    // A reload drops the old image views, so a late picture finds its view gone and needs no check
    // of filling_.
    std::weak_ptr<ui::ImageView> weak = image;
    WebImageLoader::shared().loadImage(url, [weak](ui::Image loaded) {
        if (auto view = weak.lock(); view && loaded)
            view->setImage(std::move(loaded));
    });
}

void CircleBusinessDetailView::addCameraBycameraUrlStr(const std::string& url, int index) {
    auto image = placePicture(index);
    // Without a firstFrame service the slot keeps its placeholder and cannot be tapped, even if
    // the address is accepted.
    if (!isFileAddress(url) || !services_.firstFrame)
        return;
    addTapEventWithView(*image);
    std::weak_ptr<ui::ImageView> weak = image;
    services_.firstFrame(url, [weak](const ui::Image& still) {
        // The still may be delivered on another thread, so the views are touched on the main queue
        // only. The view is looked up there and not earlier, as it may go away while the block
        // waits.
        foundation::DispatchQueue::main()->async([weak, still] {
            auto view = weak.lock();
            if (!view || still.isNull())
                return;
            view->setImage(still);
            // The play mark is added with the still, so a video whose frame could not be read
            // shows the bare placeholder.
            auto play = std::make_shared<ui::ImageView>(ui::Rect{10, 10, 20, 20});
            play->setImage(picture("TDPlayVideoIcon"));
            view->addSubview(play);
        });
    });
}

// Handles type "3", which despite the name is a voice clip: the file comes from the voice cache
// and ends up in an audio view. A clip already on disk is placed at once. Otherwise a placeholder
// holds the slot until the download is done, and stays if it fails.
void CircleBusinessDetailView::addVideosByVideoURLStr(const std::string& url, int index) {
    auto& cache = services_.voices;
    if (cache) {
        if (auto file = cache->localFile(url)) {
            placeClip(index, file->string());
            return;
        }
    }
    auto placeholder = std::make_shared<ui::ImageView>();
    placeholder->setImage(picture(kPlaceholder));
    placeInSlot(index, placeholder);
    // The cache fetches nothing but the file server's own clips.
    if (!cache || !cache->isAllowedAddress(url))
        return;
    auto weak = ui::alive(this);
    // The reply writes by index and not to a view it holds, so it has to know which load it
    // belongs to. If load 1 asked for slot 4 and load 2 has since begun, filling_ is 2 and the
    // file is dropped. Without this it would overwrite a slot of the new strip, or throw if that
    // strip is shorter.
    const int filling = filling_;
    cache->fetch(url, [weak, filling, index](std::optional<std::filesystem::path> file) {
        auto self = weak.lock();
        if (!self || !file || self->filling_ != filling)
            return;
        self->placeClip(index, file->string());
    });
}

void CircleBusinessDetailView::placeClip(int index, const std::string& path) {
    auto clip = std::make_shared<questions::TDAudioView>();
    clip->initWithAudioViewByFilePath(path);
    // Numbered from 1, apart from the kAttachmentTag scheme. No tap is added here, so a clip does
    // not go through showAttachmentDetail.
    clip->setTag(index + 1);
    placeInSlot(index, clip);
}

void CircleBusinessDetailView::showAttachmentDetail(int tag) {
    const int index = tag - kAttachmentTag;
    // Testing the tag against its base rules out a negative index, which the cast would otherwise
    // hide. Tags past the end are ignored as well.
    if (tag < kAttachmentTag || std::size_t(index) >= attachments_.size())
        return;
    const AttachmentModel& a = attachments_[std::size_t(index)];
    // The service is optional and may have no controller to give. Without one there is nothing to
    // present on, and the tap has no effect.
    ui::ViewController* top = services_.topViewController ? services_.topViewController() : nullptr;
    if (!top)
        return;
    if (a.attachType == "1") {
        resultView_ = photos::TDScanResultView::loadFromLayout();
        resultView_->showTDScanResultViewBySupVC(top, a.attachUrl, photos::kScanFromShowCell);
    } else if (a.attachType == "2") {
        // Translates the slot into a position among the pictures by looking for its address. If
        // the same address is attached twice, the first one opens, which shows the same picture.
        const auto it = std::find(imageArr_.begin(), imageArr_.end(), a.attachUrl);
        showPhotoBrowserByInteger(it == imageArr_.end() ? 0 : int(it - imageArr_.begin()));
    } else if (a.attachType == "4" && isFileAddress(a.attachUrl)) {
        top->presentViewController(std::make_shared<photos::MoviePlayerViewController>(a.attachUrl),
                                   true);
    }
}

void CircleBusinessDetailView::showPhotoBrowserByInteger(int index) {
    ui::ViewController* top = services_.topViewController ? services_.topViewController() : nullptr;
    if (!top || imageArr_.empty())
        return;
    // Built in the order of imageArr_, so the index passed in points to the same picture in the
    // browser. The browser gets the complete list, not just the picture tapped.
    auto photos = std::make_shared<std::vector<photos::VHPhotoPtr>>();
    for (const std::string& url : imageArr_) {
        auto photo = std::make_shared<photos::VHPhoto>();
        photo->url = url;
        photos->push_back(std::move(photo));
    }
    auto browser = std::make_shared<photos::VHPhotoBrowser>();
    browser->setCurrentPhotoIndex(static_cast<unsigned>(index));
    browser->setPhotos(photos);
    browser->showIn(*top);
}

}  // namespace business
