/*
 * Stands in for the system picker: a navigation stack whose root is a grid of the photo library or
 * a camera screen, depending on the source. The root screen is built by rebuild and calls back
 * into the picker when something is tapped; the picker turns that into an info record and passes
 * it to its delegate. It does not dismiss itself, which is left to the delegate. The grid copies
 * the media types when it is built, so types set later reach it only through another rebuild.
 */
#include "media/UIImagePickerController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/CameraSource.h"
#include "platform/media/ImageTransform.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace photos {
namespace {

bool wants(const std::vector<std::string>& types, const char* type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

media::Image squareCrop(const media::Image& image) {
    // Cuts the centred square: 4000 x 3000 gives side 3000 at x 500, y 0. An odd difference rounds
    // the offset down.
    const int side = std::min(image.pixelWidth(), image.pixelHeight());
    return media::cropped(image, (image.pixelWidth() - side) / 2, (image.pixelHeight() - side) / 2, side, side);
}

// Every picture and video of the library, newest first, one tap picks.
class LibraryGrid : public ui::ViewController,
                    public ui::CollectionViewDataSource,
                    public ui::CollectionViewDelegate {
  public:
    // Reads and filters the library once, here. If the albums cannot be read, or no types are
    // given, the grid stays empty.
    LibraryGrid(UIImagePickerController* picker, std::vector<std::string> types)
        : picker_(picker), types_(std::move(types)) {
        setTitle(foundation::localizedString("照片"));
        // The grid begins under the navigation bar, not behind it.
        setExtendsUnderTopBar(false);
        auto library = sharedPhotoLibrary();
        if (auto albums = library->albums(); albums.isOk()) {
            for (const auto& album : *albums)
                for (const auto& asset : album.assets)
                    if ((asset.isPhoto() && wants(types_, kUTTypeImage)) ||
                        (!asset.isPhoto() && wants(types_, kUTTypeMovie)))
                        assets_.push_back(asset);
        }
        // The sorted order is final: item rows index straight into assets_. Items with equal times
        // may come in either order.
        std::sort(assets_.begin(), assets_.end(),
                  [](const PhotoAsset& a, const PhotoAsset& b) { return a.modified > b.modified; });
    }
    // Four cells share the width left by five gaps, rounded down so a row still fits. A width of
    // 375 leaves 365, which gives 91 per cell; 4 x 91 + 10 is 374.
    void loadView() override {
        const ui::Size size = ui::Screen::main().bounds().size;
        // Four to a row with a 2 pt gap around each, as the phone's picker.
        side_ = std::floor((size.width - 2 * (kColumns + 1)) / kColumns);
        ui::FlowLayout layout;
        layout.itemSize = {side_, side_};
        layout.minimumInteritemSpacing = 2;
        layout.minimumLineSpacing = 2;
        layout.sectionInset = {2, 2, 2, 2};
        auto grid = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, size.width, size.height}, layout);
        grid->setBackgroundColor(ui::Color::white());
        grid->setDataSource(this);
        grid->setDelegate(this);
        setView(grid);
    }
    int numberOfItems(ui::CollectionView&, int) override { return static_cast<int>(assets_.size()); }
    // Builds a new cell on each request and loads its thumbnail on the spot, so the cost falls on
    // the request.
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView&, const ui::IndexPath& path) override {
        auto cell = std::make_shared<ui::CollectionViewCell>();
        cell->setFrame({0, 0, side_, side_});
        const PhotoAsset& asset = assets_[path.row];
        auto image = std::make_shared<ui::ImageView>(ui::Rect{0, 0, side_, side_});
        image->setContentMode(ui::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->setBackgroundColor(ui::Color(0.2, 0.2, 0.2, 1));
        if (asset.isPhoto()) {
            // If the thumbnail fails, the dark background stays visible and the item can still be
            // tapped.
            if (auto thumb = sharedPhotoLibrary()->thumbnail(asset); thumb.isOk()) image->setImage(*thumb);
        }
        cell->contentView()->addSubview(image);
        if (!asset.isPhoto()) {
            // Videos get no thumbnail, so the file name marks them. In a cell of 91 the label runs
            // from 69 to 87, leaving 4 points below it.
            auto mark = std::make_shared<ui::Label>(ui::Rect{4, side_ - 22, side_ - 8, 18});
            mark->setText("▶ " + asset.path.filename().string());
            mark->setTextColor(ui::Color::white());
            mark->setFont(ui::Font::system(10));
            cell->contentView()->addSubview(mark);
        }
        return cell;
    }
    void didSelectItem(ui::CollectionView&, const ui::IndexPath& path) override {
        picker_->pickAsset(assets_[path.row]);
    }

  private:
    static constexpr int kColumns = 4;
    // A plain pointer, since the picker holds this screen in its stack and a shared one would
    // close a cycle. The screen must not be used without its picker.
    UIImagePickerController* picker_;
    // Replaced in loadView before the layout and the cells use it.
    double side_ = 78;
    std::vector<std::string> types_;
    std::vector<PhotoAsset> assets_;
};

// The camera: what the source shows, with a shutter button.
class CameraScreen : public ui::ViewController {
  public:
    explicit CameraScreen(UIImagePickerController* picker) : picker_(picker) {}
    void loadView() override {
        const ui::Size size = ui::Screen::main().bounds().size;
        auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
        root->setBackgroundColor(ui::Color::black());
        auto viewfinder = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height - 96});
        viewfinder->setContentMode(ui::ContentMode::ScaleAspectFit);
        // One still taken when the view loads, not a running picture. The shutter captures afresh,
        // so the delivered photo is not this one. If the capture fails, the viewfinder stays
        // empty.
        if (auto preview = media::sharedCamera().capturePhoto(); preview.isOk()) viewfinder->setImage(*preview);
        root->addSubview(viewfinder);
        auto shutter = std::make_shared<ui::Button>();
        // Centred in the 96 point strip under the viewfinder: on a height of 844 the strip starts
        // at 748 and the button spans 761 to 831, 13 points from either edge. The radius of 35,
        // half the side, makes it round.
        shutter->setFrame({(size.width - 70) / 2, size.height - 83, 70, 70});
        shutter->setBackgroundColor(ui::Color::white());
        shutter->setCornerRadius(35);
        shutter->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { picker_->takePicture(); });
        root->addSubview(shutter);
        auto cancel = std::make_shared<ui::Button>();
        // Spans 774 to 818 on the same height, so its middle, 796, lines up with the shutter's.
        cancel->setFrame({10, size.height - 70, 70, 44});
        cancel->setTitle(foundation::localizedString("取消"));
        cancel->setTitleColor(ui::Color::white());
        cancel->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { picker_->cancel(); });
        root->addSubview(cancel);
        setView(root);
    }

  private:
    UIImagePickerController* picker_;
};

}  // namespace

std::shared_ptr<UIImagePickerController> UIImagePickerController::create() {
    std::shared_ptr<UIImagePickerController> picker(new UIImagePickerController());
    // Gives the picker a root screen from the start, even if the source is not set afterwards.
    picker->rebuild();
    return picker;
}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType source) {
    if (source == UIImagePickerControllerSourceType::Camera) {
        return media::sharedCamera().isAvailable();
    }
    // Available means that the albums can be read, so a library without pictures still counts.
    return sharedPhotoLibrary()->albums().isOk();
}

std::vector<std::string> UIImagePickerController::availableMediaTypesForSourceType(
    UIImagePickerControllerSourceType source) {
    // Callers can therefore take an empty list as the sign that the source cannot be used.
    if (!isSourceTypeAvailable(source)) return {};
    if (source == UIImagePickerControllerSourceType::Camera) {
        std::vector<std::string> types;
        if (media::sharedCamera().takesPictures()) types.push_back(kUTTypeImage);
        if (media::sharedCamera().shootsVideos()) types.push_back(kUTTypeMovie);
        return types;
    }
    return {kUTTypeImage, kUTTypeMovie};
}

void UIImagePickerController::setSourceType(UIImagePickerControllerSourceType source) {
    // Rebuilds even when the source is unchanged, which discards the current screen and, for the
    // library, reads the albums again.
    sourceType_ = source;
    rebuild();
}

void UIImagePickerController::rebuild() {
    std::shared_ptr<ui::ViewController> root;
    if (sourceType_ == UIImagePickerControllerSourceType::Camera) {
        root = std::make_shared<CameraScreen>(this);
    } else {
        root = std::make_shared<LibraryGrid>(this, mediaTypes_);
        // The grid has no cancel button of its own, so it sits in the navigation bar. The camera
        // screen brings one, which is why the bar can be hidden there.
        root->navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            foundation::localizedString("取消"), ui::BarButtonItem::Style::Plain,
            [this](ui::BarButtonItem&) { cancel(); }));
    }
    setViewControllers({root}, false);
    setNavigationBarHidden(sourceType_ == UIImagePickerControllerSourceType::Camera);
}

void UIImagePickerController::pickAsset(const PhotoAsset& asset) {
    // The lock is held to the end of the method, so the delegate cannot vanish during its
    // callback. Without a delegate the tap ends here, before a picture is loaded.
    auto delegate = delegate_.lock();
    if (!delegate) return;
    ImagePickerInfo info;
    if (asset.isPhoto()) {
        auto picture = sharedPhotoLibrary()->fullScreenImage(asset, 0);
        if (!picture.isOk()) {
            // A picture that cannot be loaded is reported as finished with null info, not as a
            // cancel.
            delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, nullptr);
            return;
        }
        info.UIImagePickerControllerMediaType = kUTTypeImage;
        info.UIImagePickerControllerOriginalImage = *picture;
        // The square goes in beside the original, which stays whole.
        if (allowsEditing_) info.UIImagePickerControllerEditedImage = squareCrop(*picture);
    } else {
        info.UIImagePickerControllerMediaType = kUTTypeMovie;
        info.UIImagePickerControllerMediaURL = "file://" + asset.path.string();
    }
    // The record lives on this stack frame, so a delegate that needs it after returning has to
    // copy it.
    delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, &info);
}

void UIImagePickerController::takePicture() {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    // A failed capture takes the same route as an unreadable picture: finished, with null info.
    auto photo = media::sharedCamera().capturePhoto();
    if (!photo.isOk()) {
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, nullptr);
        return;
    }
    ImagePickerInfo info;
    info.UIImagePickerControllerMediaType = kUTTypeImage;
    info.UIImagePickerControllerOriginalImage = *photo;
    if (allowsEditing_) info.UIImagePickerControllerEditedImage = squareCrop(*photo);
    delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, &info);
}

void UIImagePickerController::cancel() {
    // Reports the cancel and leaves the screen up; taking it down is the delegate's job.
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace photos
