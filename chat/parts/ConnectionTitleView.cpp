#include "chat/parts/ConnectionTitleView.h"

#include <algorithm>

#include "platform/ui/TextMeasurer.h"

namespace chatparts {

ConnectionTitleView::ConnectionTitleView() : ui::View(ui::Rect{0, 0, kWidth, kHeight}) {
    setUserInteractionEnabled(false);
    label_ = std::make_shared<ui::Label>();
    label_->setFont(ui::Font::named("Helvetica-Bold", 18));
    label_->setTextColor(ui::Color::white());
    label_->setTextAlignment(ui::TextAlignment::Center);
    indicator_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    indicator_->setHidesWhenStopped(true);
    addSubview(label_);
    addSubview(indicator_);
}

void ConnectionTitleView::setTitleString(const std::string& title, bool isIndicatorRunning) {
    label_->setText(title);
    if (isIndicatorRunning)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    setNeedsLayout();
}

void ConnectionTitleView::layoutSubviews() {
    const ui::Rect b = bounds();
    const double textWidth = std::min(
        b.width() - 44, ui::TextMeasurer::current().size(label_->text(), label_->font()).width);
    label_->setFrame({(b.width() - textWidth) / 2, 0, textWidth, b.height()});
    const ui::Size spinner = indicator_->sizeThatFits({});
    indicator_->setFrame({label_->frame().x() - spinner.width - 6,
                          (b.height() - spinner.height) / 2, spinner.width, spinner.height});
}

}  // namespace chatparts
