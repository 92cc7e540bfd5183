/*
 * Shows a list of assets as full-screen pages that can be swiped, zoomed, picked and sent. The
 * outer scroll view pages sideways, and each page is a scroll view of its own holding a picture
 * and a spinner. initWithAllAsset must come before the view loads, because viewDidLoad builds the
 * first pages from its values. After that, a swipe coming to rest leads to showPage, which keeps
 * pictures for the current page and up to two on each side. Picks go into a dictionary shared with
 * the caller, and the update_, complete_ and back_ callbacks report what the user did.
 */
#include "media/DisplayMutiImage2ViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Overlay.h"

namespace photos {
namespace {

constexpr double kBarHeight = 44;
const ui::Color kBarColor(0.1, 0.1, 0.1, 0.85);

}  // namespace

// A null library falls back to the shared one, so library_ can be used later without a check.
DisplayMutiImage2ViewController::DisplayMutiImage2ViewController(PhotoLibraryPtr library)
    : library_(library ? std::move(library) : sharedPhotoLibrary()) {}

// The selection is held by shared pointer, so picks made here change the caller's dictionary
// directly; null gets a private empty one. selectIndex is stored as given and only brought into
// range by initWithScrollView.
void DisplayMutiImage2ViewController::initWithAllAsset(std::vector<PhotoAsset> pages,
                                                       SelectionPtr selection, int selectIndex) {
    allAssetes_ = std::move(pages);
    didSelectAssetes_ = selection ? std::move(selection) : std::make_shared<SelectionDictionary>();
    curImageTag_ = selectIndex;
}

void DisplayMutiImage2ViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());

    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, size.width, size.height});
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    // Pages also use this controller as their delegate, which is why the scroll callbacks first
    // check which scroll view is calling.
    scrollView_->setDelegate(this);
    root->addSubview(scrollView_);

    // 64 is the 20 points left free at the top plus the 44-point row that holds the buttons.
    headView_ = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, 64});
    headView_->setBackgroundColor(kBarColor);
    auto back = std::make_shared<ui::Button>();
    back->setFrame({5, 20, 60, 44});
    back->setTitle("〈 " + foundation::localizedString("返回"));
    back->setTitleColor(ui::Color::white());
    back->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { backAction(); });
    headView_->addSubview(back);
    didSelectImageBtn_ = std::make_shared<ui::Button>();
    // Centres the 27-point button in the 44-point row: 20 + 17 / 2 gives y 28.5, and its right
    // edge stays 10 points from the screen's.
    didSelectImageBtn_->setFrame({size.width - 10 - 27, 20 + (44 - 27) / 2.0, 27, 27});
    didSelectImageBtn_->addAction(ui::ControlEvent::TouchUpInside,
                                  [this](ui::Control&) { didSelectImageBtnAction(); });
    headView_->addSubview(didSelectImageBtn_);
    root->addSubview(headView_);

    toolBarView_ = std::make_shared<ui::View>(ui::Rect{0, size.height - kBarHeight, size.width, kBarHeight});
    toolBarView_->setBackgroundColor(kBarColor);
    originalMainView_ = std::make_shared<ui::View>(ui::Rect{10, 0, 150, kBarHeight});
    originalImageView_ = std::make_shared<ui::ImageView>(ui::Rect{0, (kBarHeight - 16) / 2, 16, 16});
    originalLabel_ = std::make_shared<ui::Label>(ui::Rect{22, 0, 128, kBarHeight});
    originalLabel_->setFont(ui::Font::system(13));
    originalMainView_->addSubview(originalImageView_);
    originalMainView_->addSubview(originalLabel_);
    toolBarView_->addSubview(originalMainView_);
    sendImageBtn_ = std::make_shared<ui::Button>();
    sendImageBtn_->setFrame({size.width - 5 - 50, (kBarHeight - 25) / 2, 50, 25});
    sendImageBtn_->setTitle(foundation::localizedString("发送"));
    sendImageBtn_->titleLabel()->setFont(ui::Font::system(13));
    sendImageBtn_->setTitleColor(ui::Color::white());
    // Seen while nothing is picked, when updateDidSelectImageNum disables the button.
    sendImageBtn_->setTitleColor(ui::Color::gray(), ui::ControlState::Disabled);
    sendImageBtn_->setBackgroundImage(pickerImage("SelectMulImage_Send.png"));
    sendImageBtn_->addAction(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { sendImageAction(); });
    toolBarView_->addSubview(sendImageBtn_);
    // The badge starts 10 points left of the send button and about 6.7 above it: the button's top
    // is at 9.5, the badge's at about 2.8. As it is 20 points in size, it overlaps the button's
    // corner.
    selectNumView_ = std::make_shared<ui::View>(ui::Rect{size.width - 5 - 50 - 10, (kBarHeight - 25) / 2 - 6.666666507720947, 20, 20});
    auto badge = std::make_shared<ui::ImageView>(pickerImage("SelectMulImage_NumIcon.png"));
    badge->setFrame({0, 0, 20, 20});
    selectNumView_->addSubview(badge);
    didSelectImageNumLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 20, 20});
    didSelectImageNumLabel_->setTextAlignment(ui::TextAlignment::Center);
    didSelectImageNumLabel_->setTextColor(ui::Color::white());
    didSelectImageNumLabel_->setFont(ui::Font::system(12));
    selectNumView_->addSubview(didSelectImageNumLabel_);
    toolBarView_->addSubview(selectNumView_);
    // The count sits on the send button's top left corner.
    ui::setOverlays(*selectNumView_, sendImageBtn_, ui::OverlayPlace::TopLeft);
    root->addSubview(toolBarView_);
    setView(root);
}

void DisplayMutiImage2ViewController::viewDidLoad() {
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { handleSingleTap(); });
    // The tap belongs to the scroll view and the bars are its siblings, so pressing a bar does not
    // toggle them.
    scrollView_->addGestureRecognizer(tap);
    initWithScrollView();
    initWithOriginalMainView();
}

// The page comes first, then its neighbours, so showPage requests the current picture before the
// others. Indexes outside the list are left out: with 10 assets, page 0 gives 0, 1, 2 and page 9
// gives 9, 8, 7.
std::vector<int> DisplayMutiImage2ViewController::windowAround(int page) const {
    std::vector<int> pages;
    const int count = static_cast<int>(allAssetes_.size());
    for (int p : {page, page - 1, page - 2, page + 1, page + 2}) {
        if (p >= 0 && p < count) pages.push_back(p);
    }
    return pages;
}

void DisplayMutiImage2ViewController::initWithScrollView() {
    const int count = static_cast<int>(allAssetes_.size());
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. An
    // empty list gives page 0, and the loop below then runs up to -1, so it adds nothing.
    curImageTag_ = std::clamp(curImageTag_, 0, std::max(0, count - 1));
    // With 10 assets and page 3 this loads pages 1 to 5; only page 3 gets the immediate thumbnail.
    for (int i = std::max(0, curImageTag_ - 2); i <= std::min(count - 1, curImageTag_ + 2); ++i) {
        addThisImageByTag(i, i == curImageTag_);
        showImageTagArray_.push_back(i);
    }
    updateDidSelectImageNum();
    updateDidSelectStatusByIndex(curImageTag_);
    const ui::Size size = scrollView_->bounds().size;
    scrollView_->setContentSize({size.width * count, size.height});
    // curImageTag_ already names this page, so a scroll callback caused by the move returns
    // without doing anything.
    scrollView_->setContentOffset({size.width * curImageTag_, 0});
    lastPage_ = curImageTag_;
}

void DisplayMutiImage2ViewController::initWithOriginalMainView() {
    // showOriginalImage_ is read only here, while the view loads. When it is off, the tap is not
    // attached either, so the original-size choice cannot be switched by the user.
    if (!showOriginalImage_) {
        originalMainView_->setHidden(true);
        return;
    }
    originalMainView_->setHidden(false);
    originalImageView_->setImage(pickerImage("SelectMulImage_OriginalClose.png"));
    originalLabel_->setText(foundation::localizedString("原图"));
    originalLabel_->setTextColor(ui::Color::lightGray());
    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { handleOriginalMainViewTap(); });
    originalMainView_->addGestureRecognizer(tap);
}

// Page tags are the index plus one, so page 0 has tag 1 and no page uses tag 0; pageView sets them
// the same way. Returns null before the view is loaded, for a page not yet built, or when the
// tagged view is not a scroll view.
ui::ScrollView* DisplayMutiImage2ViewController::pageAt(int index) const {
    return scrollView_ ? dynamic_cast<ui::ScrollView*>(scrollView_->viewWithTag(index + 1)) : nullptr;
}

// Builds a page on first use and returns the same one afterwards. The scroll view owns it, so the
// returned pointer is only borrowed. Pages sit side by side: at width 320, page 3 starts at x 960.
ui::ScrollView* DisplayMutiImage2ViewController::pageView(int index) {
    if (auto* page = pageAt(index)) {
        return page;
    }
    const ui::Size size = scrollView_->bounds().size;
    auto page = std::make_shared<ui::ScrollView>(ui::Rect{index * size.width, 0, size.width, size.height});
    page->setTag(index + 1);
    page->setBackgroundColor(ui::Color::clear());
    page->setMinimumZoomScale(1);
    page->setMaximumZoomScale(3);
    page->setShowsHorizontalScrollIndicator(false);
    page->setShowsVerticalScrollIndicator(false);
    auto image = std::make_shared<ui::ImageView>(ui::Rect{0, 0, size.width, size.height});
    image->setTag(kPageImageTag);
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    page->addSubview(image);
    page->setDelegate(this);
    auto indicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    indicator->setTag(kPageIndicatorTag);
    indicator->setCenter({size.width / 2, size.height / 2});
    indicator->setHidesWhenStopped(true);
    // Added after the picture, so the spinner is drawn on top of it.
    page->addSubview(indicator);
    scrollView_->addSubview(page);
    return page.get();
}

// Loads a page in two steps. The first page shown gets its thumbnail at once on the calling
// thread, while the others show a spinner if they are empty. The full-screen picture is then
// fetched on a background queue and set on the main one, where views must be touched.
void DisplayMutiImage2ViewController::addThisImageByTag(int index, bool isFirst) {
    if (index < 0 || static_cast<std::size_t>(index) >= allAssetes_.size()) {
        return;
    }
    ui::ScrollView* page = pageView(index);
    auto image = std::static_pointer_cast<ui::ImageView>(page->viewWithTag(kPageImageTag)->shared_from_this());
    auto indicator = std::static_pointer_cast<ui::ActivityIndicatorView>(
        page->viewWithTag(kPageIndicatorTag)->shared_from_this());
    // Copied, because the background block may run after this call has returned and must not refer
    // into allAssetes_.
    const PhotoAsset asset = allAssetes_[index];
    if (isFirst) {
        indicator->stopAnimating();
        if (auto thumb = library_->thumbnail(asset); thumb.isOk()) image->setImage(*thumb);
    } else if (image->image().isNull()) {
        indicator->startAnimating();
    }
    // Weak references let the page go away while its picture is still loading; the result is then
    // dropped. The library is held strongly, so it lasts until the fetch is done.
    std::weak_ptr<ui::ImageView> weakImage = image;
    std::weak_ptr<ui::ActivityIndicatorView> weakIndicator = indicator;
    auto library = library_;
    const int pixels = fullScreenPixels();
    foundation::DispatchQueue::global()->async([library, asset, weakImage, weakIndicator, pixels] {
        auto picture = library->fullScreenImage(asset, pixels);
        foundation::DispatchQueue::main()->async(
            [weakImage, weakIndicator, picture = picture.isOk() ? *picture : media::Image{}] {
                // The spinner stops even when the fetch failed. The picture is only replaced by a
                // real one, so a thumbnail already showing stays.
                if (auto indicator = weakIndicator.lock()) indicator->stopAnimating();
                if (auto image = weakImage.lock(); image && !picture.isNull()) image->setImage(picture);
            });
    });
}

ui::View* DisplayMutiImage2ViewController::viewForZooming(ui::ScrollView& scroll) {
    // A pinch on a page scales its picture and leaves the spinner alone.
    return scroll.viewWithTag(kPageImageTag);
}

// Lets go of the picture but keeps the page, so coming back finds the same views, empty, and
// addThisImageByTag shows the spinner again while it reloads.
void DisplayMutiImage2ViewController::removeThisImageByTag(int index) {
    if (auto* page = pageAt(index)) {
        static_cast<ui::ImageView*>(page->viewWithTag(kPageImageTag))->setImage({});
    }
}

// Runs throughout a swipe, so it only sets the spinner of the page being reached; pictures are
// loaded once the swipe has come to rest.
void DisplayMutiImage2ViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (&scroll != scrollView_.get()) {
        return;
    }
    const double width = scrollView_->bounds().width();
    // The division is cut to a whole page: at width 320 an offset of 500 still counts as page 1.
    // lastPage_ keeps the many callbacks within one page from repeating the work.
    const int page = static_cast<int>(std::fabs(scrollView_->contentOffset().x) / width);
    if (page == curImageTag_ || page == lastPage_ || page >= static_cast<int>(allAssetes_.size())) {
        return;
    }
    // A fast swipe can get past the loaded pages, so the page may be built here, empty and with
    // its spinner running.
    ui::ScrollView* view = pageView(page);
    auto* image = static_cast<ui::ImageView*>(view->viewWithTag(kPageImageTag));
    auto* indicator = static_cast<ui::ActivityIndicatorView*>(view->viewWithTag(kPageIndicatorTag));
    if (image->image().isNull()) indicator->startAnimating(); else indicator->stopAnimating();
    lastPage_ = page;
}

void DisplayMutiImage2ViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    if (&scroll != scrollView_.get()) {
        return;
    }
    const double width = scrollView_->bounds().width();
    showPage(static_cast<int>(std::fabs(scrollView_->contentOffset().x) / width));
}

// Makes a page current and moves the set of loaded pictures with it. Pages in both the old and the
// new set are left alone: going from 3 to 4 in a list of 10 clears page 1 and loads page 6. The
// current page again, or one out of range, changes nothing.
void DisplayMutiImage2ViewController::showPage(int page) {
    if (page == curImageTag_ || page < 0 || page >= static_cast<int>(allAssetes_.size())) {
        return;
    }
    // After a swipe the offset already matches; a direct call from elsewhere needs the scroll view
    // moved.
    if (scrollView_->contentOffset().x != page * scrollView_->bounds().width()) {
        scrollView_->setContentOffset({page * scrollView_->bounds().width(), 0});
    }
    // Has to come before curImageTag_ changes, as it resets the zoom of the page being left.
    if (auto* old = pageAt(curImageTag_)) old->setZoomScale(1);
    const std::vector<int> oldWindow = showImageTagArray_;
    showImageTagArray_ = windowAround(page);
    for (int p : oldWindow) {
        if (std::find(showImageTagArray_.begin(), showImageTagArray_.end(), p) == showImageTagArray_.end())
            removeThisImageByTag(p);
    }
    for (int p : showImageTagArray_) {
        if (std::find(oldWindow.begin(), oldWindow.end(), p) == oldWindow.end()) addThisImageByTag(p, false);
    }
    curImageTag_ = page;
    updateDidSelectStatusByIndex(page);
    // The size label describes the current page, so it is refreshed only after curImageTag_ has
    // moved.
    if (isOpenOriginalImage_) updateCurrentImageOriginalSize();
}

void DisplayMutiImage2ViewController::updateDidSelectStatusByIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= allAssetes_.size()) return;
    const bool selected = didSelectAssetes_->count(selectionKey(allAssetes_[index])) > 0;
    didSelectImageBtn_->setBackgroundImage(
        pickerImage(selected ? "SelectMulImage_Pre_Select.png" : "SelectMulImage_Pre_UnSelect.png"));
}

// Must follow each change to the selection. With none picked, the badge is hidden and sending is
// disabled; otherwise the badge is brought forward, because it overlaps the send button.
void DisplayMutiImage2ViewController::updateDidSelectImageNum() {
    const auto count = didSelectAssetes_->size();
    didSelectImageNumLabel_->setText(std::to_string(count));
    selectNumView_->setHidden(count == 0);
    sendImageBtn_->setEnabled(count > 0);
    if (count > 0) toolBarView_->bringSubviewToFront(selectNumView_.get());
}

// Toggles the pick of the current page; assets that are not photos are ignored. Removal is tested
// before the limit, so a photo can still be dropped when the selection is full.
void DisplayMutiImage2ViewController::didSelectImageBtnAction() {
    if (curImageTag_ < 0 || static_cast<std::size_t>(curImageTag_) >= allAssetes_.size()) return;
    const PhotoAsset asset = allAssetes_[curImageTag_];
    if (!asset.isPhoto()) return;
    const std::string key = selectionKey(asset);
    std::string action;
    if (didSelectAssetes_->count(key)) {
        didSelectAssetes_->erase(key);
        didSelectImageBtn_->setBackgroundImage(pickerImage("SelectMulImage_Pre_UnSelect.png"));
        action = "del";
    } else if (static_cast<int>(didSelectAssetes_->size()) >= maxSelectNum_) {
        showHintAlert(selectLimitText(maxSelectNum_));
        updateDidSelectImageNum();
        return;
    } else {
        (*didSelectAssetes_)[key] = asset;
        didSelectImageBtn_->setBackgroundImage(pickerImage("SelectMulImage_Pre_Select.png"));
        action = "add";
    }
    // Called after the dictionary has changed, so the listener already sees the new selection. The
    // action is either "add" or "del".
    if (update_) update_(action, asset, key);
    updateDidSelectImageNum();
}

void DisplayMutiImage2ViewController::updateCurrentImageOriginalSize() {
    if (curImageTag_ < 0 || static_cast<std::size_t>(curImageTag_) >= allAssetes_.size()) return;
    const PhotoAsset& asset = allAssetes_[curImageTag_];
    const std::string key = selectionKey(asset);
    // The text is built once for each photo and found by its selection key on later visits.
    if (auto it = cacheOriginalImageSizeInfo_.find(key); it != cacheOriginalImageSizeInfo_.end()) {
        originalLabel_->setText(it->second);
        originalLabel_->setTextColor(ui::Color::white());
        return;
    }
    // Other assets have no size to show, so the label returns to its plain grey caption even while
    // the option is on.
    if (!asset.isPhoto()) {
        originalLabel_->setText(foundation::localizedString("原图"));
        originalLabel_->setTextColor(ui::Color::lightGray());
        return;
    }
    const std::string text = originalSizeText(asset.size);
    cacheOriginalImageSizeInfo_[key] = text;
    originalLabel_->setText(text);
    originalLabel_->setTextColor(ui::Color::white());
}

void DisplayMutiImage2ViewController::handleOriginalMainViewTap() {
    if (isOpenOriginalImage_) {
        originalImageView_->setImage(pickerImage("SelectMulImage_OriginalClose.png"));
        originalLabel_->setText(foundation::localizedString("原图"));
        originalLabel_->setTextColor(ui::Color::lightGray());
        isOpenOriginalImage_ = false;
    } else {
        originalImageView_->setImage(pickerImage("SelectMulImage_OriginalOpen.png"));
        originalLabel_->setText(foundation::localizedString("原图"));
        originalLabel_->setTextColor(ui::Color::white());
        isOpenOriginalImage_ = true;
        // Replaces the plain caption set above with the current photo's size; for an asset that is
        // not a photo, it turns the caption grey again.
        updateCurrentImageOriginalSize();
    }
}

// Moves the bars off the screen or back by their frames. In a view 568 high, the tool bar goes
// from y 524 to 568 and the head bar from 0 to -64. The flag must match where the bars are, or the
// next tap would move them to where they already stand.
void DisplayMutiImage2ViewController::handleSingleTap() {
    const double height = view()->bounds().height();
    ui::Rect head = headView_->frame();
    ui::Rect tool = toolBarView_->frame();
    if (isShowNavAndToolBarView_) {
        head.origin.y = -head.height();
        tool.origin.y = height;
    } else {
        head.origin.y = 0;
        tool.origin.y = height - tool.height();
    }
    headView_->setFrame(head);
    toolBarView_->setFrame(tool);
    isShowNavAndToolBarView_ = !isShowNavAndToolBarView_;
}

// Passes on the original-size choice as the text "YES" or "NO". The screen does not close itself
// here; that is left to the callback.
void DisplayMutiImage2ViewController::sendImageAction() {
    if (complete_) complete_(isOpenOriginalImage_ ? "YES" : "NO");
}

void DisplayMutiImage2ViewController::backAction() {
    // Runs while this controller is still on the navigation stack, before the bar returns and the
    // pop begins.
    if (back_) back_();
    hiddeNavigationBar(false);
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Without a navigation controller only the flag changes.
void DisplayMutiImage2ViewController::hiddeNavigationBar(bool hidden) {
    isFullScreen_ = hidden;
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(hidden, false);
}

void DisplayMutiImage2ViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // This screen draws its own head bar, so the navigation bar is hidden while it shows.
    hiddeNavigationBar(true);
}

void DisplayMutiImage2ViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Brings the bar back however the screen is left, not only through backAction.
    hiddeNavigationBar(false);
}

}  // namespace photos
