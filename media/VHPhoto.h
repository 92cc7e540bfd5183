#pragma once
// One picture of the photo browser, shared with the screen that opened it:
// where it comes from (memory, an address or a local file not yet sent) and
// the thumbnail on the opener's screen that the browser zooms from and back
// onto.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ImageView.h"

namespace photos {

class VHPhoto {
  public:
    std::string url;
    ui::Image image;
    bool firstShow = false;
    bool save = false;
    int index = 0;
    bool isWaitPublish = false;
    std::string imagePath;

    const std::shared_ptr<ui::ImageView>& srcImageView() const { return srcImageView_; }
    // Takes the thumbnail's picture as the placeholder and, when the
    // thumbnail clips to its bounds, a snapshot of what it shows (which may
    // be a part of its picture) as the capture.
    void setSrcImageView(std::shared_ptr<ui::ImageView> view);
    const ui::Image& placeholder() const { return placeholder_; }
    const ui::Image& capture() const { return capture_; }

  private:
    std::shared_ptr<ui::ImageView> srcImageView_;
    ui::Image placeholder_;
    ui::Image capture_;
};

using VHPhotoPtr = std::shared_ptr<VHPhoto>;
// The opener's list object: the browser and its top bar hold the same one,
// so a record replaced there is replaced for the opener too.
using VHPhotoList = std::shared_ptr<std::vector<VHPhotoPtr>>;

}  // namespace photos
