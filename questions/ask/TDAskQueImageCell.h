#pragma once
// The pictures-and-videos panel of the ask screen: five slots, each empty
// or holding one picture or one video. An empty slot opens the camera and
// album chooser and takes what comes back; a picture slot opens the photo
// browser (edit and delete apply to the slot); a video slot plays its video.
// The video's thumbnail is made off the main thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/TDShowSysImagePicker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Result.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "questions/ask/AskSlots.h"

namespace questions {

class TDAskQueImageCell : public ui::View {
  public:
    static constexpr int kSlotCount = 5;
    static constexpr int kVideoMarkTagBase = 80;
    // Makes the first picture of a local video; `done` runs on the main queue.
    using Thumbnailer = std::function<void(
        const std::string& path, std::function<void(foundation::Result<media::Image>)> done)>;

    TDAskQueImageCell();

    // Fills `supView`, all slots empty; `topVC` presents the chooser, the
    // player and the browser.
    void initWithQueImageCellBySupView(ui::View& supView, ui::ViewController* topVC,
                                       foundation::NotificationCenter* center = nullptr);
    void setNeedUserEdit(bool value) { needUserEdit_ = value; }
    bool needUserEdit() const { return needUserEdit_; }
    // Default: the shared video exporter's first frame.
    void setThumbnailer(Thumbnailer thumbnailer) { thumbnailer_ = std::move(thumbnailer); }

    void showQueImageCellView() { setHidden(false); }
    void hiddenQueImageCellView() { setHidden(true); }

    // The pictures of the picture slots, in slot order.
    std::vector<media::Image> getSelectImageList() const;
    // The local files of the video slots, in slot order.
    std::vector<std::string> getSelectVideoLocalURLList() const;

    void tapAddImageBtnAction(int index);
    void deleteImageBtnAction(int index);
    void showAllImageByIndex(int index);
    // The chooser's answer for slot `index`: kind "image" or "video".
    void didTakeMedia(int index, const std::string& kind, const photos::ImagePickerInfo* info);

    const AskSlot& slotAt(int index) const { return slots_.at(static_cast<std::size_t>(index)); }
    ui::ImageView* getShowImageViewByIndex(int index) const;
    bool getDeleteBtnIsHiddenByIndex(int index) const;
    ui::ImageView* getVideoIconImageViewByIndex(int index) const;
    bool getVideoIconImageViewHiddenByIndex(int index) const;
    photos::TDShowSysImagePicker* showSysImagePicker() const { return picker_.get(); }

  private:
    bool validIndex(int index) const { return index >= 0 && index < int(slots_.size()); }
    bool isPictureSlot(int index) const;
    bool isVideoSlot(int index) const;
    void playVideo(int index);

    std::weak_ptr<ui::ViewController> topVC_;
    foundation::NotificationCenter* center_ = nullptr;
    bool needUserEdit_ = false;
    std::shared_ptr<ui::View> contentView_;
    std::vector<AskSlot> slots_;
    std::vector<std::shared_ptr<ui::ImageView>> videoMarks_;
    // The local file of each slot's video; kept while the mark is hidden
    // and only read while it shows.
    std::vector<std::string> videoFiles_;
    std::shared_ptr<photos::TDShowSysImagePicker> picker_;
    Thumbnailer thumbnailer_;
};

}  // namespace questions
