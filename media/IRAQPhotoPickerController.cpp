/*
 * Drives the picker from album to grid to preview and turns the user's choice into a callback. An
 * album row pushes a grid, whose action block comes back to routeGridAction, which opens a preview
 * or sends the selection. The preview never owns the choice: its changes go back into the grid's
 * dictionary, and sending reads that dictionary. Beside this runs an older path, where the tap
 * selection in selectedAssets_ or the older preview's pictures leave as a PickList through
 * listAnswer. Cancel, Done and list errors wait for a running transition, while a send from the
 * grid or its preview goes out at once.
 */
#include "media/IRAQPhotoPickerController.h"

#include "media/DisplayMutiImage2ViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Screen.h"

namespace photos {

// Works by posting itself again while the transition runs. With a 100 ms transition it looks about
// seven times and runs the block near 112 ms. A null controller counts as settled, so the block
// runs at once; a controller destroyed during the wait takes the block with it, unrun.
void iraqPerformOnStabilized(const std::shared_ptr<ui::ViewController>& controller,
                             std::function<void()> block) {
    if (controller && (controller->isBeingPresented() || controller->isBeingDismissed())) {
        // Looked at again a frame later: posting for the very next pass would
        // spin that pass while the transition waits for the clock.
        std::weak_ptr<ui::ViewController> weak = controller;
        // The lambda is mutable so that the block can be moved into the next round; in a const
        // lambda it would be copied each time.
        foundation::DispatchQueue::main()->asyncAfter(
            std::chrono::milliseconds(16), [weak, block = std::move(block)]() mutable {
                if (auto c = weak.lock()) iraqPerformOnStabilized(c, std::move(block));
            });
        // By now the block has been moved into the posted lambda, so falling through would call a
        // function that may be empty.
        return;
    }
    block();
}

// Must come last in each factory, because it builds the album list, which takes infoDic_ and the
// library at that moment.
void IRAQPhotoPickerController::setUp(PhotoLibraryPtr library) {
    assetsLibrary_ = std::move(library);
    setViewControllers({newAlbumListViewController()}, false);
}

std::shared_ptr<IRAQPhotoPickerController> IRAQPhotoPickerController::initWithNewAssetsLibrary(
    PhotoLibraryPtr library, NewCallback completion) {
    // The constructor is private, so make_shared can't reach it. The shared pointer must exist
    // before anything calls shared_from_this.
    std::shared_ptr<IRAQPhotoPickerController> picker(new IRAQPhotoPickerController());
    picker->newCallback_ = std::move(completion);
    picker->setUp(std::move(library));
    return picker;
}

std::shared_ptr<IRAQPhotoPickerController> IRAQPhotoPickerController::initWithAssetsLibrary(
    PhotoLibraryPtr library, Callback completion) {
    // An empty object has no "comeFrom", so listAnswer will choose the plain callback.
    return initWithAssetsLibrary(std::move(library), foundation::Json::object(), std::move(completion));
}

std::shared_ptr<IRAQPhotoPickerController> IRAQPhotoPickerController::initWithAssetsLibrary(
    PhotoLibraryPtr library, foundation::Json infoDic, Callback completion) {
    std::shared_ptr<IRAQPhotoPickerController> picker(new IRAQPhotoPickerController());
    picker->infoDic_ = std::move(infoDic);
    picker->callback_ = std::move(completion);
    picker->setUp(std::move(library));
    return picker;
}

std::shared_ptr<IRAQPhotoPickerController> IRAQPhotoPickerController::initWithKRAlbumAssetsLibrary(
    PhotoLibraryPtr library, foundation::Json infoDic, KRAlbumCallback completion) {
    std::shared_ptr<IRAQPhotoPickerController> picker(new IRAQPhotoPickerController());
    picker->infoDic_ = std::move(infoDic);
    // listAnswer reaches this block just when infoDic has "comeFrom" set to "KRAlbum", so the
    // caller must pass that entry.
    picker->krAlbumCallback_ = std::move(completion);
    picker->setUp(std::move(library));
    return picker;
}

const PhotoLibraryPtr& IRAQPhotoPickerController::assetsLibrary() {
    // A picker made with a null library falls back to the shared one on first use and keeps it
    // from then on.
    if (!assetsLibrary_) assetsLibrary_ = sharedPhotoLibrary();
    return assetsLibrary_;
}

ui::BarButtonItemPtr IRAQPhotoPickerController::doneItem() {
    if (!doneItem_) {
        doneItem_ = std::make_shared<ui::BarButtonItem>(foundation::localizedString("Done"), ui::BarButtonItem::Style::Done,
                                                        [this](ui::BarButtonItem&) { handleDone(); });
        // The button may first be asked for after a selection was reported, so its state is taken
        // from the list and not assumed.
        doneItem_->setEnabled(!selectedAssets_.empty());
    }
    return doneItem_;
}

ui::BarButtonItemPtr IRAQPhotoPickerController::cancelItem() {
    if (!cancelItem_) {
        // Made once and kept, so later calls return the same button, with the title in the
        // language loaded at the first call.
        cancelItem_ = std::make_shared<ui::BarButtonItem>(foundation::localizedString("Cancel"), ui::BarButtonItem::Style::Plain,
                                                          [this](ui::BarButtonItem&) { handleCancel(); });
    }
    return cancelItem_;
}

std::shared_ptr<IRAQAlbumListViewController> IRAQPhotoPickerController::newAlbumListViewController() {
    auto list = std::make_shared<IRAQAlbumListViewController>(assetsLibrary(), infoDic_);
    list->setDelegate(this);
    list->navigationItem().setRightBarButtonItem(cancelItem());
    return list;
}

std::shared_ptr<IRAQPhotoGridViewController> IRAQPhotoPickerController::newPhotoGridViewControllerWithGroup(
    const media::PhotoAlbum& group) {
    // Opening an album makes a new grid with its own empty dictionary, so a choice made in one
    // album doesn't carry over to the next.
    auto grid = std::make_shared<IRAQPhotoGridViewController>(group, assetsLibrary());
    grid->setDelegate(this);
    // Copied now: changing the picker's limit later doesn't reach a grid that is already open.
    grid->setMaxSelectNum(maxSelectNum_);
    // The grid stores this block and the picker's stack holds the grid. Strong pointers here would
    // close a cycle, and neither would be freed.
    std::weak_ptr<IRAQPhotoGridViewController> weakGrid = grid;
    std::weak_ptr<IRAQPhotoPickerController> weakSelf =
        std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
    grid->setHandleSelectImageActionEvent(
        [weakSelf, weakGrid](const std::string& action, const GridActionInfo& info) {
            if (auto self = weakSelf.lock()) self->routeGridAction(weakGrid, action, info);
        });
    return grid;
}

// Runs for each action of a grid. The two preview actions differ just in which photos become pages
// and where the preview starts; the send action skips the preview.
void IRAQPhotoPickerController::routeGridAction(const std::weak_ptr<IRAQPhotoGridViewController>& weakGrid,
                                                const std::string& action, const GridActionInfo& info) {
    auto grid = weakGrid.lock();
    if (!grid || action.empty()) {
        return;
    }
    if (action == kDidSelectImageAction || action == kPreViewAction) {
        auto preview = std::make_shared<DisplayMutiImage2ViewController>(assetsLibrary());
        // The grid's effective limit (a picker made without one allows 9
        // there), so the preview accepts what the grid accepts.
        (void)grid->view();
        preview->setMaxSelectNum(grid->maxSelectNum());
        // Read when the preview is made, so a change of the picker's setting counts from the next
        // preview on.
        preview->setShowOriginalImage(showOriginalImage_);
        preview->setHandleBackActionEvent([] {});
        std::weak_ptr<IRAQPhotoPickerController> weakSelf =
            std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
        // The dictionary is fetched from the grid at the moment of sending, so photos deselected
        // in the preview are left out. If the picker or the grid is gone, nothing is sent.
        preview->setHandleDidCompleteActionEvent([weakSelf, weakGrid](const std::string& isOriginal) {
            auto self = weakSelf.lock();
            auto grid = weakGrid.lock();
            if (self && grid) self->sendDidSelectImageyYAssetsInfo({"select", isOriginal, grid->getDidSelectImageInfo()});
        });
        // Goes through the grid rather than changing the dictionary directly, so the grid has a
        // chance to bring its own display up to date.
        preview->setHandleDidUpdateSelectStatusEvent(
            [weakGrid](const std::string& act, const PhotoAsset& asset, const std::string& key) {
                if (auto grid = weakGrid.lock()) grid->updateDidSelectImageByActionType(act, asset, key);
            });
        // A tapped photo opens the whole album at its position: index "1" starts on the second
        // photo.
        if (action == kDidSelectImageAction) {
            preview->initWithAllAsset(info.AllAssets, info.SelectAsstes, std::atoi(info.index.c_str()));
        } else {
            // The preview button shows just the chosen photos, in the dictionary's iteration
            // order, starting with the first. The pages are a copy, so deselecting one doesn't
            // remove its page.
            std::vector<PhotoAsset> pages;
            for (const auto& [key, asset] : *info.SelectAsstes) pages.push_back(asset);
            preview->initWithAllAsset(std::move(pages), info.SelectAsstes, 0);
        }
        pushViewController(preview, true);
    } else if (action == kSendImageAction) {
        // The choice of the original is made in the preview, so a send straight from the grid says
        // "NO".
        sendDidSelectImageyYAssetsInfo({"select", "NO", grid->getDidSelectImageInfo()});
    }
}

void IRAQPhotoPickerController::sendDidSelectImageyYAssetsInfo(const IRAQPickerResult& result) {
    // Set by initWithNewAssetsLibrary alone; for pickers from the other factories this does
    // nothing.
    if (newCallback_) newCallback_(result);
}

// Waits for a running transition, so the receiver can dismiss the picker from its callback. It
// sends an empty dictionary, not null, so the receiver can read its size without a check.
void IRAQPhotoPickerController::handleCancel() {
    std::weak_ptr<IRAQPhotoPickerController> weak =
        std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
    iraqPerformOnStabilized(shared_from_this(), [weak] {
        if (auto self = weak.lock())
            self->sendDidSelectImageyYAssetsInfo({"cancel", "NO", std::make_shared<SelectionDictionary>()});
    });
}

void IRAQPhotoPickerController::listAnswer(const PickList& list,
                                           const std::vector<std::string>* previewAssets) {
    // The type is tested first, so an infoDic that isn't an object counts as not coming from the
    // album and is never searched.
    const bool krAlbum = infoDic_.is_object() && infoDic_.value("comeFrom", "") == "KRAlbum";
    if (krAlbum) {
        // A KRAlbum picker without this block stays silent; it doesn't fall back to callback_.
        if (krAlbumCallback_) krAlbumCallback_(list, nullptr, previewAssets);
    } else if (callback_) {
        callback_(list, nullptr);
    }
}

void IRAQPhotoPickerController::handleDone() {
    std::weak_ptr<IRAQPhotoPickerController> weak =
        std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
    iraqPerformOnStabilized(shared_from_this(), [weak] {
        if (auto self = weak.lock()) {
            PickList list;
            // Copied when the block runs, not when the button is pressed, so a selection changed
            // during the wait is the one sent.
            list.assets = self->selectedAssets_;
            self->listAnswer(list, nullptr);
        }
    });
}

void IRAQPhotoPickerController::handleCommple() {
    // Unlike handleDone, which also answers with an empty list, this does nothing without a
    // selection.
    if (!selectedAssets_.empty()) handleDone();
}

// Opens the older preview on the first tapped photo. The asset is looked up and its picture loaded
// before the push, so a photo that is missing or can't be read leaves the user on the current
// screen.
void IRAQPhotoPickerController::showDisplayImageViewController() {
    if (selectedAssets_.empty()) return;
    const PhotoAsset first = selectedAssets_.front();
    auto found = assetsLibrary()->assetForURL(first.url);
    if (!found.isOk()) return;
    auto picture = assetsLibrary()->fullScreenImage(*found, fullScreenPixels());
    if (!picture.isOk()) return;
    auto preview = std::make_shared<class DisplayMutiImageViewController>(assetsLibrary());
    preview->setFirstImageAsset(first);
    preview->setFirstImage(*picture);
    preview->setInfoDic(infoDic_);
    preview->setDelegate(this);
    pushViewController(preview, true);
}

void IRAQPhotoPickerController::albumListViewController(IRAQAlbumListViewController&,
                                                        const media::PhotoAlbum& group) {
    pushViewController(newPhotoGridViewControllerWithGroup(group), true);
}

// Goes to callback_ alone, with an empty list. The status is copied into the block because the
// reference may not last through the wait; the pointer passed on is good just for the call.
void IRAQPhotoPickerController::albumListViewControllerDidFailEnumeratingAssetGroupsWithError(
    IRAQAlbumListViewController&, const foundation::Status& error) {
    std::weak_ptr<IRAQPhotoPickerController> weak =
        std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
    iraqPerformOnStabilized(shared_from_this(), [weak, error] {
        auto self = weak.lock();
        if (self && self->callback_) self->callback_(PickList{}, &error);
    });
}

void IRAQPhotoPickerController::photoGridViewControllerDidUpdateSelection(
    IRAQPhotoGridViewController&, const std::vector<PhotoAsset>* selection) {
    // Replaces the whole list each time, so the delegate call must carry the full selection and
    // not a change to it.
    selectedAssets_ = selection ? *selection : std::vector<PhotoAsset>{};
    doneItem()->setEnabled(!selectedAssets_.empty());
}

void IRAQPhotoPickerController::displayMutiImageViewController(class DisplayMutiImageViewController& preview,
                                                               const PickList& imageArray) {
    std::weak_ptr<IRAQPhotoPickerController> weak =
        std::static_pointer_cast<IRAQPhotoPickerController>(shared_from_this());
    // Read before waiting, since the preview comes as a plain reference and could be gone when the
    // block runs.
    const std::vector<std::string> previewAssets = preview.getImageAssetsArray();
    iraqPerformOnStabilized(shared_from_this(), [weak, imageArray, previewAssets] {
        // The address is that of the block's own copy, so a receiver that needs the names later
        // must copy them.
        if (auto self = weak.lock()) self->listAnswer(imageArray, &previewAssets);
    });
}

}  // namespace photos
