/*
 * Declares the picker as the delegate of its own screens, so their events end in one object that
 * knows which block to answer. Each factory stores a single block, and that block decides which
 * events the caller hears. Limit and original setting are plain values handed on when a grid or a
 * preview is made, so they belong before that step. The tap selection reported by the grid is kept
 * here, apart from the dictionary the grid owns.
 */
#pragma once
// The multi-photo picker: a navigation stack of album list, photo grid and
// preview, handing the choice back through the block it was made with. It
// never dismisses itself; its receiver does.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/DisplayMutiImageViewController.h"
#include "media/IRAQAlbumListViewController.h"
#include "media/IRAQPhotoGridViewController.h"
#include "media/PhotoPicking.h"
#include "platform/foundation/Json.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

namespace photos {

// Runs `block` once `controller` is neither being presented nor dismissed:
// at once, or on the main queue a frame later (looked at again each frame).
void iraqPerformOnStabilized(const std::shared_ptr<ui::ViewController>& controller,
                             std::function<void()> block);

// Must live in a shared pointer, as its handlers call shared_from_this; the private constructor
// and the factories see to that.
class IRAQPhotoPickerController : public ui::NavigationController,
                                  public IRAQAlbumListViewControllerDelegate,
                                  public IRAQPhotoGridViewControllerDelegate,
                                  public DisplayMutiImageViewControllerDelegate {
  public:
    using NewCallback = std::function<void(const IRAQPickerResult& result)>;
    // A list of assets (or of the older preview's pictures) and an error.
    using Callback = std::function<void(const PickList& list, const foundation::Status* error)>;
    using KRAlbumCallback = std::function<void(const PickList& list, const foundation::Status* error,
                                               const std::vector<std::string>* assets)>;

    // The block gets "select" and "cancel" results. A failure to list the albums is not reported
    // to it.
    static std::shared_ptr<IRAQPhotoPickerController> initWithNewAssetsLibrary(PhotoLibraryPtr library,
                                                                                NewCallback completion);
    // The same as the next overload with an empty infoDic. The block gets Done's list and album
    // errors, but no cancel.
    static std::shared_ptr<IRAQPhotoPickerController> initWithAssetsLibrary(PhotoLibraryPtr library,
                                                                             Callback completion);
    static std::shared_ptr<IRAQPhotoPickerController> initWithAssetsLibrary(PhotoLibraryPtr library,
                                                                             foundation::Json infoDic,
                                                                             Callback completion);
    // The third argument of the block is null for Done and points to the preview's asset list when
    // the answer comes from the older preview.
    static std::shared_ptr<IRAQPhotoPickerController> initWithKRAlbumAssetsLibrary(
        PhotoLibraryPtr library, foundation::Json infoDic, KRAlbumCallback completion);

    // Not const, because the first call may fill in the shared library.
    const PhotoLibraryPtr& assetsLibrary();
    const foundation::Json& infoDic() const { return infoDic_; }
    // The photos under the tap selection, which can differ from what the select buttons have put
    // into the grid's dictionary.
    const std::vector<PhotoAsset>& selectedAssets() const { return selectedAssets_; }
    int maxSelectNum() const { return maxSelectNum_; }
    // Set it before an album is opened, since a grid copies it when made.
    void setMaxSelectNum(int limit) { maxSelectNum_ = limit; }
    bool showOriginalImage() const { return showOriginalImage_; }
    void setShowOriginalImage(bool show) { showOriginalImage_ = show; }
    // Made on the first call and enabled just while the tap selection has photos.
    ui::BarButtonItemPtr doneItem();
    ui::BarButtonItemPtr cancelItem();

    void handleCancel();
    void handleDone();
    // Does the same as handleDone, but needs at least one photo.
    void handleCommple();
    // Calls the block directly, without waiting for a transition; handleCancel does its waiting
    // before it gets here.
    void sendDidSelectImageyYAssetsInfo(const IRAQPickerResult& result);
    void showDisplayImageViewController();

    std::shared_ptr<IRAQAlbumListViewController> newAlbumListViewController();
    std::shared_ptr<IRAQPhotoGridViewController> newPhotoGridViewControllerWithGroup(
        const media::PhotoAlbum& group);

    void albumListViewController(IRAQAlbumListViewController& list, const media::PhotoAlbum& group) override;
    void albumListViewControllerDidFailEnumeratingAssetGroupsWithError(
        IRAQAlbumListViewController& list, const foundation::Status& error) override;
    void photoGridViewControllerDidUpdateSelection(IRAQPhotoGridViewController& grid,
                                                   const std::vector<PhotoAsset>* selection) override;
    void displayMutiImageViewController(class DisplayMutiImageViewController& preview,
                                        const PickList& imageArray) override;

  private:
    IRAQPhotoPickerController() = default;
    void setUp(PhotoLibraryPtr library);
    // Takes the grid weakly, because the previews it sets up keep this pointer in their blocks and
    // must not keep the grid alive.
    void routeGridAction(const std::weak_ptr<IRAQPhotoGridViewController>& grid,
                         const std::string& action, const GridActionInfo& info);
    // Chooses the block by infoDic's "comeFrom". The error passed on is always null here; errors
    // take another way.
    void listAnswer(const PickList& list, const std::vector<std::string>* previewAssets);

    PhotoLibraryPtr assetsLibrary_;
    // At most one of these three blocks is set, depending on the factory, so each is tested before
    // it is called.
    NewCallback newCallback_;
    Callback callback_;
    KRAlbumCallback krAlbumCallback_;
    // An object from the start, so a picker made without an infoDic can be searched like the
    // others.
    foundation::Json infoDic_ = foundation::Json::object();
    std::vector<PhotoAsset> selectedAssets_;
    ui::BarButtonItemPtr doneItem_;
    ui::BarButtonItemPtr cancelItem_;
    // 0 means that no limit was given; the grid then works with 9.
    int maxSelectNum_ = 0;
    bool showOriginalImage_ = false;
};

}  // namespace photos
