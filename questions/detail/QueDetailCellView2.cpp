/*
 * Shows up to five attachments in fixed slots and opens whatever a tapped slot holds. Each filling
 * first empties every slot, then hands item i of the list to the text, picture or video setter for
 * slot i. No field records a slot's kind: the hidden flags of its picture, text and video mark,
 * plus the enabled flag of its button, say it, and the tap code reads them back. Pictures and
 * first frames arrive later. A late picture is matched by filling number, a late frame by video
 * address, so a frame survives a refill and a picture does not.
 */
#include "questions/detail/QueDetailCellView2.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "media/MoviePlayerViewController.h"
#include "media/TDScanResultView.h"
#include "media/VoiceClipCache.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/JsonText.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Label.h"
#include "ui/controls/WebImageLoader.h"

namespace questions {

namespace {

// Looks of a slot without a picture of its own: unfilled, picture still loading, and video without
// a first frame.
constexpr const char* kEmptyPicture = "TDAskDetailImageDefautl.png";
constexpr const char* kLoadingPicture = "TDAskDetailImageLogoDefaultSide.png";
constexpr const char* kVideoPicture = "TDAskDetailVideoBgDefault.png";
constexpr const char* kVideoMark = "TDAskVideoMark.png";

}  // namespace

// Builds all views once; fillings change just their contents. slots_, texts_, videoMarks_ and
// addresses_ run in parallel by slot index, and each needs kSlots entries before the reset and
// layout at the end, which index them unchecked.
QueDetailCellView2::QueDetailCellView2(std::string downloadBase, FirstFrame firstFrame)
    : chatscreen::QueAttachmentRow(ui::Rect{0, 0, 320, kHeight}),
      downloadBase_(std::move(downloadBase)),
      firstFrame_(std::move(firstFrame)) {
    if (!firstFrame_) {
        firstFrame_ = [](const std::string& url, std::function<void(const ui::Image&)> done) {
            MySingleton::instance().getVideoThumbImageByUrl(url, std::move(done));
        };
    }
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 0, 100, 20});
    nameLabel_->setFont(ui::Font::system(13));
    nameLabel_->setTextColor(ui::Color::gray());
    addSubview(nameLabel_);
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, 22, 320, kHeight - 22});
    addSubview(contentView_);
    for (int i = 0; i < kSlots; ++i) {
        AskSlot slot;
        slot.view = std::make_shared<ui::View>();
        // View tags run from 1 to 5, while button tags and every index passed to methods run from
        // 0 to 4.
        slot.view->setTag(i + 1);
        slot.view->setBackgroundColor(ui::Color::white(0.94));
        slot.view->setBorderColor(ui::Color::white(0.85));
        slot.view->setBorderWidth(1);
        slot.view->setClipsToBounds(true);
        slot.target = std::make_shared<ui::Button>();
        slot.target->setTag(i);
        // The handler holds a raw `this`, so the button must not be used after the row is gone.
        slot.target->addAction(ui::ControlEvent::TouchUpInside, [this, i](ui::Control&) { showContentAction(i); });
        slot.picture = std::make_shared<ui::ImageView>();
        slot.picture->setTag(kPictureTag);
        slot.picture->setContentMode(ui::ContentMode::ScaleAspectFill);
        slot.picture->setClipsToBounds(true);
        auto text = std::make_shared<ui::Label>();
        text->setTag(kTextTag);
        text->setFont(ui::Font::system(10));
        text->setNumberOfLines(3);
        auto mark = std::make_shared<ui::ImageView>(askPicture(kVideoMark));
        mark->setTag(kVideoMarkTagBase + i);
        slot.view->addSubview(slot.picture);
        slot.view->addSubview(text);
        slot.view->addSubview(mark);
        // Added after the others and as large as the slot, so the button takes the tap whatever
        // the slot shows.
        slot.view->addSubview(slot.target);
        contentView_->addSubview(slot.view);
        slots_.push_back(slot);
        texts_.push_back(text);
        videoMarks_.push_back(mark);
    }
    addresses_.resize(kSlots);
    resetAllSubViews();
    layoutSubviews();
}

void QueDetailCellView2::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().width();
    nameLabel_->setFrame({15, 2, width - 30, 18});
    contentView_->setFrame({0, 22, width, bounds().height() - 22});
    // At width 320 a slot may be at most (320 - 60) / 5 = 52 wide, which leaves gaps of (320 -
    // 260) / 6 = 10. A smaller kSlotSide wins, and the spare width is shared among the six gaps.
    const double side = std::min(kSlotSide, (width - 10.0 * (kSlots + 1)) / kSlots);
    const double gap = (width - side * kSlots) / (kSlots + 1);
    for (int i = 0; i < kSlots; ++i) {
        const AskSlot& slot = slots_[std::size_t(i)];
        slot.view->setFrame({gap + i * (side + gap), 6, side, side});
        const ui::Rect inside{0, 0, side, side};
        slot.picture->setFrame(inside);
        slot.target->setFrame(inside);
        texts_[std::size_t(i)]->setFrame({2, 2, side - 4, side - 4});
        // Centres the 24-wide mark: in a slot 52 wide it starts at 52 / 2 - 12 = 14.
        videoMarks_[std::size_t(i)]->setFrame({side / 2 - 12, side / 2 - 12, 24, 24});
    }
}

// Like the accessors after it, accepts any index and answers null, or an empty string for the
// address, outside 0 to 4.
ui::View* QueDetailCellView2::slot(int index) const {
    return index >= 0 && index < kSlots ? slots_[std::size_t(index)].view.get() : nullptr;
}
ui::Button* QueDetailCellView2::buttonAt(int index) const {
    return index >= 0 && index < kSlots ? slots_[std::size_t(index)].target.get() : nullptr;
}
ui::ImageView* QueDetailCellView2::pictureAt(int index) const {
    return index >= 0 && index < kSlots ? slots_[std::size_t(index)].picture.get() : nullptr;
}
ui::Label* QueDetailCellView2::textAt(int index) const {
    return index >= 0 && index < kSlots ? texts_[std::size_t(index)].get() : nullptr;
}
ui::ImageView* QueDetailCellView2::videoMarkAt(int index) const {
    return index >= 0 && index < kSlots ? videoMarks_[std::size_t(index)].get() : nullptr;
}
std::string QueDetailCellView2::addressAt(int index) const {
    return index >= 0 && index < kSlots ? addresses_[std::size_t(index)] : std::string();
}

bool QueDetailCellView2::isAllowedAddress(const std::string& address) const {
    return media::isDownloadAddress(downloadBase_, address);
}

// Returns every slot to the empty look. cacheInfo_ and framing_ stay as they are, so known frames
// are reused and requests under way are not repeated.
void QueDetailCellView2::resetAllSubViews() {
    // Outdates picture loads under way: one started in filling 3 finds filling_ at 4 and is
    // dropped.
    ++filling_;
    for (int i = 0; i < kSlots; ++i) {
        const AskSlot& slot = slots_[std::size_t(i)];
        slot.target->setEnabled(false);
        texts_[std::size_t(i)]->setText("");
        texts_[std::size_t(i)]->setHidden(true);
        slot.picture->setImage(askPicture(kEmptyPicture));
        slot.picture->setHidden(false);
        videoMarks_[std::size_t(i)]->setHidden(true);
        // A frame that arrives later looks for its address here, so a stale entry would draw it
        // into a slot that no longer shows the video.
        addresses_[std::size_t(i)].clear();
    }
}

void QueDetailCellView2::updateQueDetailViewByType(const std::string& type,
                                                   const foundation::Json& infoList) {
    type_ = type;
    resetAllSubViews();
    if (type == "camera")
        nameLabel_->setText("影像");
    else if (type == "scan")
        nameLabel_->setText("扫码");
    else
        return;
    if (!infoList.is_array())
        return;
    // Position in the list is position in the row: an unknown kind or refused address leaves a gap
    // instead of moving later items up. Items after the fifth are ignored.
    for (int i = 0; i < kSlots && i < static_cast<int>(infoList.size()); ++i) {
        const foundation::Json& item = infoList[std::size_t(i)];
        const std::string kind = foundation::jsonMemberTextOr(item, "TYPE", "");
        const std::string value = foundation::jsonMemberTextOr(item, "VALUE", "");
        if (kind == "text")
            setTextByStr(value, i);
        else if (kind == "image")
            setImageByURL(value, i);
        else if (kind == "video")
            setVideoByURL(value, i);
    }
}

void QueDetailCellView2::setTextByStr(const std::string& text, int index) {
    const AskSlot& slot = slots_[std::size_t(index)];
    slot.target->setEnabled(true);
    texts_[std::size_t(index)]->setText(text);
    texts_[std::size_t(index)]->setHidden(false);
    // A hidden picture is what marks the slot as text for the tap handler and keeps it out of the
    // photo browser.
    slot.picture->setHidden(true);
}

void QueDetailCellView2::setImageByURL(const std::string& url, int index) {
    // Only the file server's own pictures: any other address stays empty.
    if (!isAllowedAddress(url))
        return;
    const AskSlot& slot = slots_[std::size_t(index)];
    slot.target->setEnabled(true);
    slot.picture->setImage(askPicture(kLoadingPicture));
    addresses_[std::size_t(index)] = url;
    auto weak = ui::alive(this);
    const int filling = filling_;
    // The load can end after the row is gone or refilled, so it holds a weak reference and the
    // filling number. On a failed load the loading picture stays.
    WebImageLoader::shared().loadImage(url, [weak, filling, index](ui::Image image) {
        auto self = weak.lock();
        if (!self || self->filling_ != filling || !image)
            return;
        self->slots_[std::size_t(index)].picture->setImage(std::move(image));
    });
}

void QueDetailCellView2::setVideoByURL(const std::string& url, int index) {
    if (!isAllowedAddress(url))
        return;
    const AskSlot& slot = slots_[std::size_t(index)];
    slot.target->setEnabled(true);
    // The visible mark is what makes this a video slot: taps, the browser filter and
    // applyFirstFrame all test it.
    videoMarks_[std::size_t(index)]->setHidden(false);
    addresses_[std::size_t(index)] = url;
    if (auto kept = cacheInfo_.find(url); kept != cacheInfo_.end()) {
        slot.picture->setImage(kept->second);
        return;
    }
    slot.picture->setImage(askPicture(kVideoPicture));
    // Inserted before the request goes out, so two slots with the same video, or a refill while
    // waiting, share one request. applyFirstFrame then serves all matching slots.
    if (!framing_.insert(url).second)
        return;  // already on its way
    auto weak = ui::alive(this);
    firstFrame_(url, [weak, url](const ui::Image& still) {
        // The callback may run on any thread, so views and maps are touched on the main queue
        // alone. The address and still are captured by value to outlast this call.
        foundation::DispatchQueue::main()->async([weak, url, still] {
            if (auto self = weak.lock())
                self->applyFirstFrame(url, still);
        });
    });
}

void QueDetailCellView2::applyFirstFrame(const std::string& url, const ui::Image& still) {
    // Erased even when no frame came, so that a later filling may ask for this video again.
    framing_.erase(url);
    if (still.isNull())
        return;
    cacheInfo_[url] = still;
    // Whichever slot shows that video now (the row may have been filled again).
    for (int i = 0; i < kSlots; ++i)
        if (addresses_[std::size_t(i)] == url && !videoMarks_[std::size_t(i)]->isHidden())
            slots_[std::size_t(i)].picture->setImage(still);
}

void QueDetailCellView2::showContentAction(int index) {
    if (index < 0 || index >= kSlots || !topVC_ || !slots_[std::size_t(index)].target->isEnabled())
        return;
    // The video test must come first: a video slot also has a visible picture and would otherwise
    // open the photo browser.
    if (!videoMarks_[std::size_t(index)]->isHidden()) {
        topVC_->presentViewController(
            std::make_shared<photos::MoviePlayerViewController>(addresses_[std::size_t(index)]), true);
    } else if (!slots_[std::size_t(index)].picture->isHidden()) {
        showAllImageByIndex(index);
    } else if (!texts_[std::size_t(index)]->isHidden()) {
        resultView_ = photos::TDScanResultView::loadFromLayout();
        resultView_->showTDScanResultViewBySupVC(topVC_, texts_[std::size_t(index)]->text(),
                                                 photos::kScanFromShowCell);
    }
}

void QueDetailCellView2::showAllImageByIndex(int index) {
    showSlotPictures(
        topVC_, slots_, index,
        [this](int i) {
            const auto k = std::size_t(i);
            // Accepts filled picture slots. An empty slot shows a picture too, so the enabled flag
            // is needed to leave it out.
            return videoMarks_[k]->isHidden() && !slots_[k].picture->isHidden() &&
                   slots_[k].target->isEnabled();
        },
        false, nullptr);
}

}  // namespace questions
