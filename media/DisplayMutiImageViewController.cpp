/*
 * Shows pictures side by side in a pager, with matching thumbnails in a strip below. Adding runs
 * from an asset address through the picture cache or the library to `addImageToScrollViewImage`,
 * which creates the page and the thumbnail together; removing a thumbnail renumbers and shifts
 * both. Page n and thumbnail n carry tag n and stand for entry n - 1 of `imageArray_`, and the
 * layout arithmetic relies on that. `showNavgationBar_` is raised around scrolling done by the
 * code, so that `scrollViewDidScroll` hides the bars only for other scrolling. The views must be
 * loaded before a picture is added.
 */
#include "media/DisplayMutiImageViewController.h"

#include <algorithm>
#include <cmath>

#include "media/IRAQPhotoPickerController.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/PictureLoading.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace photos {
namespace {

// Divides the screen height: the pager gets everything above this strip. On a 568 point high
// screen the pager is 524 high and the tool bar starts at y = 524.
constexpr double kToolHeight = 44;

// Turns the sheet's delegate call into a function call. The function is called without a check, so
// it must not be empty.
class SheetRelay : public ui::ActionSheetDelegate {
  public:
    explicit SheetRelay(std::function<void(int)> chosen) : chosen_(std::move(chosen)) {}
    void didDismissWithButtonIndex(ui::ActionSheet&, int index) override { chosen_(index); }

  private:
    std::function<void(int)> chosen_;
};

// The same adapter for alerts, where the click rather than the dismissal is passed on.
class AlertRelay : public ui::AlertViewDelegate {
  public:
    explicit AlertRelay(std::function<void(int)> clicked) : clicked_(std::move(clicked)) {}
    void clickedButtonAtIndex(ui::AlertView&, int index) override { clicked_(index); }

  private:
    std::function<void(int)> clicked_;
};

// The screen without its top 20 points, e.g. {0, 20, 320, 548} for 320 by 568. The width equals
// the pager's width, so pages laid out with it line up with the paging steps.
ui::Rect applicationFrame() {
    const ui::Rect screen = ui::Screen::main().bounds();
    return {0, 20, screen.width(), screen.height() - 20};
}

}  // namespace

DisplayMutiImageViewController::DisplayMutiImageViewController(PhotoLibraryPtr library)
    : library_(library ? std::move(library) : sharedPhotoLibrary()) {}

void DisplayMutiImageViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());
    pager_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, size.width, size.height - kToolHeight});
    pager_->setTag(kDisplayPagerTag);
    pager_->setPagingEnabled(true);
    pager_->setDelegate(this);
    root->addSubview(pager_);
    toolView_ = std::make_shared<ui::View>(ui::Rect{0, size.height - kToolHeight, size.width, kToolHeight});
    toolView_->setBackgroundColor(ui::Color(0.12, 0.12, 0.12, 1));
    root->addSubview(toolView_);
    setView(root);
}

// The strip, add button and finish button have to exist before the first picture is added at the
// end, because adding one places a thumbnail and moves the add button.
void DisplayMutiImageViewController::viewDidLoad() {
    // Tool bar: the strip with the add button, and the finish button.
    strip_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 230, 44});
    strip_->setTag(kDisplayStripTag);
    strip_->setAlwaysBounceHorizontal(true);
    strip_->setShowsVerticalScrollIndicator(false);
    strip_->setScrollsToTop(false);
    strip_->setDelegate(this);
    // Subview frames are in the strip's content coordinates, and so is the tap location, so
    // thumbnails scrolled sideways are still hit correctly. Views with tag 0 are skipped because
    // numbering starts at 1. The loop must end after the first hit, since the handler can remove
    // and renumber the very subviews being walked.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
        const ui::Point at = recognizer.locationInView(strip_.get());
        for (const auto& sub : strip_->subviews()) {
            if (!sub->isHidden() && sub->frame().contains(at) && sub->tag() != 0) {
                handleSingleFingerEvent(sub->tag());
                return;
            }
        }
    });
    strip_->addGestureRecognizer(tap);
    addButton_ = std::make_shared<ui::Button>();
    addButton_->setFrame({5, 4, 36, 36});
    addButton_->setTag(kDisplayAddButtonTag);
    addButton_->setBackgroundImage(pickerImage("addphoto.png"));
    addButton_->setBackgroundImage(pickerImage("addphoto.png"), ui::ControlState::Highlighted);
    addButton_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { addImageAction(); });
    strip_->addSubview(addButton_);
    toolView_->addSubview(strip_);

    completeBtn_ = std::make_shared<ui::Button>();
    completeBtn_->setTag(kDisplayFinishButtonTag);
    completeBtn_->setFrame({255, 5, 60, 36});
    // The localized title is expected to hold "[0]", which is shown as "(0)". A translation
    // without that marker is used unchanged.
    std::string title = foundation::localizedString("完成");
    if (auto at = title.find("[0]"); at != std::string::npos) title.replace(at, 3, "(0)");
    completeBtn_->setTitle(title);
    completeBtn_->titleLabel()->setFont(ui::Font::system(12));
    completeBtn_->setTitleColor(ui::Color::white());
    completeBtn_->setBackgroundImage(pickerImage("sendImageComplete.png"));
    completeBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sendImageAction(); });
    toolView_->addSubview(completeBtn_);

    updateOptionsButton();
    if (!firstImage_.isNull()) {
        addImageToScrollViewALssets(firstImageAsset_, firstImage_);
    }
}

// The options work on the first picture alone, so the button is offered only while there is at
// most one. A caller whose info says "KRAlbum" gets none, whatever the count. The object check
// comes first so that `value` is not asked of a null or other non-object Json.
void DisplayMutiImageViewController::updateOptionsButton() {
    if (infoDic_.is_object() && infoDic_.value("comeFrom", "") == "KRAlbum") {
        navigationItem().setRightBarButtonItem(nullptr);
        return;
    }
    if (imageArray_.size() <= 1) {
        // An existing button is kept, so repeated calls do not replace it.
        if (!navigationItem().rightBarButtonItem()) {
            navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
                "···", ui::BarButtonItem::Style::Bordered, [this](ui::BarButtonItem&) { setBarButtonAction(); }));
        }
    } else {
        navigationItem().setRightBarButtonItem(nullptr);
    }
}

// Stores the picture under its address first, so the overload called next finds it there and need
// not read the library. A null picture is not stored, which leaves that overload to load one.
void DisplayMutiImageViewController::addImageToScrollViewALssets(const PhotoAsset& asset,
                                                                 const media::Image& image) {
    if (!image.isNull()) {
        imageAlssetsDic_[asset.url] = image;
    }
    addImageToScrollViewALssets(asset);
}

// Looks in the cache first and then in the library. When the address cannot be resolved or its
// picture cannot be read, the call ends without changing the pager, the strip or the lists.
void DisplayMutiImageViewController::addImageToScrollViewALssets(const PhotoAsset& asset) {
    const std::string& url = asset.url;
    if (std::find(imageAlssetsArray_.begin(), imageAlssetsArray_.end(), url) != imageAlssetsArray_.end()) {
        return;  // shown once
    }
    media::Image picture;
    if (auto it = imageAlssetsDic_.find(url); it != imageAlssetsDic_.end()) {
        picture = it->second;
    } else if (auto found = library_->assetForURL(url); found.isOk()) {
        if (auto full = library_->fullScreenImage(*found, fullScreenPixels()); full.isOk()) {
            picture = *full;
            imageAlssetsDic_[url] = picture;
        }
    }
    // The address is recorded only with its picture, so the two lists stay in step.
    if (picture.isNull()) {
        return;
    }
    imageAlssetsArray_.push_back(url);
    addImageToScrollViewImage(picture);
}

void DisplayMutiImageViewController::addImageToScrollViewImage(const media::Image& image) {
    if (image.isNull()) return;
    // Setting the content offset further down can trigger `scrollViewDidScroll`, which would hide
    // both bars if this flag were still false. It is lowered again at the end.
    showNavgationBar_ = true;
    const ui::Rect app = applicationFrame();
    // The smaller ratio decides, so both sides fit the frame, and pictures are never enlarged.
    // With a 320 by 548 frame, a 640 by 480 picture gives min(0.5, 1.14) = 0.5 and becomes 320 by
    // 240, while a 100 by 100 one keeps its size.
    const float r = std::min(static_cast<float>(app.width() / image.width()),
                             static_cast<float>(app.height() / image.height()));
    const double w = r < 1 ? std::trunc(r * image.width()) : image.width();
    const double h = r < 1 ? std::trunc(r * image.height()) : image.height();
    auto pageImage = std::make_shared<ui::ImageView>(image);
    pageImage->setFrame({0, 0, w, h});
    imageArray_.push_back(image);
    const int count = static_cast<int>(imageArray_.size());
    // Taken after the push, so the tag is the picture's place counted from 1.
    pageImage->setTag(count);
    if (pager_->viewWithTag(count) == nullptr) {
        const double pagerHeight = pager_->bounds().height();
        if (count == 1) {
            pageImage->setCenter({app.width() / 2, pagerHeight / 2});
            pager_->setContentSize({app.width(), pagerHeight - 100});
        } else {
            pager_->setContentSize({app.width() * count, pagerHeight});
            // Centres the picture in its own page: with 320 point pages the third one lies at 640
            // + 160 = 800.
            pageImage->setCenter({app.width() * (count - 1) + app.width() / 2, pagerHeight / 2});
        }
        pager_->addSubview(pageImage);
    }
    const int i = count - 1;
    auto thumb = std::make_shared<ui::ImageView>(image);
    thumb->setContentMode(ui::ContentMode::ScaleAspectFill);
    thumb->setClipsToBounds(true);
    thumb->setUserInteractionEnabled(true);
    thumb->setTag(i + 1);
    // Each place is 40 wide: a 36 point square and a gap of 4, after a margin of 5. For the third
    // picture (i = 2) the thumbnail is at x = 85, the add button moves to 125 and the content
    // becomes 165 wide.
    thumb->setFrame({40.0 * i + 5, 4, 36, 36});
    strip_->addSubview(thumb);
    strip_->setContentSize({40.0 * i + 85, 44});
    addButton_->setFrame({40.0 * i + 45, 4, 36, 36});
    strip_->scrollRectToVisible({40.0 * i + 46, 4, 36, 36}, true);
    // Jumps to the new page before the title is rebuilt, because the title's page number is worked
    // out from this offset.
    pager_->setContentOffset({app.width() * i, 0}, false);
    updateOptionsButton();
    setTitleViewScrollView();
    showNavgationBar_ = false;
}

void DisplayMutiImageViewController::handleSingleFingerEvent(int tag) {
    showNavgationBar_ = true;
    if (tag == kDisplayAddButtonTag) {
        addImageAction();
    } else if (tag >= 1 && tag <= static_cast<int>(imageArray_.size())) {
        // The last picture is not removed; tapping it closes the screen instead. The code below
        // can therefore count on at least one picture remaining.
        if (imageArray_.size() == 1) {
            if (auto* nav = navigationController()) nav->popViewController(true);
            showNavgationBar_ = false;
            return;
        }
        const int index = tag - 1;
        const double pageWidth = applicationFrame().width();
        imageArray_.erase(imageArray_.begin() + index);
        const int n = static_cast<int>(imageArray_.size());
        // Works on a copy, because `removeFromSuperview` changes the strip's own list during the
        // loop.
        std::vector<std::shared_ptr<ui::View>> thumbs(strip_->subviews().begin(), strip_->subviews().end());
        for (const auto& v : thumbs) {
            // The add button is told apart by its address. Its tag is larger than a thumbnail's,
            // so the last branch would otherwise renumber it and break the tap handling.
            if (v.get() == addButton_.get()) continue;
            if (v->tag() == tag) {
                v->removeFromSuperview();
            } else if (v->tag() > tag) {
                ui::Rect f = v->frame();
                f.origin.x -= 40;
                v->setFrame(f);
                v->setTag(v->tag() - 1);
            }
        }
        // Here n is the count after removal. Going from three to two puts the add button at 85 and
        // makes the content 125 wide, the same values as after adding a second picture.
        strip_->setContentSize({40.0 * n + 45, 44});
        addButton_->setFrame({40.0 * n + 5, 4, 36, 36});
        std::vector<std::shared_ptr<ui::View>> pages(pager_->subviews().begin(), pager_->subviews().end());
        // The pages after the removed one move left by a whole page and take the next lower tag,
        // so the third goes from centre 800 to 480 and becomes number 2.
        for (const auto& v : pages) {
            if (v->tag() == tag) {
                v->removeFromSuperview();
            } else if (v->tag() > tag) {
                ui::Point c = v->center();
                c.x -= pageWidth;
                v->setCenter(c);
                v->setTag(v->tag() - 1);
            }
        }
        pager_->setContentSize({pageWidth * n, pager_->bounds().height()});
        // Brings the pager back if it was on a page that no longer exists. With two 320 point
        // pages left, an offset of 640 becomes 320.
        if (pager_->contentOffset().x > pageWidth * (n - 1)) {
            pager_->setContentOffset({pageWidth * (n - 1), 0});
        }
        // The check is needed because `addImageToScrollViewImage` can also be called directly,
        // which adds a picture without an address. The cache entry goes first, as its key is read
        // from the list. With both gone, the same asset can be added again later.
        if (static_cast<std::size_t>(index) < imageAlssetsArray_.size()) {
            imageAlssetsDic_.erase(imageAlssetsArray_[index]);
            imageAlssetsArray_.erase(imageAlssetsArray_.begin() + index);
        }
        setTitleViewScrollView();
        updateOptionsButton();
    }
    showNavgationBar_ = false;
}

// Rounds to the nearest page, so the number changes halfway through a swipe: offset 200 with 320
// point pages is 0.625, which rounds to 1 and shows as page 2.
void DisplayMutiImageViewController::setTitleViewScrollView() {
    const float page = static_cast<float>(pager_->contentOffset().x) / static_cast<float>(pager_->bounds().width());
    setTitle(std::to_string(std::lround(page) + 1) + "/" + std::to_string(imageArray_.size()));
}

void DisplayMutiImageViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    // The strip reports to this delegate too, and scrolling the thumbnails must neither hide the
    // bars nor change the title.
    if (&scroll != pager_.get() || imageArray_.empty()) return;
    setTitleViewScrollView();
    const bool hide = !showNavgationBar_;
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(hide, !hide);
    toolView_->setHidden(hide);
}

void DisplayMutiImageViewController::sendImageAction() {
    if (delegate_) {
        PickList list;
        list.images = imageArray_;
        delegate_->displayMutiImageViewController(*this, list);
    }
}

// The relay is held by this controller, so a strong capture would form a cycle; the weak pointer
// also makes a late answer harmless. `shared_from_this` requires the controller to be owned by a
// `shared_ptr`. The order of the two titles must match the indexes that `optionChosen` tests.
void DisplayMutiImageViewController::setBarButtonAction() {
    auto self = std::static_pointer_cast<DisplayMutiImageViewController>(shared_from_this());
    std::weak_ptr<DisplayMutiImageViewController> weak = self;
    sheetRelay_ = std::make_shared<SheetRelay>([weak](int index) {
        if (auto s = weak.lock()) s->optionChosen(index);
    });
    sheet_ = std::make_shared<ui::ActionSheet>(
        "", sheetRelay_, foundation::localizedString("No"), "",
        std::vector<std::string>{foundation::localizedString("原图发送"), foundation::localizedString("使用滤镜")});
    sheet_->setTag(kDisplayOptionSheetTag);
    sheet_->showInView(view());
}

void DisplayMutiImageViewController::optionChosen(int index) {
    sheet_.reset();
    if (index == 1 && !imageArray_.empty()) {
        auto filter = std::make_shared<class FilterImageViewController>();
        filter->setSourceImage(imageArray_.front());
        filter->setDelegate(std::static_pointer_cast<DisplayMutiImageViewController>(shared_from_this()));
        if (auto* nav = navigationController()) nav->pushViewController(filter, true);
        return;
    }
    if (index != 0 || imageAlssetsArray_.empty()) {
        return;
    }
    // The original is read again from the library, since the pager holds only the picture made for
    // display. If the lookup, the read or the decoding fails, the method ends without an alert and
    // nothing is left pending.
    auto asset = library_->assetForURL(imageAlssetsArray_.front());
    if (!asset.isOk()) return;
    auto bytes = library_->representationBytes(*asset);
    if (!bytes.isOk() || bytes->empty()) return;
    auto picture = media::decodeUpright(*bytes);
    if (!picture.isOk()) return;
    // Kept until the alert is answered, so that sending needs no second read. The encoded bytes
    // stay beside the decoded picture, and their count is the size shown in the question.
    bigImageInfo_ = OriginalPicture{*picture, *bytes};
    std::string title = foundation::localizedString("原图大小为%@,确定要发送原图吗?");
    if (auto at = title.find("%@"); at != std::string::npos) title.replace(at, 2, confirmationSizeText(bytes->size()));
    std::weak_ptr<DisplayMutiImageViewController> weak =
        std::static_pointer_cast<DisplayMutiImageViewController>(shared_from_this());
    alertRelay_ = std::make_shared<AlertRelay>([weak](int i) {
        if (auto s = weak.lock()) s->sizeAlertClicked(i);
    });
    sizeAlert_ = std::make_shared<ui::AlertView>(title, "", alertRelay_, "否", std::vector<std::string>{"是"});
    sizeAlert_->setTag(kDisplaySizeAlertTag);
    sizeAlert_->show();
}

// The list carries only `original` and leaves `images` empty, which lets the delegate tell this
// answer from a normal send. The pending picture is dropped after the delegate call, because the
// list is filled from it.
void DisplayMutiImageViewController::sizeAlertClicked(int index) {
    if (index == 1 && bigImageInfo_ && delegate_) {
        PickList list;
        list.original = bigImageInfo_;
        delegate_->displayMutiImageViewController(*this, list);
    }
    bigImageInfo_.reset();
    sizeAlert_.reset();
}

void DisplayMutiImageViewController::filterImageViewController(class FilterImageViewController&,
                                                               const media::Image* image) {
    // A null or empty picture means there is no result to pass on, so the delegate is not called.
    if (image && !image->isNull() && delegate_) {
        PickList list;
        list.images.push_back(*image);
        delegate_->displayMutiImageViewController(*this, list);
    }
}

void DisplayMutiImageViewController::addImageAction() {
    showNavgationBar_ = true;
    std::weak_ptr<DisplayMutiImageViewController> weak =
        std::static_pointer_cast<DisplayMutiImageViewController>(shared_from_this());
    auto picker = IRAQPhotoPickerController::initWithAssetsLibrary(
        library_, foundation::Json{{"comeFrom", "DisplayVC"}},
        [weak](const PickList& list, const foundation::Status* error) {
            auto self = weak.lock();
            if (!self) return;
            // A null `error` means success. Only the first picked asset is used, even if the list
            // holds more.
            if (!error && !list.assets.empty()) {
                const PhotoAsset first = list.assets.front();
                if (auto found = self->library_->assetForURL(first.url); found.isOk()) {
                    if (auto full = self->library_->fullScreenImage(*found, fullScreenPixels()); full.isOk()) {
                        self->addImageToScrollViewALssets(first, *full);
                    }
                }
            }
            // The picker is closed on every outcome, including an error, an empty list or an
            // unreadable picture. The flag is lowered once the dismissal has finished.
            self->dismissViewController(true, [weak] {
                if (auto s = weak.lock()) s->showNavgationBar_ = false;
            });
        });
    presentViewController(picker, true);
}

void DisplayMutiImageViewController::backAction() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Swiping may have hidden the navigation bar, which belongs to the whole navigation stack. It is
// shown again here so that the next screen does not lose it.
void DisplayMutiImageViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

}  // namespace photos
