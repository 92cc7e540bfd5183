/*
 * Shows a single picture from its address on black, and plays a movie inside a view. The picture's
 * address is read once, as the view loads, so it must be set before that; a placeholder stands
 * until the download replaces it. The movie view makes its player on first need, passes it each
 * new address and stops it on leaving the window or on destruction.
 */
#include "media/TDBigImageViewController.h"

#include "app/DownloadAddress.h"

#include "media/PhotoPicking.h"
#include "platform/media/ImageDownloadCache.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "ui/controls/WebImageLoader.h"

namespace photos {

void TDBigImageViewController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::black());
    iconView_ = std::make_shared<ui::ImageView>(ui::Rect{});
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    root->addSubview(iconView_);
    setView(root);
}

void TDBigImageViewController::viewDidLoad() {
    initView();
}

void TDBigImageViewController::initView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    // A 320 x 568 screen gives the picture 280 x 508, with margins of 20 at the sides and 30 above
    // and below.
    iconView_->setFrame({20, 30, size.width - 40, size.height - 60});
    view()->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { backToView(); }));
    iconView_->setImage(pickerImage("TDAskAddImageDefautl.png"));
    // An address that is not a media address is never requested; the placeholder stays.
    if (!media::isMediaAddress(imageUrl_)) {
        return;
    }
    // The answer may arrive after the screen has gone, so it holds the image view only weakly. A
    // null image leaves the placeholder in place.
    std::weak_ptr<ui::ImageView> weak = iconView_;
    auto show = [weak](media::Image image) {
        if (auto view = weak.lock(); view && !image.isNull()) view->setImage(image);
    };
    if (auto cache = media::ImageDownloadCache::shared()) {
        cache->load(this, imageUrl_, [show](foundation::Result<media::Image> image) {
            if (image.isOk()) show(*image);
        });
    } else {
        WebImageLoader::shared().loadImage(imageUrl_, show);
    }
}

TDBigImageViewController::~TDBigImageViewController() {
    // Cancels under the same key, this, that load() was given.
    if (auto cache = media::ImageDownloadCache::shared()) cache->cancel(this);
}

void TDBigImageViewController::backToView() {
    if (auto* presenter = presentingViewController()) {
        presenter->dismissViewController(true);
    }
}

TDMovePlayerView::~TDMovePlayerView() {
    if (moviePlayer_)
        moviePlayer_->stop();
}

const std::shared_ptr<MoviePlayerViewController>& TDMovePlayerView::moviePlayer() {
    if (!moviePlayer_) {
        moviePlayer_ = std::make_shared<MoviePlayerViewController>();
        moviePlayer_->setContentURL(movieUrl_);
    }
    return moviePlayer_;
}

void TDMovePlayerView::setMovieUrl(std::string url) {
    movieUrl_ = std::move(url);
    if (moviePlayer_)
        moviePlayer_->setContentURL(movieUrl_);
}

void TDMovePlayerView::initWithContentURL(const std::string& url, int type) {
    contentType_ = type;
    // Points at the view's own copy, replacing any pointer set from outside.
    videoContentType_ = &contentType_;
    setMovieUrl(url);
    auto& player = moviePlayer();
    ui::View* shown = player->view();
    // A second movie reuses the player's view already in place.
    if (shown->superview() != this) {
        shown->setFrame(bounds());
        shown->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
        addSubview(shown->sharedView());
    }
    player->play();
}

void TDMovePlayerView::layoutSubviews() {
    // Asking for view() could load it, so layout leaves an unloaded player alone.
    if (moviePlayer_ && moviePlayer_->isViewLoaded())
        moviePlayer_->view()->setFrame(bounds());
}

void TDMovePlayerView::willMoveToWindow(ui::Window* newWindow) {
    if (!newWindow && moviePlayer_)
        moviePlayer_->stop();
}

}  // namespace photos
