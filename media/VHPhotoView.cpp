/*
 * Runs one zoomable page of a photo browser: setPhoto() starts the display, a first show animates
 * the picture up from its thumbnail, and a single tap animates it back. Pictures come from the
 * photo itself, the album queue or the download cache, and photoDidFinishLoadWithImage() stores
 * the result in the photo. adjustFrame() works out zoom limits and position, and clears the
 * firstShow flag that showImage() reads. Cache and timer callbacks hold the page weakly and do
 * nothing once it is gone.
 */
#include "media/VHPhotoView.h"

#include <chrono>
#include <cmath>
#include <map>

#include "app/DownloadAddress.h"
#include "media/AlbumLoadImageQueue.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/Alive.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"

namespace photos {
namespace {

// Rounds to the nearest millisecond, so 0.15 becomes 150.
std::chrono::milliseconds ms(double seconds) {
    return std::chrono::milliseconds(std::lround(seconds * 1000));
}

}  // namespace

void prefetchPicture(const std::string& url) {
    auto cache = media::ImageDownloadCache::shared();
    if (!media::isMediaAddress(url) || !cache || !cache->cachedImage(url).isNull()) {
        return;
    }
    // One owner per address, so prefetches do not withdraw each other.
    static std::map<std::string, std::unique_ptr<char>> owners;
    auto& owner = owners[url];
    if (owner) {
        return;  // already on its way
    }
    // The char's content is unused; its heap address is the unique key that identifies this load
    // to the cache.
    owner = std::make_unique<char>();
    // The entry goes on success and failure alike, so an address that failed can be requested
    // again.
    cache->load(owner.get(), url, [url](foundation::Result<media::Image>) { owners.erase(url); });
}

VHPhotoView::VHPhotoView(const ui::Rect& frame) : ui::ScrollView(frame) {
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::clear());
    // The page is its own scroll delegate, which brings viewForZooming() and scrollViewDidZoom()
    // into play.
    setDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleToFill);
    addSubview(imageView_);
    loadingView_ = std::make_shared<VHPhotoLoadingView>();

    auto single = std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer&) { handleSingleTap(); });
    single->setDelaysTouchesBegan(true);
    auto twice = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& g) {
        handleDoubleTap(g.locationInView(imageView_.get()));
    });
    twice->setNumberOfTapsRequired(2);
    // A single tap counts only once the double tap has failed; otherwise the first tap of a double
    // tap would start closing the page.
    single->requireToFail(twice);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([this](ui::GestureRecognizer& g) {
        if (g.state() == ui::GestureState::Began && photoViewDelegate_)
            photoViewDelegate_->photoViewLongPressGes(*this);
    });
    addGestureRecognizer(single);
    addGestureRecognizer(twice);
    addGestureRecognizer(press);
}

VHPhotoView::~VHPhotoView() {
    // A download still running for this page is withdrawn.
    if (auto cache = media::ImageDownloadCache::shared()) cache->cancel(this);
}

void VHPhotoView::setPhoto(VHPhotoPtr photo) {
    // Must come before photo_ changes: the completion writes to whatever photo_ holds then, so a
    // late result would land in the new photo.
    if (auto cache = media::ImageDownloadCache::shared()) cache->cancel(this);
    photo_ = std::move(photo);
    showImage();
}

// Gives the thumbnail's place in this page's coordinates. With no thumbnail on screen it is an
// empty rectangle at the page's centre, so the animations grow from and shrink to the middle.
ui::Rect VHPhotoView::thumbnailRect() const {
    const auto& thumb = photo_ ? photo_->srcImageView() : nullptr;
    if (!thumb || !thumb->window()) {
        return {bounds().midX(), bounds().midY(), 0, 0};
    }
    return thumb->convertRect(thumb->bounds(), this);
}

void VHPhotoView::showImage() {
    if (!photo_) {
        return;
    }
    if (photo_->firstShow) {
        // Without a thumbnail, a picture already held zooms up itself.
        imageView_->setImage(photo_->placeholder().isNull() ? photo_->image
                                                            : photo_->placeholder());
        // Empties the thumbnail while its picture flies up; the end of the animation in
        // adjustFrame() puts the placeholder back.
        if (photo_->srcImageView()) photo_->srcImageView()->setImage({});
        if (photo_->isWaitPublish) {
            photoStartLoad();
            return;
        }
        // An animated picture is only loaded once the page has zoomed up.
        if (!photo_->url.ends_with("gif") && !photo_->url.empty() && photo_->image.isNull()) {
            loadFromCache(false);
        }
        adjustFrame();
        return;
    }
    photoStartLoad();
    adjustFrame();
}

// With progress, both success and failure end in photoDidFinishLoadWithImage(), and a refused
// address counts as failure. Without it the load is silent: success swaps the picture and refits
// it, failure changes nothing.
void VHPhotoView::loadFromCache(bool withProgress) {
    auto cache = media::ImageDownloadCache::shared();
    // Pages show what replies name: only from the file server or the app's own files.
    if (!cache || !media::isMediaAddress(photo_->url)) {
        if (withProgress) photoDidFinishLoadWithImage({});
        return;
    }
    auto weak = ui::alive(this);
    auto page = [weak] { return weak.lock(); };
    media::ImageDownloadCache::Progress progress;
    if (withProgress) {
        progress = [page](std::uint64_t received, std::uint64_t total) {
            auto self = page();
            // A total of zero would divide by zero, so such reports are dropped. With 50 of 200
            // bytes received the ring gets 0.25.
            if (self && received > 0 && total > 0) {
                self->loadingView_->setProgress(float(received) / float(total));
            }
        };
    }
    cache->load(
        this, photo_->url,
        [page, withProgress](foundation::Result<media::Image> image) {
            auto self = page();
            if (!self) return;
            if (withProgress) {
                self->photoDidFinishLoadWithImage(image.isOk() ? *image : ui::Image{});
            } else if (image.isOk()) {
                self->imageView_->setImage(*image);
                self->adjustFrame();
            }
        },
        std::move(progress));
}

void VHPhotoView::photoStartLoad() {
    if (!photo_) {
        return;
    }
    if (!photo_->image.isNull()) {
        setScrollEnabled(true);
        imageView_->setImage(photo_->image);
        return;
    }
    // Scrolling stays off until a picture arrives; after a failure it remains off.
    setScrollEnabled(false);
    if (photo_->isWaitPublish) {
        const ui::Image image = AlbumLoadImageQueue::sharedImageQueue().getImageByPath(photo_->imagePath);
        imageView_->setImage(image);
        photoDidFinishLoadWithImage(image);
        return;
    }
    loadingView_->showLoading();
    addSubview(loadingView_);
    // Stands in during the download. After a first show this works because the animation's end
    // refills the thumbnail before calling this method.
    if (photo_->srcImageView() && !photo_->srcImageView()->image().isNull()) {
        imageView_->setImage(photo_->srcImageView()->image());
    }
    loadFromCache(true);
}

void VHPhotoView::photoDidFinishLoadWithImage(const ui::Image& image) {
    if (!image.isNull()) {
        setScrollEnabled(true);
        photo_->image = image;
        imageView_->setImage(image);
        loadingView_->removeFromSuperview();
        if (photoViewDelegate_) photoViewDelegate_->photoViewImageFinishLoad(*this);
    } else {
        // The waiting-to-publish path gets here without having added the overlay, so it is added
        // now.
        addSubview(loadingView_);
        loadingView_->showFailure();
    }
    adjustFrame();
}

void VHPhotoView::setImageFrame(const ui::Rect& frame) {
    // The image view carries the zoom as its transform: its bounds are the
    // frame at zoom 1.
    const double zoom = zoomScale() > 0 ? zoomScale() : 1;
    // At zoom 0.5, a frame 320 wide needs bounds 640 wide, which the transform shows as 320.
    imageView_->setBounds({0, 0, frame.width() / zoom, frame.height() / zoom});
    imageView_->setCenter(frame.center());
}

void VHPhotoView::adjustFrame() {
    const ui::Image image = imageView_->image();
    if (image.isNull() || !photo_) {
        return;
    }
    const double Wb = bounds().width(), Hb = bounds().height();
    const double w = image.width(), h = image.height();
    setMaximumZoomScale(kMaxZoom);
    // The minimum zoom fits the whole picture: on a 400 by 800 page, a 1000 by 1000 picture gives
    // 0.4. A 200 by 200 one gives 2, which is replaced by 0.8.
    double m = std::min(Wb / w, Hb / h);
    if (m >= 1) m = 0.8;
    setMinimumZoomScale(m);
    // The zoom is set before the frame because setImageFrame() divides by the current scale.
    setZoomScale(m);
    const double dh = Wb * h / w;
    // The target fills the page width and keeps the proportions. On a 400 by 800 page a 1000 by
    // 1000 picture becomes 400 high with y 200; a 200 by 200 one has the same height, but y
    // shrinks by 0.8 to about 160. A picture taller than the page starts at 0 and scrolls.
    float y = std::floor(float(Hb - dh) * 0.5f);
    if (w <= h && h < Hb) y *= float(m);
    if (y < 0) y = 0;
    const ui::Rect target{0, y, Wb, dh};
    if (photo_->firstShow) {
        // Cleared before the animation, so the adjustFrame() call at its end places the picture
        // directly instead of animating again.
        photo_->firstShow = false;
        setImageFrame(thumbnailRect());
        setContentSize({0, dh});
        auto weak = ui::alive(this);
        ui::Animator::animate(
            0.3, [this, target] { setImageFrame(target); },
            [weak](bool) {
                auto self = weak.lock();
                if (!self || !self->photo_) return;
                if (auto& thumb = self->photo_->srcImageView()) thumb->setImage(self->photo_->placeholder());
                self->photoStartLoad();
                if (!self->photo_->firstShow) {
                    // The picture may have changed size once loaded.
                    const ui::Image shown = self->imageView_->image();
                    if (!shown.isNull()) self->adjustFrame();
                }
            });
        return;
    }
    setImageFrame(target);
    setContentSize({0, dh});
}

ui::View* VHPhotoView::viewForZooming(ui::ScrollView& scrollView) {
    (void)scrollView;
    return imageView_.get();
}

void VHPhotoView::scrollViewDidZoom(ui::ScrollView& scrollView) {
    (void)scrollView;
    const ui::Size content = contentSize();
    const ui::Size b = bounds().size;
    // Centres content smaller than the page: content 200 wide on a 400 wide page gets an offset of
    // 100 and a centre at 200. Larger content gets no offset.
    const double ox = b.width > content.width ? (b.width - content.width) / 2 : 0;
    const double oy = b.height > content.height ? (b.height - content.height) / 2 : 0;
    imageView_->setCenter({content.width / 2 + ox, content.height / 2 + oy});
}

void VHPhotoView::handleDoubleTap(ui::Point inImageView) {
    // Stops a close that handleSingleTap() has already scheduled, because hide() checks this flag.
    doubleTap_ = true;
    if (zoomScale() != minimumZoomScale()) {
        setZoomScale(minimumZoomScale(), true);
        return;
    }
    // Doubles the zoom up to the maximum. On a 400 by 800 page, going from 0.4 to 0.8 shows a 500
    // by 1000 area of the image view centred on the tap.
    const double s = std::min(2 * zoomScale(), maximumZoomScale());
    const double Wb = bounds().width(), Hb = bounds().height();
    zoomToRect({inImageView.x - Wb / s / 2, inImageView.y - Hb / s / 2, Wb / s, Hb / s}, true);
}

void VHPhotoView::handleSingleTap() {
    doubleTap_ = false;
    auto weak = ui::alive(this);
    foundation::DispatchQueue::main()->asyncAfter(ms(kCloseDelay), [weak] {
        if (auto self = weak.lock()) self->hide();
    });
}

void VHPhotoView::hide() {
    if (doubleTap_ || !photo_) {
        return;
    }
    // The browser hears of the close only now that it really closes: a
    // double tap in the meantime keeps it open and tells nobody.
    auto self = std::static_pointer_cast<VHPhotoView>(shared_from_this());
    if (photoViewDelegate_) photoViewDelegate_->photoViewWillSingleTap(*this);
    loadingView_->removeFromSuperview();
    setContentOffset({0, 0});
    const auto thumb = photo_->srcImageView();
    if (thumb) thumb->setImage({});
    if (thumb && thumb->clipsToBounds() && !photo_->capture().isNull()) {
        auto weak = ui::alive(this);
        // Late in the 0.25 second shrink, the capture replaces the picture and is centred
        // unscaled, for thumbnails that clip their content.
        foundation::DispatchQueue::main()->asyncAfter(ms(0.15), [weak] {
            auto page = weak.lock();
            if (!page || !page->photo_) return;
            page->imageView_->setImage(page->photo_->capture());
            page->imageView_->setContentMode(ui::ContentMode::Center);
        });
    }
    const ui::Rect target = thumbnailRect();
    ui::Animator::animate(
        0.25, [this, target] { setImageFrame(target); },
        [self](bool) {
            // The thumbnail gets its placeholder back before the delegate hears that the zoom
            // ended, so it is no longer blank at that point.
            if (self->photo_ && self->photo_->srcImageView()) {
                self->photo_->srcImageView()->setImage(self->photo_->placeholder());
            }
            if (self->photoViewDelegate_) self->photoViewDelegate_->photoViewDidEndZoom(*self);
        });
    if (photoViewDelegate_) photoViewDelegate_->photoViewSingleTap(*this);
}

}  // namespace photos
