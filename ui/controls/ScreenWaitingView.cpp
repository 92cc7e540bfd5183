#include "ui/controls/ScreenWaitingView.h"

#include <algorithm>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/ViewController.h"

namespace controls {
namespace {

constexpr int kScreenWaitingTag = 87650;
constexpr double kPanelSide = 120;

// Takes every touch on the content so nothing under it reacts meanwhile.
class ScreenWaitingView : public ui::View {
  public:
    using ui::View::View;
    ui::View* hitTest(ui::Point point) override {
        ui::View* hit = ui::View::hitTest(point);
        return hit ? hit : (pointInside(point) && !isHidden() ? this : nullptr);
    }
};

ui::View* waitingViewOf(ui::ViewController& screen) {
    if (!screen.isViewLoaded())
        return nullptr;
    for (const auto& view : screen.view()->subviews())
        if (view->tag() == kScreenWaitingTag)
            return view.get();
    return nullptr;
}

}  // namespace

void screenWaitingStart(ui::ViewController& screen, const std::string& text) {
    screenWaitingEnd(screen);
    ui::View& root = *screen.view();
    const ui::Rect bounds = root.bounds();
    auto cover = std::make_shared<ScreenWaitingView>(bounds);
    cover->setTag(kScreenWaitingTag);
    cover->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    auto panel = std::make_shared<ui::View>(
        ui::Rect{(bounds.width() - kPanelSide) / 2, std::min(150.0, std::max(0.0, bounds.height() - kPanelSide) / 2),
                 kPanelSide, kPanelSide});
    panel->setBackgroundColor(ui::Color::black().withAlpha(0.8));
    panel->setCornerRadius(10);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    const ui::Size spin = spinner->sizeThatFits({});
    spinner->setFrame({(kPanelSide - spin.width) / 2, 50 - spin.height / 2, spin.width, spin.height});
    spinner->startAnimating();
    panel->addSubview(spinner);
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setFont(ui::Font::system(16));
    const ui::Size size = ui::TextMeasurer::current().size(text, label->font());
    const double width = std::min(size.width, kPanelSide - 10);
    label->setFrame({(kPanelSide - width) / 2, 80, width, size.height});
    panel->addSubview(label);
    cover->addSubview(panel);
    root.addSubview(cover);
}

void screenWaitingEnd(ui::ViewController& screen) {
    if (ui::View* view = waitingViewOf(screen))
        view->removeFromSuperview();
}

bool screenWaiting(ui::ViewController& screen) { return waitingViewOf(screen) != nullptr; }

}  // namespace controls
