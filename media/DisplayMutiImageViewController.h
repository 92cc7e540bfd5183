#pragma once
// The older preview: picked pictures in a pager with a strip of thumbnails
// and an add button below. Tapping a thumbnail removes its picture, the add
// button picks one more from the library; with a single picture the "···"
// button offers sending it at its original size or through the filters.
// Every result goes to the delegate, which decides what happens next.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/FilterImageViewController.h"
#include "media/PhotoPicking.h"
#include "platform/foundation/Json.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace photos {

class DisplayMutiImageViewController;

inline constexpr int kDisplayPagerTag = 9989;
inline constexpr int kDisplayStripTag = 9986;
inline constexpr int kDisplayAddButtonTag = 9898424;
inline constexpr int kDisplayFinishButtonTag = 45678;
inline constexpr int kDisplayOptionSheetTag = 8876;
inline constexpr int kDisplaySizeAlertTag = 7657;

class DisplayMutiImageViewControllerDelegate {
  public:
    virtual ~DisplayMutiImageViewControllerDelegate() = default;
    // The shown pictures (finish), one filtered picture, or the original.
    // (The phone's name for it begins with the class's name, which C++
    // keeps for the class; hence the lower-case first letter.)
    virtual void displayMutiImageViewController(class DisplayMutiImageViewController& preview,
                                                const PickList& imageArray) = 0;
};

class DisplayMutiImageViewController : public ui::ViewController,
                                       public ui::ScrollViewDelegate,
                                       public FilterImageViewControllerDelegate {
  public:
    explicit DisplayMutiImageViewController(PhotoLibraryPtr library = nullptr);

    void setDelegate(DisplayMutiImageViewControllerDelegate* delegate) { delegate_ = delegate; }
    void setFirstImageAsset(PhotoAsset asset) { firstImageAsset_ = std::move(asset); }
    void setFirstImage(media::Image image) { firstImage_ = std::move(image); }
    void setInfoDic(foundation::Json info) { infoDic_ = std::move(info); }

    const std::vector<media::Image>& imageArray() const { return imageArray_; }
    const std::vector<std::string>& getImageAssetsArray() const { return imageAlssetsArray_; }
    bool hasPendingOriginal() const { return bigImageInfo_.has_value(); }
    ui::ScrollView* displayImageScrollview() const { return pager_.get(); }
    ui::ScrollView* selectScrollView() const { return strip_.get(); }
    ui::View* toolView() const { return toolView_.get(); }
    ui::Button* completeBtn() const { return completeBtn_.get(); }
    ui::Button* addButton() const { return addButton_.get(); }
    bool hasOptionsButton() { return navigationItem().rightBarButtonItem() != nullptr; }

    void addImageToScrollViewALssets(const PhotoAsset& asset, const media::Image& image);
    void addImageToScrollViewALssets(const PhotoAsset& asset);
    void addImageToScrollViewImage(const media::Image& image);
    // A tap on the strip's thumbnail `tag` (or the add button's tag).
    void handleSingleFingerEvent(int tag);
    void sendImageAction();
    void setBarButtonAction();
    // Index 0 "原图发送", 1 "使用滤镜", anything else cancel.
    void optionChosen(int index);
    void addImageAction();
    void backAction();

    void filterImageViewController(class FilterImageViewController& filter,
                                   const media::Image* image) override;
    // "是" (1) sends the pending original; either button drops it.
    void sizeAlertClicked(int index);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

  private:
    void setTitleViewScrollView();
    void updateOptionsButton();

    PhotoLibraryPtr library_;
    DisplayMutiImageViewControllerDelegate* delegate_ = nullptr;
    PhotoAsset firstImageAsset_;
    media::Image firstImage_;
    foundation::Json infoDic_ = foundation::Json::object();
    std::vector<media::Image> imageArray_;
    std::vector<std::string> imageAlssetsArray_;
    std::map<std::string, media::Image> imageAlssetsDic_;
    std::optional<OriginalPicture> bigImageInfo_;
    bool showNavgationBar_ = false;
    std::shared_ptr<ui::ScrollView> pager_;
    std::shared_ptr<ui::View> toolView_;
    std::shared_ptr<ui::ScrollView> strip_;
    std::shared_ptr<ui::Button> addButton_;
    std::shared_ptr<ui::Button> completeBtn_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::shared_ptr<ui::AlertView> sizeAlert_;
    std::shared_ptr<ui::ActionSheetDelegate> sheetRelay_;
    std::shared_ptr<ui::AlertViewDelegate> alertRelay_;
};

}  // namespace photos
