/*
 * Builds the labels and buttons that the sheets are put together from, adding each to the view it
 * is given. Positions are worked out from sheetWidth() at the time of the call, so views added
 * before layout keep the fallback width's geometry unless something else resizes them.
 */
#include "app/services/StandInSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace standin {

namespace {

constexpr double kPhoneWidth = 320;

// `action` must hold a function, since a tap calls it without a check.
void addButton(ui::View& view, ui::Rect frame, const char* title, std::function<void()> action) {
    auto b = std::make_shared<ui::Button>(frame, ui::ButtonType::System);
    b->setTitle(title);
    b->setBorderWidth(1);
    b->setBorderColor(ui::Color::white(0.8));
    b->setCornerRadius(6);
    b->addAction(ui::ControlEvent::TouchUpInside,
                 [action = std::move(action)](ui::Control&) { action(); });
    view.addSubview(b);
}

}  // namespace

double sheetWidth(const ui::View& view) {
    return view.bounds().width() > 0 ? view.bounds().width() : kPhoneWidth;
}

std::shared_ptr<ui::Label> addTitle(ui::View& view, const std::string& text) {
    auto title = std::make_shared<ui::Label>(ui::Rect{15, 12, sheetWidth(view) - 30, 30});
    title->setFont(ui::Font::boldSystem(17));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setText(text);
    view.addSubview(title);
    return title;
}

std::shared_ptr<ui::Label> addNote(ui::View& view, ui::Rect frame, const std::string& text) {
    auto note = std::make_shared<ui::Label>(frame);
    note->setNumberOfLines(2);
    note->setFont(ui::Font::system(13));
    note->setTextColor(ui::Color::gray());
    note->setText(text);
    view.addSubview(note);
    return note;
}

void addButtonPair(ui::View& view, double y, const char* left, std::function<void()> leftAction,
                   const char* right, std::function<void()> rightAction) {
    const double width = sheetWidth(view);
    // Takes off three gaps of 15: left edge, middle and right edge. A width of 320 gives buttons
    // of 137.5, at 15 to 152.5 and 167.5 to 305.
    const double buttonWidth = (width - 45) / 2;
    addButton(view, {15, y, buttonWidth, 40}, left, std::move(leftAction));
    addButton(view, {30 + buttonWidth, y, buttonWidth, 40}, right, std::move(rightAction));
}

std::string recipientsText(const std::vector<std::string>& recipients) {
    std::string out;
    // The separator is left out while the result is still empty, so no comma leads and an empty
    // list gives an empty string.
    for (const std::string& r : recipients)
        out += (out.empty() ? "" : ", ") + r;
    return out;
}

}  // namespace standin
