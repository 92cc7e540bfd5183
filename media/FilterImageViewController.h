#pragma once
// One picture full screen with a strip of nine filter thumbnails. A tap
// renders the source picture through that filter on a worker (each tap
// starts again from the source; the last tapped filter's result is the one
// shown), and "使用" hands the picture shown to the delegate.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/PictureFilters.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {

class FilterImageViewController;

class FilterImageViewControllerDelegate {
  public:
    virtual ~FilterImageViewControllerDelegate() = default;
    // The picture shown ("image"), or null when the user backed out of a
    // screen opened with comeFrom "IMInfoView". The delegate closes the screen.
    virtual void filterImageViewController(class FilterImageViewController& filter,
                                           const media::Image* image) = 0;
};

class FilterImageViewController : public ui::ViewController {
  public:
    FilterImageViewController();

    const media::Image& sourceImage() const { return sourceImage_; }
    void setSourceImage(media::Image image) { sourceImage_ = std::move(image); }
    const std::string& comeFrom() const { return comeFrom_; }
    void setComeFrom(std::string from) { comeFrom_ = std::move(from); }
    void setDelegate(std::weak_ptr<FilterImageViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    ui::ImageView* imageView() const { return imageView_.get(); }
    ui::View* toolView() const { return toolView_.get(); }
    ui::Button* filterBtn() const { return filterBtn_.get(); }
    ui::Button* applyBtn() const { return applyBtn_.get(); }
    ui::ScrollView* filterScrollView() const { return filterScrollView_.get(); }
    // Filter renders started and not yet shown.
    int pendingRenders() const { return pending_; }

    void filterClicked(int tag);
    void toolViewBackAction();
    void toolViewSendImage();
    void filterBtnAction();
    void loadFilters();
    void setImageViewForImage(const media::Image& image);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

  private:
    media::Image sourceImage_;
    std::string comeFrom_;
    std::weak_ptr<FilterImageViewControllerDelegate> delegate_;
    std::shared_ptr<const media::PictureFilters> filters_;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> toolView_;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::Button> filterBtn_;
    std::shared_ptr<ui::Button> applyBtn_;
    std::shared_ptr<ui::ScrollView> filterScrollView_;
};

// The nine filters with the app's curve files (read once).
std::shared_ptr<const media::PictureFilters> appPictureFilters();
// The thumbnail of filter `index`: the app's resource "%d.jpg" when there
// is one, else a sample picture drawn through the filter.
media::Image filterThumbnail(int index);

}  // namespace photos
