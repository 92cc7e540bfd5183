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
    iconView_->setFrame({20, 30, size.width - 40, size.height - 60});
    view()->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { backToView(); }));
    iconView_->setImage(pickerImage("TDAskAddImageDefautl.png"));
    if (!media::isMediaAddress(imageUrl_)) {
        return;
    }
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
    if (auto cache = media::ImageDownloadCache::shared()) cache->cancel(this);
}

void TDBigImageViewController::backToView() {
    if (auto* presenter = presentingViewController()) {
        presenter->dismissViewController(true);
    }
}

void TDMovePlayerView::initWithContentURL(const std::string& url, int type) {
    (void)url;
    (void)type;
}

}  // namespace photos
