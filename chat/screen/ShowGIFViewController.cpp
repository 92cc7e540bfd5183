/*
 * Looks up an expression's file by name, shows it as a playing GIF or a still picture, and puts
 * its text in the title. The opener has to set gifName, gifDesc and messageID before the view
 * loads, because viewDidLoad reads them once. When the description is empty or the placeholder,
 * viewDidLoad turns to getTitle, which may also write the text it finds to the message through the
 * store. The back button is set up on each appearance and pops the controller.
 */
#include "chat/screen/ShowGIFViewController.h"

#include "app/ExprfileDescriptions.h"
#include "app/MySingleton.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/AnimatedGif.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Alive.h"
#include "platform/ui/AnimatedImageView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "store/messages/IMDBAction.h"

namespace {

constexpr const char* kNoPath = "NO_Path";
constexpr const char* kPlaceholder = "kovara";
// The limit handed to readFile: 4 * 1024 * 1024 = 4194304 bytes. After a read that fails, the data
// stays empty and the loading picture is shown.
constexpr std::uintmax_t kMaxExpressionBytes = 4 * 1024 * 1024;

}  // namespace

ShowGIFViewController::ShowGIFViewController() : ShowGIFViewController(Dependencies{}) {}

// app_ is bound from deps_, so deps_ must stay declared before it. Only a reference to the
// MySingleton is kept, so it has to outlive the controller.
ShowGIFViewController::ShowGIFViewController(Dependencies dependencies)
    : deps_(std::move(dependencies)), app_(deps_.app ? *deps_.app : MySingleton::instance()) {
    setHidesBottomBarWhenPushed(true);
    setExtendsUnderTopBar(false);
}

void ShowGIFViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    auto& pictures = media::ImageResources::shared();
    std::string path = app_.getExpressionPathByName(gifName);
    std::string data;
    if (path != kNoPath) {
        if (auto read = foundation::files::readFile(path, kMaxExpressionBytes); read.isOk())
            data = std::move(read).value();
    }
    const double scale = path == kNoPath ? 1 : media::scaleFromFileName(path);
    if (!data.empty() && media::isGif(data)) {
        auto animated = std::make_shared<ui::AnimatedImageView>();
        if (auto decoded = media::decodeAnimatedGif(data, scale); decoded.isOk())
            animated->setAnimation(std::move(decoded).value());
        animated->startAnimating();
        picture_ = animated;
    } else {
        // No path, a failed read and data that does not decode all end here too: `still` stays
        // null and IM-exp-loading.png takes its place.
        picture_ = std::make_shared<ui::ImageView>();
        ui::Image still;
        if (!data.empty())
            if (auto decoded = media::decodeImage(data, scale); decoded.isOk())
                still = std::move(decoded).value();
        picture_->setImage(still.isNull() ? pictures.imageNamed("IM-exp-loading.png") : still);
    }
    // The frame takes the picture's own size. A 100 x 100 picture in a view 320 wide, with an
    // application frame 460 high, gets x = 160 - 50 = 110 and y = 230 - 50 - 20 = 160.
    const ui::Size size = ui::imageSize(picture_->image());
    const double height = ui::Screen::main().applicationFrame().height();
    // Centred across the view, a little above the middle.
    picture_->setFrame({view()->bounds().width() / 2 - size.width / 2,
                        height / 2 - size.height / 2 - 20, size.width, size.height});
    picture_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                                  ui::Autoresizing::FlexibleRightMargin);
    view()->addSubview(picture_);

    setTitle(gifDesc.empty() || gifDesc == kPlaceholder ? getTitle() : gifDesc);
}

void ShowGIFViewController::viewWillAppear(bool animated) {
    (void)animated;
    auto& pictures = media::ImageResources::shared();
    auto back = std::make_shared<ui::Button>(ui::Rect{0, 0, 20, 20});
    back->setImage(pictures.imageNamed("RPW_back.png"));
    back->setImage(pictures.imageNamed("RPW_back_press.png"), ui::ControlState::Highlighted);
    const auto alive = ui::alive(this);
    back->addAction(
        ui::ControlEvent::TouchUpInside,
        alive.bind([](ShowGIFViewController& self, ui::Control&) { self.backAction(); }));
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
}

// The text is written back only when there is both a messageID and a store; without them it is
// still returned. The localized fallback returns early and so never reaches the message.
std::string ShowGIFViewController::getTitle() {
    const auto desc = exprfileDescription(
        std::filesystem::path(app_.getExprfilePath()) / "exprfile.txt", gifName);
    if (!desc)
        return foundation::localizedString("动态表情");
    // Later taps on the message pass the right text.
    if (!messageID.empty())
        if (auto db = deps_.store ? deps_.store() : nullptr)
            db->changeBigPicName(*desc, messageID);
    return *desc;
}

void ShowGIFViewController::backAction() {
    if (auto* nav = navigationController())
        nav->popViewController(true);
}
