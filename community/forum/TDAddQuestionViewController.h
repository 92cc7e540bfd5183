#pragma once
// The new talk post ("我要吐槽"): a text, up to nine pictures from the photo
// library or the camera, looked at, annotated or unmarked (left out) in the
// browser, and the anonymity switch. "提交" uploads each picture as a
// thumbnail and a full picture and then sends the post; while that runs the
// button is blocked and the form says so. A picture that fails to go up is
// named and the form stays as it was.

#include <memory>
#include <string>
#include <vector>

#include "community/CommunityContext.h"
#include "community/forum/NewPostSubmission.h"
#include "media/VHPhoto.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class KRAlbumActionSheet;
namespace photos {
class IRAQPhotoPickerController;
class KRSysPhotographyHelper;
}

namespace community {

class TDAddQuestionViewController : public ui::ViewController,
                                    public ui::TextViewDelegate,
                                    public ui::CollectionViewDataSource,
                                    public ui::CollectionViewDelegate {
  public:
    explicit TDAddQuestionViewController(CommunityContext context = {});
    ~TDAddQuestionViewController() override;

    const std::vector<PostPicture>& pictures() const { return pictures_; }
    const std::string& isAnonymity() const { return isAnonymity_; }
    bool isSubmitting() const { return submission_ && submission_->isRunning(); }
    ui::TextView* textContentView() const { return textContentView_.get(); }
    ui::Label* titleLabel() const { return titleLabel_.get(); }
    ui::CollectionView* iconCollecView() const { return iconCollecView_.get(); }
    ui::ImageView* iconView() const { return iconView_.get(); }
    ui::Label* uploadingLabel() const { return uploadingLabel_.get(); }
    const std::shared_ptr<ui::BarButtonItem>& submitItem() const { return submitItem_; }

    // The anonymity switch.
    void chooseUname();
    void submitContent();
    // The add item: the library or the camera, or the alert at nine.
    void tapAddItem();
    // The chooser's answer: 0 the library, 1 the camera.
    void choosePictureSource(int index);
    // Adds pictures after those chosen, up to nine in all.
    void addPictures(std::vector<PostPicture> pictures);
    // The browser over the chosen pictures, `index` made the first: look,
    // annotate, unmark; the unmarked ones leave the post when it closes.
    void showPicture(int index);
    // The browser's keep ("1") or take-out flags, one per picture.
    void browserClosed(const foundation::Json& flags);
    void backAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ui::TextViewDelegate
    void didChange(ui::TextView& view) override;
    // The grid: one item per picture and the add item last.
    int numberOfItems(ui::CollectionView& grid, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& grid,
                                                        const ui::IndexPath& path) override;
    void didSelectItem(ui::CollectionView& grid, const ui::IndexPath& path) override;
    void scrollViewWillBeginDragging(ui::ScrollView& view) override;

  private:
    std::shared_ptr<TDAddQuestionViewController> self();
    void layoutGrid();
    void setSubmitting(bool submitting);
    PostPicture fromPicture(const ui::Image& full) const;

    CommunityContext context_;
    std::vector<PostPicture> pictures_;
    std::string isAnonymity_ = "0";
    std::shared_ptr<NewPostSubmission> submission_;
    std::shared_ptr<ui::ScrollView> backScrollView_;
    std::shared_ptr<ui::TextView> textContentView_;
    std::shared_ptr<ui::Label> titleLabel_, uploadingLabel_;
    std::shared_ptr<ui::CollectionView> iconCollecView_;
    std::shared_ptr<ui::View> middleView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Button> anonymityButton_;
    std::shared_ptr<ui::BarButtonItem> submitItem_;
    std::shared_ptr<KRAlbumActionSheet> sheet_;
    std::shared_ptr<photos::IRAQPhotoPickerController> picker_;
    std::shared_ptr<photos::KRSysPhotographyHelper> camera_;
    // The browser's list, one photo per picture, while it is open (an
    // annotation replaces a photo in it).
    photos::VHPhotoList browsing_;
    const void* browser_ = nullptr;
};

}  // namespace community
