/*
 * Builds the app's overlay views from fixed point geometry and passes hint alerts and bar styling
 * on to other code. The view builders read the main screen's bounds at the moment of the call,
 * create a fresh tree, stamp the outer view with its tag and return it without adding it to a
 * window. The waiting view and the download panel share one 120-point panel layout, with an
 * indicator above a caption. Nothing is cached between calls, so a view built earlier keeps the
 * size the screen had then.
 */
#include "shell/HintViews.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"
#include "ui/controls/NavigationBarStyle.h"

namespace hintviews {
namespace {

ui::Rect screenBounds() {
    return ui::Screen::main().bounds();
}

// Takes every touch so nothing under it reacts while it shows.
class TouchBlockingView : public ui::View {
  public:
    using ui::View::View;
    // The ordinary hit test goes first, so a child that wants the touch still gets it. Where it
    // finds nothing, the view claims the touch itself, provided the point is inside and the view
    // is not hidden; a hidden or missed view returns null and lets the touch go on.
    ui::View* hitTest(ui::Point point) override {
        ui::View* hit = ui::View::hitTest(point);
        return hit ? hit : (pointInside(point) && !isHidden() ? this : nullptr);
    }
};

std::shared_ptr<ui::View> darkPanel(const ui::Rect& frame, double alpha) {
    auto panel = std::make_shared<ui::View>(frame);
    // The alpha goes into the background colour, not onto the view, so the spinner and the text on
    // the panel keep their full strength.
    panel->setBackgroundColor(ui::Color::black().withAlpha(alpha));
    panel->setBorderWidth(1);
    panel->setBorderColor(ui::Color::clear());
    panel->setCornerRadius(10);
    return panel;
}

// White one-line text, centred 60 points from the panel's left, 80 down.
std::shared_ptr<ui::Label> panelLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(16));
    // Measured with the label's own font, so the font has to be set before this line. A text 64
    // points wide gets x = 60 - 32 = 28 and ends at 92; up to 120 points it stays within the
    // panel.
    const ui::Size size = ui::TextMeasurer::current().size(text, label->font());
    label->setFrame({60 - size.width / 2, 80, size.width, size.height});
    return label;
}

std::shared_ptr<ui::ActivityIndicatorView> largeSpinner() {
    auto spinner =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    // The spinner's own size is only known by asking it, and the frame is then worked out around
    // the point (60, 50). A 40 by 40 spinner would land at (40, 30).
    const ui::Size size = spinner->sizeThatFits({});
    spinner->setFrame({60 - size.width / 2, 50 - size.height / 2, size.width, size.height});
    spinner->startAnimating();
    return spinner;
}

}  // namespace

std::shared_ptr<ui::View> pleaseWaitingView(const std::string& text) {
    const ui::Rect screen = screenBounds();
    auto view =
        std::make_shared<TouchBlockingView>(ui::Rect{0, 0, screen.width(), screen.height()});
    view->setTag(kWaitingViewTag);
    // Centred across, at a fixed height: a 320-point screen gives (320 - 120) / 2 = 100 for x.
    auto panel = darkPanel({(screen.width() - 120) / 2, 150, 120, 120}, 0.8);
    panel->addSubview(largeSpinner());
    panel->addSubview(panelLabel(text));
    view->addSubview(panel);
    return view;
}

std::shared_ptr<ui::View> TDPleaseWaitingView(const std::string& text) {
    const ui::Rect screen = screenBounds();
    auto view = std::make_shared<TouchBlockingView>(screen);
    view->setTag(kToastTag);
    auto strip = std::make_shared<ui::View>(ui::Rect{(screen.width() - 260) / 2, 220, 260, 50});
    strip->setBackgroundColor(ui::Color::black().withAlpha(0.5));
    // The frame is in the strip's coordinates and fills it, so the alignment centres the text and
    // no measuring is needed as in panelLabel.
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 260, 50});
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    strip->addSubview(label);
    view->addSubview(strip);
    return view;
}

std::shared_ptr<ui::View> getWaiteView(const std::string& text) {
    const double width = screenBounds().width();
    // A plain view, not a touch-blocking one: it spans only the top 75 points and leaves the
    // screen below it usable.
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, width, 75});
    view->setTag(kBannerTag);
    view->setBackgroundColor(ui::Color::black());

    auto icon = std::make_shared<ui::ImageView>(ui::Rect{20, 10, 25, 25});
    icon->setImage(media::ImageResources::shared().imageNamed("icon.png"));
    icon->setCornerRadius(5);
    // Without clipping, the corner radius would not cut the picture itself.
    icon->setClipsToBounds(true);
    view->addSubview(icon);

    auto name = std::make_shared<ui::Label>(ui::Rect{53, 12, 100, 20});
    name->setText(kBannerAppName);
    name->setFont(ui::Font::system(17));
    name->setTextColor(ui::Color::white());
    view->addSubview(name);

    auto now = std::make_shared<ui::Label>(ui::Rect{158, 15, 50, 20});
    now->setText("现在");
    now->setFont(ui::Font::system(13));
    now->setTextColor(ui::Color::brown());
    view->addSubview(now);

    auto message = std::make_shared<ui::Label>();
    message->setText(text);
    message->setFont(ui::Font::system(15));
    message->setTextColor(ui::Color::white());
    message->setNumberOfLines(2);
    // The text starts at 53, in line with the name above it, and keeps 10 points free at the
    // right: 320 - 10 - 53 = 257.
    const double messageWidth = width - 10 - 53;
    // Measured at the label's width and for at most two lines, then given 5 spare points. A
    // measured height of 30 gives 35, while 38 would give 43 and is held at 40, so the message
    // ends at 32 + 40 = 72, inside the 75-point banner.
    const double measured =
        ui::TextMeasurer::current().size(text, message->font(), messageWidth, 2).height;
    message->setFrame({53, 32, messageWidth, std::min(measured + 5, 40.0)});
    view->addSubview(message);
    return view;
}

std::shared_ptr<ui::View> downLoadViewTitle(const std::string& text,
                                            const std::shared_ptr<ui::ProgressView>& progress) {
    auto view = std::make_shared<TouchBlockingView>(screenBounds());
    view->setTag(kDownloadPanelTag);
    auto panel = darkPanel({100, 150, 120, 120}, 0.8);
    // A null progress view is allowed and leaves a panel with the caption alone. The view is
    // shared with the caller, who can go on updating it while the panel shows; it is unhidden here
    // in case it arrives hidden, and takes the place the spinner has in the waiting view.
    if (progress) {
        progress->setCenter({60, 50});
        progress->setHidden(false);
        panel->addSubview(progress);
    }
    panel->addSubview(panelLabel(text));
    view->addSubview(panel);
    return view;
}

void showAlertViewByMsg(MySingleton& app, const std::string& message) {
    AlertRequest alert;
    alert.message = message;
    alert.cancelButton = foundation::localizedString("确定");
    alert.tag = kHintAlertTag;
    // With no prompts installed the message is dropped silently. The null handler means nobody
    // hears the answer.
    if (auto prompts = app.userPrompts())
        prompts->showAlert(alert, nullptr);
}

// The bar look and image buttons live with the shared controls; these keep
// the shell's callers as they were.
void setNavigationBGImage(ui::NavigationBar& bar) {
    navstyle::setNavigationBGImage(bar);
}

void setLeftBarButtonItem(ui::NavigationItem& item, const std::string& image,
                          const std::string& highlightedImage, std::function<void()> action,
                          double width, double height) {
    navstyle::setLeftBarButtonItem(item, image, highlightedImage, std::move(action), width,
                                   height);
}

void setRightBarButtonItem(ui::NavigationItem& item, const std::string& image,
                           const std::string& highlightedImage, std::function<void()> action,
                           double width, double height) {
    navstyle::setRightBarButtonItem(item, image, highlightedImage, std::move(action), width,
                                    height);
}

}  // namespace hintviews
