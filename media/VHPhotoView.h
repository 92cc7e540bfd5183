#pragma once
// One zoomable page of the photo browser. It shows its photo from memory, a
// local file not yet sent, or an address through the app's picture download
// cache with a progress ring; it zooms up from the thumbnail when the
// browser opens on it and back onto the thumbnail when a tap closes it.
// A double tap zooms in and out. A page that goes withdraws its download.

#include <memory>

#include "media/VHPhoto.h"
#include "media/VHPhotoLoadingView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace photos {

class VHPhotoView;

class VHPhotoViewDelegate {
  public:
    virtual ~VHPhotoViewDelegate() = default;
    virtual void photoViewWillSingleTap(VHPhotoView& page) { (void)page; }
    virtual void photoViewSingleTap(VHPhotoView& page) { (void)page; }
    virtual void photoViewDidEndZoom(VHPhotoView& page) { (void)page; }
    virtual void photoViewImageFinishLoad(VHPhotoView& page) { (void)page; }
    virtual void photoViewLongPressGes(VHPhotoView& page) { (void)page; }
};

class VHPhotoView : public ui::ScrollView, public ui::ScrollViewDelegate {
  public:
    static constexpr double kMaxZoom = 4;
    static constexpr double kCloseDelay = 0.2;

    explicit VHPhotoView(const ui::Rect& frame);
    ~VHPhotoView() override;

    const VHPhotoPtr& photo() const { return photo_; }
    void setPhoto(VHPhotoPtr photo);
    ui::ImageView* imageView() const { return imageView_.get(); }
    VHPhotoLoadingView* loadingView() const { return loadingView_.get(); }
    void setPhotoViewDelegate(VHPhotoViewDelegate* delegate) { photoViewDelegate_ = delegate; }

    void showImage();
    void photoStartLoad();
    void photoDidFinishLoadWithImage(const ui::Image& image);
    void adjustFrame();

    void handleSingleTap();
    void handleDoubleTap(ui::Point inImageView);
    // Shrinks back onto the thumbnail unless a double tap came meanwhile.
    void hide();

    // ui::ScrollViewDelegate
    ui::View* viewForZooming(ui::ScrollView& scrollView) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

  private:
    void loadFromCache(bool withProgress);
    void setImageFrame(const ui::Rect& frame);
    ui::Rect thumbnailRect() const;

    VHPhotoPtr photo_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<VHPhotoLoadingView> loadingView_;
    bool doubleTap_ = false;
    VHPhotoViewDelegate* photoViewDelegate_ = nullptr;
};

// Starts downloading `url` into the picture cache at low priority, with
// nobody waiting for the picture (the neighbours of the page shown).
void prefetchPicture(const std::string& url);

}  // namespace photos
