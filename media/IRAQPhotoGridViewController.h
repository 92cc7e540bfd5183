/*
 * Declares the grid that sits between the album list and the preview, with its cell and its
 * delegate interface. Two kinds of selection live side by side: the dictionary changed by the
 * select buttons and the preview, and the collection view's own tap selection, which goes to the
 * delegate. The dictionary is held by shared pointer, so the preview and the picker's results work
 * on the same object as the grid. The owner sets the limit, the delegate and the action block
 * after construction, before the grid goes on screen.
 */
#pragma once
// One album's photos as a grid of square thumbnails, each with a select
// button, over a dark strip with "预览" (preview), "发送" (send) and a count
// badge. The grid owns the selection dictionary; what the user does goes out
// through one action block, which the picker routes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/PhotoPicking.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace photos {

// Actions are matched by their text in the picker's routing, and a text it doesn't know is ignored
// there, so the sender and the router must use these same constants.
inline constexpr const char* kDidSelectImageAction = "DidSelectImageAction";
inline constexpr const char* kPreViewAction = "PreViewAction";
inline constexpr const char* kSendImageAction = "SendImageAction";
// The badge is found by this tag from the tool bar, and its label by the next tag from the badge,
// so both numbers must stay on their views.
inline constexpr int kGridBadgeTag = 778899;
inline constexpr int kGridBadgeLabelTag = 112233;

// The info of a grid action: "AllAssets", "SelectAsstes" and "index" as the
// action has them.
struct GridActionInfo {
    std::vector<PhotoAsset> AllAssets;
    // Shared with the grid, not a copy. The picker dereferences it for PreViewAction, so it must
    // not be null there.
    SelectionPtr SelectAsstes;
    // A decimal position in AllAssets, read with atoi: "3" opens the preview at page 3, and an
    // empty text gives 0.
    std::string index;
};

class IRAQPhotoGridViewController;

// The grid holds its delegate as a plain pointer. A null selection means that nothing is selected,
// and the picker turns it into an empty list.
class IRAQPhotoGridViewControllerDelegate {
  public:
    virtual ~IRAQPhotoGridViewControllerDelegate() = default;
    // The photos under the grid's tap selection, or nothing (null).
    virtual void photoGridViewControllerDidUpdateSelection(IRAQPhotoGridViewController& grid,
                                                           const std::vector<PhotoAsset>* selection) = 0;
};

class IRAQPhotoCell : public ui::CollectionViewCell {
  public:
    IRAQPhotoCell();
    const PhotoAsset& asset() const { return asset_; }
    void setAsset(const PhotoAsset& asset, const PhotoLibraryPtr& library);
    // This and the next two getters lend a pointer the cell still owns, so callers must not delete
    // it or keep it longer than the cell.
    ui::ImageView* imageView() const { return imageView_.get(); }
    ui::View* selectionOverlay() const { return selectionOverlay_.get(); }
    ui::Button* selectBtn() const { return selectBtn_.get(); }
    void setSelected(bool selected) override;
    void layoutSubviews() override;

  private:
    PhotoAsset asset_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::View> selectionOverlay_;
    std::shared_ptr<ui::Button> selectBtn_;
};

class IRAQPhotoGridViewController : public ui::ViewController,
                                    public ui::CollectionViewDataSource,
                                    public ui::CollectionViewDelegate {
  public:
    using ActionBlock = std::function<void(const std::string& action, const GridActionInfo& info)>;

    IRAQPhotoGridViewController(media::PhotoAlbum group, PhotoLibraryPtr library);

    const media::PhotoAlbum& group() const { return group_; }
    // Photos only (videos are skipped), in the album's order.
    const std::vector<PhotoAsset>& assets();
    const SelectionPtr& selectAssetsInfo() const { return selectAssetsInfo_; }
    // Hands out another owner of the same dictionary, so a receiver sees later changes and can
    // keep it after the grid is gone.
    SelectionPtr getDidSelectImageInfo() const { return selectAssetsInfo_; }
    int maxSelectNum() const { return maxSelectNum_; }
    // Stores the number unchecked. A 0 set before the view loads becomes 9 once it has loaded.
    void setMaxSelectNum(int limit) { maxSelectNum_ = limit; }
    bool showOriginalImage() const { return showOriginalImage_; }
    void setShowOriginalImage(bool show) { showOriginalImage_ = show; }
    bool canScrollGridView() const { return canScrollGridView_; }
    // The grid keeps the block, so a block that holds the grid strongly would keep it alive for
    // good.
    void setHandleSelectImageActionEvent(ActionBlock block) { handle_ = std::move(block); }
    // Not owned: the delegate must outlive the grid or be set back to null first.
    void setDelegate(IRAQPhotoGridViewControllerDelegate* delegate) { delegate_ = delegate; }

    ui::CollectionView* gridView() const { return grid_.get(); }
    ui::View* toolBarView() const { return toolBar_.get(); }
    ui::Button* preViewBtn() const { return preViewBtn_.get(); }
    ui::Button* completeBtn() const { return completeBtn_.get(); }

    // The preview reports each change of a photo's select state here, so that the grid's
    // dictionary stays the single record of the choice.
    void updateDidSelectImageByActionType(const std::string& action, const PhotoAsset& asset,
                                          const std::string& key);
    void updateDidSelectNumLabel();
    void initWithToolBarView();
    // The select button of the photo at `tag`.
    void didSelectAssets(int tag);
    void preViewAction();
    void completeAction();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberOfItems(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view,
                                                        const ui::IndexPath& path) override;
    void didSelectItem(ui::CollectionView& view, const ui::IndexPath& path) override;
    void didDeselectItem(ui::CollectionView& view, const ui::IndexPath& path) override;

  private:
    void reportTapSelection(bool nothing);
    void clearTapSelection();

    media::PhotoAlbum group_;
    PhotoLibraryPtr library_;
    std::vector<PhotoAsset> assets_;
    // Needed beside assets_, because an empty vector can't tell an album without photos from one
    // not read yet.
    bool assetsRead_ = false;
    // Made together with the grid, so a new grid starts with an empty dictionary and not with
    // null.
    SelectionPtr selectAssetsInfo_ = std::make_shared<SelectionDictionary>();
    int maxSelectNum_ = 0;
    bool showOriginalImage_ = false;
    bool canScrollGridView_ = false;
    ActionBlock handle_;
    IRAQPhotoGridViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<ui::CollectionView> grid_;
    std::shared_ptr<ui::View> toolBar_;
    std::shared_ptr<ui::Button> preViewBtn_;
    std::shared_ptr<ui::Button> completeBtn_;
};

}  // namespace photos
