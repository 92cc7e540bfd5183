/*
 * Builds a screen with a square picture and a caption, and leaves it by popping the navigation
 * stack. The factory sets the bottom-bar flag before the screen can be pushed; loadView creates
 * the image view and label, and viewDidLoad fills them, so it depends on loadView having run.
 */
#include "media/TDQRCodeShareController.h"

#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "ui/controls/NavigationBarStyle.h"

namespace photos {

std::shared_ptr<TDQRCodeShareController> TDQRCodeShareController::initWithNibName() {
    // The constructor is private, which std::make_shared cannot reach, so the object is made with
    // new.
    auto screen = std::shared_ptr<TDQRCodeShareController>(new TDQRCodeShareController());
    screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

void TDQRCodeShareController::loadView() {
    const ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(ui::Color::rgb255(0xf2, 0xf2, 0xf2));
    // Leaves 40 on each side: on a screen 320 wide the square is 240, and the caption starts at 40
    // + 240 + 20 = 300.
    const double side = size.width - 80;
    QRCodeImageView_ = std::make_shared<ui::ImageView>(ui::Rect{40, 40, side, side});
    QRCodeImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    QRCodeImageView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                          ui::Autoresizing::FlexibleRightMargin);
    root->addSubview(QRCodeImageView_);
    appAuthorLabel_ =
        std::make_shared<ui::Label>(ui::Rect{20, 40 + side + 20, size.width - 40, 24});
    appAuthorLabel_->setFont(ui::Font::system(15));
    appAuthorLabel_->setTextColor(ui::Color::darkGray());
    appAuthorLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(appAuthorLabel_);
    setView(root);
    // Laid out below the navigation bar.
    setExtendsUnderTopBar(false);
}

void TDQRCodeShareController::viewDidLoad() {
    QRCodeImageView_->setImage(media::ImageResources::shared().imageNamed("TD2D.png"));
    appAuthorLabel_->setText("扫一扫上面二维码安装Kerul");
    navigationItem().setTitle(foundation::localizedString("二维码分享"));
    if (auto* nav = navigationController())
        navstyle::setNavigationBGImage(*nav->navigationBar());
    // Held weakly because the handler is stored with the screen's own navigation item; a strong
    // capture could keep the screen alive after it is popped.
    auto weak = ui::alive(this);
    navstyle::setLeftBarButtonItem(
        navigationItem(), "RPW_back.png", "RPW_back_press.png",
        [weak] {
            if (auto s = weak.lock())
                static_cast<TDQRCodeShareController*>(s.get())->backFirstPageAction();
        },
        20, 20);
}

void TDQRCodeShareController::backFirstPageAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}

}  // namespace photos
