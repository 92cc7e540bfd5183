/*
 * Collects up to five pictures or videos for a question, shows them again on a tap and hands them
 * out as two lists. A slot's state lies in three vectors sharing one index: the slot, its video
 * mark and its video path. A filled slot is a video while its mark shows, otherwise a picture. A
 * tap on an empty slot leads through the chooser to didTakeMedia, which fills it at once with a
 * picture, or with a video once the thumbnail has arrived. Deleting from the slot or from the
 * browser ends in the same method.
 */
#include "questions/ask/TDAskQueImageCell.h"

#include "media/MoviePlayerViewController.h"
#include "app/DebugTrace.h"
#include "platform/ui/Alive.h"
#include "platform/video/Video.h"
#include "questions/ask/TDAudioView.h"

namespace questions {

namespace {

std::string localPath(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    return url.starts_with(scheme) ? url.substr(scheme.size()) : url;
}

}  // namespace

TDAskQueImageCell::TDAskQueImageCell() {
    thumbnailer_ = [](const std::string& path,
                      std::function<void(foundation::Result<media::Image>)> done) {
        video::VideoExporter::shared()->firstFrame(path, std::move(done));
    };
}

// Meant to run once per cell: marks are appended to videoMarks_, so a second run would leave the
// old ones in front, out of step with slots_.
void TDAskQueImageCell::initWithQueImageCellBySupView(ui::View& supView, ui::ViewController* topVC,
                                                      foundation::NotificationCenter* center) {
    topVC_ = topVC ? topVC->weak_from_this() : std::weak_ptr<ui::ViewController>();
    // Kept as a plain pointer, so a centre passed in must outlive the cell's use of it.
    center_ = center ? center : &foundation::NotificationCenter::defaultCenter();
    setFrame({0, 0, supView.bounds().width(), supView.bounds().height()});
    contentView_ = std::make_shared<ui::View>(bounds());
    addSubview(contentView_);
    auto weak = ui::alive(this);
    auto self = [weak] { return weak.lock(); };
    slots_ = buildSlotRow(
        *contentView_, kSlotCount,
        [self](int i) {
            if (auto s = self())
                s->tapAddImageBtnAction(i);
        },
        [self](int i) {
            if (auto s = self())
                s->deleteImageBtnAction(i);
        });
    for (int i = 0; i < kSlotCount; ++i) {
        auto mark = std::make_shared<ui::ImageView>(
            ui::Rect{(kSlotSide - 24) / 2, (kSlotSide - 24) / 2, 24, 24});
        mark->setTag(kVideoMarkTagBase + i);
        mark->setImage(askPicture("TDAskVideoMark.png"));
        mark->setHidden(true);
        // The mark lies over the middle of the slot; with touches off, a tap on it goes to the
        // slot's views beneath.
        mark->setUserInteractionEnabled(false);
        slots_[std::size_t(i)].view->insertSubview(mark, 1);
        videoMarks_.push_back(std::move(mark));
    }
    // One entry per slot from the start, so a path can be stored by slot index in whatever order
    // the slots are filled.
    videoFiles_.assign(kSlotCount, std::string());
    supView.addSubview(shared_from_this());
}

ui::ImageView* TDAskQueImageCell::getShowImageViewByIndex(int index) const {
    return validIndex(index) ? slots_[std::size_t(index)].picture.get() : nullptr;
}

// Doubles as the test for an empty slot. An index out of range counts as empty, which makes
// isPictureSlot and isVideoSlot false for it as well.
bool TDAskQueImageCell::getDeleteBtnIsHiddenByIndex(int index) const {
    return !validIndex(index) || !slots_[std::size_t(index)].filled();
}

ui::ImageView* TDAskQueImageCell::getVideoIconImageViewByIndex(int index) const {
    return validIndex(index) ? videoMarks_[std::size_t(index)].get() : nullptr;
}

bool TDAskQueImageCell::getVideoIconImageViewHiddenByIndex(int index) const {
    return !validIndex(index) || videoMarks_[std::size_t(index)]->isHidden();
}

// The mark is hidden in an empty slot too, so a hidden mark means a picture only if the slot is
// filled.
bool TDAskQueImageCell::isPictureSlot(int index) const {
    return !getDeleteBtnIsHiddenByIndex(index) && getVideoIconImageViewHiddenByIndex(index);
}

bool TDAskQueImageCell::isVideoSlot(int index) const {
    return !getDeleteBtnIsHiddenByIndex(index) && !getVideoIconImageViewHiddenByIndex(index);
}

std::vector<media::Image> TDAskQueImageCell::getSelectImageList() const {
    std::vector<media::Image> pictures;
    for (int i = 0; i < int(slots_.size()); ++i) {
        // A video slot's picture is its thumbnail, so having an image is not enough to be listed
        // here.
        const media::Image& picture = slots_[std::size_t(i)].picture->image();
        if (isPictureSlot(i) && !picture.isNull())
            pictures.push_back(picture);
    }
    return pictures;
}

// Other slots are skipped, not left blank: videos in slots 0 and 3 give a list of two.
std::vector<std::string> TDAskQueImageCell::getSelectVideoLocalURLList() const {
    std::vector<std::string> files;
    for (int i = 0; i < int(slots_.size()); ++i) {
        if (isVideoSlot(i) && !videoFiles_[std::size_t(i)].empty())
            files.push_back(videoFiles_[std::size_t(i)]);
    }
    return files;
}

void TDAskQueImageCell::tapAddImageBtnAction(int index) {
    if (!validIndex(index))
        return;
    if (getDeleteBtnIsHiddenByIndex(index)) {
        auto top = topVC_.lock();
        if (!top)
            return;
        // One chooser is made at the first need and used again for later taps; the slot index
        // travels in the callback, not in the chooser.
        if (!picker_)
            picker_ = std::make_shared<photos::TDShowSysImagePicker>();
        auto weak = ui::alive(this);
        picker_->showTDOnPickerViewControllerOnViewController(
            top.get(), [weak, index](const std::string& kind, const photos::ImagePickerInfo* info) {
                if (auto s = weak.lock())
                    s->didTakeMedia(index, kind, info);
            });
    } else if (isVideoSlot(index) && !videoFiles_[std::size_t(index)].empty()) {
        playVideo(index);
    } else {
        showAllImageByIndex(index);
    }
}

// A null info, a null picture or an empty path leaves the slot as it was.
void TDAskQueImageCell::didTakeMedia(int index, const std::string& kind,
                                     const photos::ImagePickerInfo* info) {
    if (!validIndex(index) || !info)
        return;
    if (kind == "image") {
        if (info->UIImagePickerControllerOriginalImage.isNull())
            return;
        const AskSlot& slot = slots_[std::size_t(index)];
        slot.picture->setImage(info->UIImagePickerControllerOriginalImage);
        videoMarks_[std::size_t(index)]->setHidden(true);
        slot.markFilled();
    } else if (kind == "video") {
        const std::string file = localPath(info->UIImagePickerControllerMediaURL);
        if (file.empty())
            return;
        // Nothing in the slot changes until the thumbnail is there, so meanwhile it still counts
        // as empty and can be tapped again. The path travels in the callback and is stored
        // together with the mark.
        auto weak = ui::alive(this);
        thumbnailer_(file, [weak, index, file](foundation::Result<media::Image> thumbnail) {
            auto s = weak.lock();
            // Without a thumbnail the slot stays empty; a slot filled
            // meanwhile keeps what it got.
            if (!s || !thumbnail || thumbnail->isNull() || !s->getDeleteBtnIsHiddenByIndex(index))
                return;
            const AskSlot& slot = s->slots_[std::size_t(index)];
            slot.picture->setImage(*thumbnail);
            s->videoMarks_[std::size_t(index)]->setHidden(false);
            s->videoFiles_[std::size_t(index)] = file;
            slot.markFilled();
        });
    } else {
        debugTrace("%s sourceType error.....", __func__);
    }
}

// Hiding the mark matters as much as clearing the slot: a mark left showing would make the next
// content count as a video until something hid it.
void TDAskQueImageCell::deleteImageBtnAction(int index) {
    if (!validIndex(index))
        return;
    slots_[std::size_t(index)].clear();
    videoMarks_[std::size_t(index)]->setHidden(true);
}

void TDAskQueImageCell::showAllImageByIndex(int index) {
    auto weak = ui::alive(this);
    // The filter keeps video thumbnails out of the browser, and a deletion there comes back as a
    // slot index, not as a place among the pictures shown.
    showSlotPictures(
        topVC_.lock().get(), slots_, index, [this](int i) { return isPictureSlot(i); },
        needUserEdit_, [weak](int slot) {
            if (auto s = weak.lock())
                s->deleteImageBtnAction(slot);
        });
}

// Takes the index as valid; tapAddImageBtnAction has checked it and that the path is not empty.
// The notice is posted before the player is presented.
void TDAskQueImageCell::playVideo(int index) {
    auto top = topVC_.lock();
    if (!top)
        return;
    center_->post(kModifyIsStopMusicNotice);
    top->presentViewController(
        std::make_shared<photos::MoviePlayerViewController>(videoFiles_[std::size_t(index)]), true);
}

}  // namespace questions
