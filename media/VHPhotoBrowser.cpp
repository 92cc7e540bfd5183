/*
 * Runs a full-screen pager of pictures as a child of another screen. showIn() puts the view up,
 * and showPhotos() then keeps pages for just the photos that the pager's bounds touch and recycles
 * the others. Scrolling comes back through scrollViewDidScroll(), which refreshes the pages, the
 * current index and the top bar. The photo list is shared with the opener, so an edit or a
 * deletion here changes the opener's list too, and marks_ runs parallel to it. A tap on a page and
 * the back button take different routes, but both end in leave().
 */
#include "media/VHPhotoBrowser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/MySingleton.h"
#include "platform/ui/Screen.h"
#include "ui/controls/MySingletonAlbumViews.h"

namespace photos {

void VHPhotoBrowser::setCurrentPhotoIndex(unsigned index) {
    currentPhotoIndex_ = index;
    if (photos_) {
        for (std::size_t i = 0; i < photos_->size(); ++i) (*photos_)[i]->firstShow = i == index;
    }
}

// Pages made for an earlier list are dropped and each picture starts marked as kept. The firstShow
// flag goes to the record at currentPhotoIndex_, so the index has to be set before the list, or
// again after it. A null list becomes an empty one.
void VHPhotoBrowser::setPhotos(VHPhotoList photos) {
    photos_ = photos ? std::move(photos) : std::make_shared<std::vector<VHPhotoPtr>>();
    visible_.clear();
    reusable_.clear();
    marks_.assign(photos_->size(), true);
    for (std::size_t i = 0; i < photos_->size(); ++i) {
        (*photos_)[i]->index = int(i);
        (*photos_)[i]->firstShow = i == currentPhotoIndex_;
    }
}

void VHPhotoBrowser::show() {
    if (ui::ViewController* top = topViewController(MySingleton::instance())) {
        showIn(*top);
    }
}

void VHPhotoBrowser::showIn(ui::ViewController& host) {
    host.view()->addSubview(viewShared());
    host.addChildViewController(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
    // Comes last because it needs the pager made in viewDidLoad(); without one it returns at once.
    showPhotos();
}

std::shared_ptr<VHPhotoBrowser> VHPhotoBrowser::shownOver(const ui::ViewController& host) {
    for (const auto& child : host.childViewControllers()) {
        if (auto browser = std::dynamic_pointer_cast<VHPhotoBrowser>(child)) return browser;
    }
    return nullptr;
}

void VHPhotoBrowser::loadView() {
    // Read while the browser is still being set up, so that both ways of closing can put the
    // status bar back as it was found.
    statusBarWasHidden_ = ui::Screen::main().statusBarHidden();
    auto root = std::make_shared<ui::View>(ui::Screen::main().bounds());
    root->setBackgroundColor(ui::Color::black());
    setView(root);
}

void VHPhotoBrowser::viewDidLoad() {
    if (!photos_) photos_ = std::make_shared<std::vector<VHPhotoPtr>>();
    const ui::Rect b = view()->bounds();
    const double W = b.width(), H = b.height();
    pager_ = std::make_shared<ui::ScrollView>(ui::Rect{0, kTopBarHeight, W, H - kTopBarHeight});
    pager_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    pager_->setPagingEnabled(true);
    pager_->setShowsHorizontalScrollIndicator(false);
    pager_->setShowsVerticalScrollIndicator(false);
    pager_->setBackgroundColor(ui::Color::clear());
    pager_->setContentSize({W * double(photos_->size()), 0});
    view()->addSubview(pager_);
    // The pages are shown once the browser is on screen (showIn()), so the
    // first one can zoom up from where its thumbnail really is.
    pager_->setContentOffset({W * currentPhotoIndex_, 0});
    // Set after the offset above: moving the pager calls scrollViewDidScroll(), which would lay
    // out pages before the browser is on screen.
    pager_->setDelegate(this);

    toolbar_ = std::make_shared<VHPhotoToolbar>();
    toolbar_->setDelegate(this);
    toolbar_->setNeedUserEdit(needUserEdit_);
    toolbar_->setMarking(marking());
    toolbar_->setFrame({0, 0, W, kTopBarHeight});
    toolbar_->setPhotos(photos_);
    view()->addSubview(toolbar_);
    toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
    toolbar_->setMarked(isMarked(currentPhotoIndex_));
}

VHPhotoView* VHPhotoBrowser::pageAt(int index) const {
    for (const auto& page : visible_) {
        if (page->tag() == kPageTagBase + index) return page.get();
    }
    return nullptr;
}

void VHPhotoBrowser::showPhotos() {
    if (!pager_ || photos_->empty()) {
        return;
    }
    const int n = int(photos_->size());
    if (n == 1) {
        if (!pageAt(0)) showPhotoViewAtIndex(0);
        return;
    }
    const ui::Rect b = pager_->bounds();
    const double W = b.width();
    if (!(W > 0)) {
        return;
    }
    // The pages that the bounds touch. At 320 points a page and an offset of 480, 480 / 320 gives
    // page 1 and (800 - 1) / 320 gives page 2. The - 1 keeps a pager resting exactly on page 1
    // (320 to 640) from counting page 2 as well, and the clamp covers a pull past either end.
    const int first = std::clamp(int(std::floor(b.minX() / W)), 0, n - 1);
    const int last = std::clamp(int(std::floor((b.maxX() - 1) / W)), 0, n - 1);
    for (auto it = visible_.begin(); it != visible_.end();) {
        const int index = (*it)->tag() - kPageTagBase;
        if (index < first || index > last) {
            (*it)->removeFromSuperview();
            // A page let go here can be taken up again by the loop below in the same call, so a
            // jump from one photo to another moves the same page along instead of making a new
            // one.
            reusable_.push_back(*it);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    while (reusable_.size() > kReusablePages) reusable_.pop_back();
    for (int index = first; index <= last; ++index) {
        if (!pageAt(index)) showPhotoViewAtIndex(index);
    }
}

void VHPhotoBrowser::showPhotoViewAtIndex(int index) {
    if (!validIndex(index)) {
        return;
    }
    std::shared_ptr<VHPhotoView> page;
    if (!reusable_.empty()) {
        page = reusable_.back();
        reusable_.pop_back();
    } else {
        page = std::make_shared<VHPhotoView>(pager_->bounds());
        page->setPhotoViewDelegate(this);
    }
    const ui::Rect b = pager_->bounds();
    // pageAt() and the recycling loop know a page by its tag alone, so a reused page must get its
    // new one here. Photo 2 gets tag 1002 and, at 320 points a page, x = 640.
    page->setTag(kPageTagBase + index);
    page->setFrame({index * b.width(), b.y(), b.width(), b.height()});
    visible_.push_back(page);
    pager_->addSubview(page);
    page->setPhoto((*photos_)[std::size_t(index)]);
    if (index > 0) prefetchPicture((*photos_)[std::size_t(index - 1)]->url);
    if (index < int(photos_->size()) - 1) prefetchPicture((*photos_)[std::size_t(index + 1)]->url);
}

void VHPhotoBrowser::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView != pager_.get()) {
        return;
    }
    showPhotos();
    const double width = pager_->frame().width();
    const double x = pager_->contentOffset().x;
    // The fraction is cut off, so between two pages the left one is current: at 320 points a page,
    // offset 639 is still photo 1 and 640 is photo 2. A pull to the left of the first page gives
    // 0.
    currentPhotoIndex_ = width > 0 && x > 0 ? unsigned(x / width) : 0;
    if (toolbar_) {
        toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
        toolbar_->setMarked(isMarked(currentPhotoIndex_));
    }
}

void VHPhotoBrowser::photoViewWillSingleTap(VHPhotoView& page) {
    (void)page;
    if (handleHiddenVHPhotoBrowserEvent_) handleHiddenVHPhotoBrowserEvent_(false);
}

// Clears the backdrop and the bar but leaves the view up, so the host shows through while the page
// zooms down. The view itself goes in photoViewDidEndZoom().
void VHPhotoBrowser::photoViewSingleTap(VHPhotoView& page) {
    (void)page;
    ui::Screen::main().setStatusBarHidden(statusBarWasHidden_);
    view()->setBackgroundColor(ui::Color::clear());
    if (toolbar_) toolbar_->removeFromSuperview();
}

void VHPhotoBrowser::photoViewDidEndZoom(VHPhotoView& page) {
    (void)page;
    leave();
}

void VHPhotoBrowser::leave() {
    // closing_ is never set back, so a browser leaves once and its marks are posted at most once.
    if (closing_) return;
    closing_ = true;
    // The parent holds this controller; keep it until the steps are done.
    auto self = shared_from_this();
    view()->removeFromSuperview();
    removeFromParentViewController();
    if (markingCenter_) {
        // One string per picture in list order: marks of false, true, true become "0", "1", "1".
        // The post follows the removal, so observers find the browser already gone from its
        // parent.
        foundation::Json flags = foundation::Json::array();
        for (bool kept : marks_) flags.push_back(kept ? "1" : "0");
        markingCenter_->post(kDeleteIconNotification, nullptr, {{kDeleteFlagsKey, flags}}, this);
    }
}

void VHPhotoBrowser::photoViewImageFinishLoad(VHPhotoView& page) {
    (void)page;
    if (toolbar_) toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
}

// Back has no zoom to wait for, so the steps that a tap spreads over three page callbacks run here
// in one go.
void VHPhotoBrowser::closeSteps() {
    if (handleHiddenVHPhotoBrowserEvent_) handleHiddenVHPhotoBrowserEvent_(false);
    ui::Screen::main().setStatusBarHidden(statusBarWasHidden_);
    view()->setBackgroundColor(ui::Color::clear());
    if (toolbar_) toolbar_->removeFromSuperview();
    leave();
}

void VHPhotoBrowser::backAction() {
    closeSteps();
}

void VHPhotoBrowser::EditThisImage(int index) {
    if (!needUserEdit_ || !validIndex(index)) {
        return;
    }
    const VHPhoto& photo = *(*photos_)[std::size_t(index)];
    // The full picture when it has been loaded; the thumbnail's only until then.
    ui::Image picture = photo.image;
    if (picture.isNull()) {
        if (VHPhotoView* page = pageAt(index)) picture = page->imageView()->image();
    }
    if (picture.isNull()) picture = photo.placeholder();
    if (picture.isNull()) {
        return;
    }
    auto editor = std::make_shared<TDImageEditorViewController>();
    editor->setDrawingImg(picture);
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    // The index travels through the editor as text, and didEndEditImage() finds the photo again by
    // it.
    editor->setParams({{"index", text}});
    editor->setDelegate(ui::Alive<TDImageEditorDelegate>(shared_from_this(), this));
    presentViewController(editor, true);
}

void VHPhotoBrowser::didEndEditImage(const ui::Image& image, const EditorParams& params) {
    auto it = params.find("index");
    if (it == params.end()) {
        return;
    }
    long long i = -1;
    const std::string& text = it->second;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), i);
    // Text without a number and numbers too big for long long fail in from_chars; "-1" parses and
    // is turned away by validIndex().
    if (parsed.ec != std::errc() || !validIndex(i)) {
        return;
    }
    const VHPhotoPtr old = (*photos_)[std::size_t(i)];
    auto edited = std::make_shared<VHPhoto>();
    edited->image = image;
    edited->index = int(i);
    // The thumbnail must have the new picture before setSrcImageView() below, which copies its
    // image as the placeholder and may take a snapshot of it. The other way round, the new record
    // would keep the old picture.
    if (old->srcImageView()) old->srcImageView()->setImage(image);
    edited->setSrcImageView(old->srcImageView());
    (*photos_)[std::size_t(i)] = edited;
    if (VHPhotoView* page = pageAt(int(i))) page->setPhoto(edited);
}

// EditThisImage() changed neither the list nor the thumbnail, so there is nothing to undo.
void VHPhotoBrowser::cancelEditImageWithParams(const EditorParams& params) {
    (void)params;
}

void VHPhotoBrowser::MarkThisImage(int index) {
    if (!marking() || !validIndex(index) || std::size_t(index) >= marks_.size()) {
        return;
    }
    marks_[std::size_t(index)] = !marks_[std::size_t(index)];
    // The bar shows the mark of its own current photo, so it is left alone when another picture's
    // mark is flipped.
    if (toolbar_ && toolbar_->currentPhotoIndex() == unsigned(index)) toolbar_->setMarked(isMarked(unsigned(index)));
}

void VHPhotoBrowser::DeleteThisImage(int index) {
    if (!needUserEdit_ || !validIndex(index)) {
        return;
    }
    // A copy of the pointer, so the record outlives the erase and can be handed to the opener's
    // handler.
    const VHPhotoPtr gone = (*photos_)[std::size_t(index)];
    photos_->erase(photos_->begin() + index);
    if (std::size_t(index) < marks_.size()) marks_.erase(marks_.begin() + index);
    for (std::size_t i = 0; i < photos_->size(); ++i) {
        (*photos_)[i]->index = int(i);
        (*photos_)[i]->firstShow = false;
    }
    if (handleDeletePhotoEvent_) handleDeletePhotoEvent_(gone);
    // Must come before the new index is worked out: with no photos left, size() - 1 would wrap
    // round.
    if (photos_->empty()) {
        closeSteps();
        return;
    }
    // The pages after the deleted one move down by one: lay them out anew.
    for (const auto& page : visible_) page->removeFromSuperview();
    visible_.clear();
    reusable_.clear();
    // The next picture moves into the gap, or the new last one when the end was deleted: taking
    // out 1 of five stays at 1, taking out 4 goes to 3.
    currentPhotoIndex_ = std::min(unsigned(index), unsigned(photos_->size() - 1));
    if (pager_) {
        const double W = pager_->bounds().width();
        pager_->setContentSize({W * double(photos_->size()), 0});
        pager_->setContentOffset({W * currentPhotoIndex_, 0});
        showPhotos();
    }
    if (toolbar_) toolbar_->setCurrentPhotoIndex(currentPhotoIndex_);
}

}  // namespace photos
