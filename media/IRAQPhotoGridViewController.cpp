/*
 * Shows the photos of one album in a grid with preview and send buttons below. Two selections live
 * side by side: the ticked photos in selectAssetsInfo_, changed by the corner buttons through
 * didSelectAssets, and the grid's own tap selection, which goes to the delegate. Ticks drive the
 * badge and the buttons, and are handed to handle_ with each action. The tap selection is dropped
 * whenever the screen appears or disappears. Rows and button tags are indexes into assets(), so
 * they all rely on that one filtered list.
 */
#include "media/IRAQPhotoGridViewController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Overlay.h"

namespace photos {
namespace {

constexpr double kCellSide = 79;
constexpr double kToolBarHeight = 44;
const ui::Color kStripColor = ui::Color::rgb255(39, 45, 51);

}  // namespace

// The order of adding is the order of stacking: picture, dark overlay, tick button. The overlay
// takes no touches, so it does not get in the way of taps on the cell.
IRAQPhotoCell::IRAQPhotoCell() {
    setFrame({0, 0, kCellSide, kCellSide});
    imageView_ = std::make_shared<ui::ImageView>(ui::Rect{2, 2, kCellSide - 4, kCellSide - 4});
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setBorderWidth(0.5);
    imageView_->setBorderColor(ui::Color(0, 0, 0, 0.2));
    selectionOverlay_ = std::make_shared<ui::View>(imageView_->frame());
    selectionOverlay_->setBackgroundColor(ui::Color(0, 0, 0, 0.65));
    selectionOverlay_->setUserInteractionEnabled(false);
    selectionOverlay_->setHidden(true);
    selectBtn_ = std::make_shared<ui::Button>();
    // Five points in from the top right corner: 79 - 5 - 27 = 47 for x.
    selectBtn_->setFrame({kCellSide - 5 - 27, 5, 27, 27});
    contentView()->addSubview(imageView_);
    contentView()->addSubview(selectionOverlay_);
    contentView()->addSubview(selectBtn_);
}

void IRAQPhotoCell::setAsset(const PhotoAsset& asset, const PhotoLibraryPtr& library) {
    // The same photo with its thumbnail in place needs no work. If an earlier load failed the
    // image is still null, so the load is tried again.
    if (asset_.url == asset.url && !imageView_->image().isNull()) {
        return;
    }
    asset_ = asset;
    // Clears the old photo at once; otherwise a reused cell would show it until the new thumbnail
    // arrives.
    imageView_->setImage({});
    // Thumbnails come from disk or are made on a worker; a cell reused for
    // another photo meanwhile drops the late one.
    std::weak_ptr<ui::View> weak = std::static_pointer_cast<ui::View>(shared_from_this());
    // The asset and the library are captured by value, so the worker does not depend on the cell.
    // The weak pointer above requires the cell to be owned by a shared_ptr already, which rules
    // out calling setAsset from the constructor.
    foundation::DispatchQueue::global()->async([weak, asset, library] {
        auto thumbnail = library->thumbnail(asset);
        if (!thumbnail.isOk()) {
            return;
        }
        foundation::DispatchQueue::main()->async([weak, url = asset.url, image = *thumbnail] {
            auto cell = std::static_pointer_cast<IRAQPhotoCell>(weak.lock());
            if (cell && cell->asset_.url == url) {
                cell->imageView_->setImage(image);
            }
        });
    });
}

// The overlay follows the grid's tap selection. It says nothing about the tick, which is the
// button's background picture.
void IRAQPhotoCell::setSelected(bool selected) {
    ui::CollectionViewCell::setSelected(selected);
    selectionOverlay_->setHidden(!selected);
}

void IRAQPhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    imageView_->setFrame({2, 2, b.width() - 4, b.height() - 4});
    selectionOverlay_->setFrame(imageView_->frame());
    selectBtn_->setFrame({b.width() - 5 - 27, 5, 27, 27});
    // Keeps the tick button above the overlay, so that it stays visible and can be tapped on a
    // selected cell.
    contentView()->bringSubviewToFront(selectBtn_.get());
}

IRAQPhotoGridViewController::IRAQPhotoGridViewController(media::PhotoAlbum group, PhotoLibraryPtr library)
    : group_(std::move(group)), library_(library ? std::move(library) : sharedPhotoLibrary()) {
    setTitle(group_.name);
    setExtendsUnderTopBar(false);
}

// Collects the photos of the album once and leaves other items out. For an album of photo, video,
// photo the list has two entries, and row 1 is the album's third item, so a row must never be used
// to index group_.assets. The flag, not an empty list, marks the work as done, so an album without
// photos is not scanned again.
const std::vector<PhotoAsset>& IRAQPhotoGridViewController::assets() {
    if (!assetsRead_) {
        assetsRead_ = true;
        assets_.reserve(group_.assets.size());
        for (const auto& asset : group_.assets) {
            if (asset.isPhoto()) {
                assets_.push_back(asset);
            }
        }
    }
    return assets_;
}

void IRAQPhotoGridViewController::loadView() {
    const ui::Size screen = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height});
    root->setBackgroundColor(ui::Color::white());
    ui::FlowLayout layout;
    layout.itemSize = {kCellSide, kCellSide};
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    // With cells of 79 a screen 320 wide holds four columns: 2 + 4 * 79 + 1 = 319.
    layout.sectionInset = {2, 2, 2, 1};
    grid_ = std::make_shared<ui::CollectionView>(
        ui::Rect{0, 0, screen.width, screen.height - kToolBarHeight}, layout);
    grid_->setBackgroundColor(ui::Color::white());
    grid_->setAlwaysBounceVertical(true);
    grid_->setAllowsSelection(true);
    grid_->setAllowsMultipleSelection(true);
    grid_->setDataSource(this);
    grid_->setDelegate(this);
    grid_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    root->addSubview(grid_);
    setView(root);
}

void IRAQPhotoGridViewController::viewDidLoad() {
    // The toolbar has to exist before the badge update, which returns at once without one.
    initWithToolBarView();
    updateDidSelectNumLabel();
    // Zero stands for a limit that was not set and becomes nine.
    if (maxSelectNum_ == 0) {
        maxSelectNum_ = 9;
    }
}

void IRAQPhotoGridViewController::initWithToolBarView() {
    const double width = view()->bounds().width();
    toolBar_ = std::make_shared<ui::View>(
        ui::Rect{0, view()->bounds().height() - kToolBarHeight, width, kToolBarHeight});
    toolBar_->setBackgroundColor(kStripColor);
    toolBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    auto makeButton = [&](const std::string& title, const std::string& background) {
        auto button = std::make_shared<ui::Button>();
        button->setTitle(title);
        button->setTitleColor(ui::Color::white());
        button->setTitleColor(ui::Color::gray(), ui::ControlState::Disabled);
        button->titleLabel()->setFont(ui::Font::system(13));
        button->setBackgroundImage(pickerImage(background));
        // The title and the font have to be set before this measurement, since the button's width
        // comes from it. A text 26 wide gives a button of 46; texts over 150 stop at 170.
        const ui::Size text = button->titleLabel()->sizeThatFits({150, 25});
        button->setFrame({0, (kToolBarHeight - 25) / 2, std::min(text.width, 150.0) + 20, 25});
        return button;
    };
    preViewBtn_ = makeButton(foundation::localizedString("预览"), "SelectMulImage_Pre.png");
    preViewBtn_->setFrame({5, preViewBtn_->frame().y(), preViewBtn_->frame().width(), 25});
    preViewBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { preViewAction(); });
    completeBtn_ = makeButton(foundation::localizedString("发送"), "SelectMulImage_Send.png");
    // Aligned to the right by its measured width: on a bar 320 wide, a button of 46 starts at 320
    // - 5 - 46 = 269.
    completeBtn_->setFrame({width - 5 - completeBtn_->frame().width(), completeBtn_->frame().y(),
                            completeBtn_->frame().width(), 25});
    completeBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { completeAction(); });
    toolBar_->addSubview(preViewBtn_);
    toolBar_->addSubview(completeBtn_);
    view()->addSubview(toolBar_);
}

// Brings the badge and the two buttons in line with the number of ticked photos. The badge is made
// on the first call and found by its tag afterwards. Call this after a change to the ticks; before
// the toolbar exists it does nothing.
void IRAQPhotoGridViewController::updateDidSelectNumLabel() {
    if (!toolBar_) {
        return;
    }
    ui::View* badge = toolBar_->viewWithTag(kGridBadgeTag);
    if (badge == nullptr) {
        // With a bar of 320 and a send button of 46 the badge starts at 320 - 46 - 5 - 10 = 259.
        // That is ten points left of the button's edge at 269, so half of the 20-point badge hangs
        // over it.
        const double sendWidth = completeBtn_->frame().width();
        auto made = std::make_shared<ui::View>(ui::Rect{toolBar_->bounds().width() - sendWidth - 5 - 10,
                                                        (kToolBarHeight - 25) / 2 - 6.666666507720947, 20, 20});
        made->setTag(kGridBadgeTag);
        made->addSubview(std::make_shared<ui::ImageView>(pickerImage("SelectMulImage_NumIcon.png")));
        made->subviews().back()->setFrame({0, 0, 20, 20});
        auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 20, 20});
        label->setTag(kGridBadgeLabelTag);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ui::Color::white());
        label->setFont(ui::Font::system(12));
        made->addSubview(label);
        toolBar_->addSubview(made);
        // The count sits on the send button's top left corner.
        ui::setOverlays(*made, completeBtn_, ui::OverlayPlace::TopLeft);
        // The plain pointer stays valid because the toolbar now owns the badge.
        badge = made.get();
    }
    // The cast relies on this tag being given to a label only.
    auto* label = static_cast<ui::Label*>(badge->viewWithTag(kGridBadgeLabelTag));
    const auto count = selectAssetsInfo_->size();
    const bool any = count > 0;
    badge->setHidden(!any);
    label->setText(any ? std::to_string(count) : "");
    preViewBtn_->setEnabled(any);
    completeBtn_->setEnabled(any);
    if (any) {
        toolBar_->bringSubviewToFront(badge);
    }
}

// Lets a caller add or remove one ticked photo by its key. Other action names are ignored, adding
// a key twice replaces its entry, and removing an absent key does nothing. The cells and the badge
// are not touched here; viewWillAppear brings them up to date.
void IRAQPhotoGridViewController::updateDidSelectImageByActionType(const std::string& action,
                                                                   const PhotoAsset& asset,
                                                                   const std::string& key) {
    if (action == "del") {
        selectAssetsInfo_->erase(key);
    } else if (action == "add") {
        (*selectAssetsInfo_)[key] = asset;
    }
}

// Toggles the tick of the photo at row `tag`. The set of ticks decides, not the picture on the
// button, so a tap always reverses what is stored. A row outside the list is ignored.
void IRAQPhotoGridViewController::didSelectAssets(int tag) {
    const auto& list = assets();
    if (tag < 0 || static_cast<std::size_t>(tag) >= list.size() || !list[tag].isPhoto()) {
        return;
    }
    const PhotoAsset& asset = list[tag];
    const std::string key = selectionKey(asset);
    // May be null, for one when the view is not loaded yet. The tick is then still recorded, and
    // cellForItem draws it when the cell is made.
    auto* cell = grid_ ? static_cast<IRAQPhotoCell*>(grid_->cellForItem({0, tag})) : nullptr;
    // Removal is tested before the limit, so a photo can be unticked even when the limit is
    // reached.
    if (selectAssetsInfo_->count(key)) {
        if (cell) cell->selectBtn()->setBackgroundImage(pickerImage("SelectMulImage_UnSelect.png"));
        selectAssetsInfo_->erase(key);
    } else if (static_cast<int>(selectAssetsInfo_->size()) < maxSelectNum_) {
        if (cell) cell->selectBtn()->setBackgroundImage(pickerImage("SelectMulImage_Select.png"));
        (*selectAssetsInfo_)[key] = asset;
    } else {
        // With a limit of nine and nine ticked, a tenth tap changes nothing and shows the hint.
        showHintAlert(selectLimitText(maxSelectNum_));
    }
    updateDidSelectNumLabel();
}

void IRAQPhotoGridViewController::preViewAction() {
    if (handle_) {
        // The preview passes an empty photo list and no row, only the ticks. completeAction passes
        // the full list as well.
        handle_(kPreViewAction, {{}, selectAssetsInfo_, {}});
    }
}

void IRAQPhotoGridViewController::completeAction() {
    if (handle_) {
        handle_(kSendImageAction, {assets(), selectAssetsInfo_, {}});
    }
}

void IRAQPhotoGridViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Ticks may have changed while another screen was in front, so the cells are drawn afresh and
    // the badge follows.
    grid_->reloadData();
    updateDidSelectNumLabel();
    clearTapSelection();
    reportTapSelection(true);
    // Runs on the first appearance only; later the user's scroll position is kept.
    if (!canScrollGridView_) {
        const double appHeight = ui::Screen::main().bounds().height() - 20;
        // A screen 568 high gives 548 and a threshold of 24, one 480 high gives 460 and a
        // threshold of 20: six or five rows of four.
        const std::size_t threshold = appHeight > 480 ? 24 : 20;
        // The grid needs its layout before it can scroll to an item.
        grid_->layoutIfNeeded();
        // On the taller screen 24 photos start at the top, while 25 scroll to the last one, row
        // 24.
        if (assets().size() > threshold) {
            grid_->scrollToItem({0, static_cast<int>(assets().size()) - 1},
                                ui::CollectionViewScrollPosition::Bottom, false);
        } else {
            grid_->setContentOffset({0, 0}, animated);
        }
        canScrollGridView_ = true;
    }
}

void IRAQPhotoGridViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    grid_->reloadData();
    // Leaves no cell darkened for the next visit and tells the delegate that nothing is selected.
    clearTapSelection();
    reportTapSelection(true);
}

void IRAQPhotoGridViewController::clearTapSelection() {
    for (const auto& path : grid_->indexPathsForSelectedItems()) {
        grid_->deselectItem(path, false);
    }
}

// Tells the delegate which photos are selected by tapping. Null means that the selection was reset
// as a whole; after the last cell is deselected by hand the delegate gets an empty list instead.
void IRAQPhotoGridViewController::reportTapSelection(bool nothing) {
    if (!delegate_) {
        return;
    }
    if (nothing) {
        delegate_->photoGridViewControllerDidUpdateSelection(*this, nullptr);
        return;
    }
    std::vector<PhotoAsset> selection;
    auto paths = grid_->indexPathsForSelectedItems();
    // Sorts by row so that the order of tapping does not matter: rows 5, 2, 9 are reported as 2,
    // 5, 9.
    std::sort(paths.begin(), paths.end(), [](auto& a, auto& b) { return a.row < b.row; });
    for (const auto& path : paths) {
        if (static_cast<std::size_t>(path.row) < assets().size()) selection.push_back(assets()[path.row]);
    }
    // The list is a local variable, so the delegate must copy what it wants to keep.
    delegate_->photoGridViewControllerDidUpdateSelection(*this, &selection);
}

int IRAQPhotoGridViewController::numberOfItems(ui::CollectionView&, int) {
    return static_cast<int>(assets().size());
}

std::shared_ptr<ui::CollectionViewCell> IRAQPhotoGridViewController::cellForItem(
    ui::CollectionView& view, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<IRAQPhotoCell>(view.dequeueReusableCell("Cell", path));
    if (!cell) {
        cell = std::make_shared<IRAQPhotoCell>();
    }
    // There is no range check here; the row is valid because numberOfItems counts the same list.
    const PhotoAsset& asset = assets()[path.row];
    cell->setAsset(asset, library_);
    // Set for every cell, since a reused one still carries the tick picture of its former photo.
    const bool selected = selectAssetsInfo_->count(selectionKey(asset)) > 0;
    cell->selectBtn()->setBackgroundImage(
        pickerImage(selected ? "SelectMulImage_Select.png" : "SelectMulImage_UnSelect.png"));
    cell->selectBtn()->setTag(path.row);
    // A reused button still has its former action. With two of them a single tap would toggle the
    // tick on and off again.
    cell->selectBtn()->removeActions(ui::ControlEvent::TouchUpInside);
    cell->selectBtn()->addAction(ui::ControlEvent::TouchUpInside,
                                 [this](ui::Control& sender) { didSelectAssets(sender.tag()); });
    return cell;
}

void IRAQPhotoGridViewController::didSelectItem(ui::CollectionView&, const ui::IndexPath& path) {
    reportTapSelection(false);
    if (handle_) {
        // The row goes along as text and refers to the photo list passed with it, not to the
        // album's items.
        handle_(kDidSelectImageAction, {assets(), selectAssetsInfo_, std::to_string(path.row)});
    }
}

void IRAQPhotoGridViewController::didDeselectItem(ui::CollectionView&, const ui::IndexPath&) {
    reportTapSelection(false);
}

}  // namespace photos
