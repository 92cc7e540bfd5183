/*
 * Builds a picture with a caption and reports taps through a handler. Name, description and
 * handler are read at the moment of the tap, so they can be set after construction.
 */
#include "chat/screen/cells/TDExpCellView.h"

TDExpCellView::TDExpCellView() : TDExpCellView(ui::Rect{0, 0, 40, 40}) {}

TDExpCellView::TDExpCellView(const ui::Rect& frame) : ui::View(frame) {
    build();
}

void TDExpCellView::build() {
    setBackgroundColor(ui::Color::clear());
    image_ = std::make_shared<ui::ImageView>(bounds());
    image_->setContentMode(ui::ContentMode::ScaleAspectFit);
    addSubview(image_);
    // Starts at the view's bottom edge: in a 40 by 40 cell it covers y 40 to 60, so the panel must
    // leave that room.
    name_ = std::make_shared<ui::Label>(ui::Rect{0, bounds().height(), bounds().width(), 20});
    name_->setFont(ui::Font::system(11));
    name_->setTextColor(ui::Color::darkGray());
    name_->setTextAlignment(ui::TextAlignment::Center);
    name_->setBackgroundColor(ui::Color::clear());
    addSubview(name_);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addAction([this](ui::GestureRecognizer& recognizer) {
        if (recognizer.state() == ui::GestureState::Ended)
            sendExpTapGes();
    });
    addGestureRecognizer(tap);
}

void TDExpCellView::sendExpTapGes() {
    if (handler_)
        handler_(nameStr_, descStr_);
}
