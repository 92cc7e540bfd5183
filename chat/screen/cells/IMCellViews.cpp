/*
 * Builds two pieces that chat rows share: a centred date separator and the colour for a send
 * status. The separator measures its text first, then places a padded background and the label
 * around that measured width.
 */
#include "chat/screen/cells/IMCellViews.h"

#include "platform/media/ImageResources.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasurer.h"

std::shared_ptr<ui::View> IMCellTimeLabelWithCellWidth(int width, const std::string& text) {
    const double w = width;
    auto line = std::make_shared<ui::View>(ui::Rect{0, 0, w, 30});
    line->setBackgroundColor(ui::Color::clear());
    line->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                              ui::Autoresizing::FlexibleRightMargin);
    const ui::Font font = ui::Font::boldSystem(12);
    const double n = ui::TextMeasurer::current().size(text, font, w).width;
    // Centres the text. In a 320 wide row, text 60 wide starts at 130, and the background runs
    // from 120 to 200, ten points past it on each side.
    const double x = (w - n) / 2;

    auto background = std::make_shared<ui::ImageView>(ui::Rect{x - 10, 5, n + 20, 20});
    background->setImage(
        media::ImageResources::shared().imageNamed("IM_cell_time_bg.png").stretchableImage(5, 0));
    line->addSubview(background);

    auto label = std::make_shared<ui::Label>(ui::Rect{x, 5, n, 20});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(font);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(text);
    line->addSubview(label);
    return line;
}

ui::Color getIMSendStatusColor(const std::string& status) {
    // Whole strings are compared, so an empty status or "04" ends in black.
    if (status == "0")
        return ui::Color::white(0.5);
    if (status == "1" || status == "2" || status == "3")
        return ui::Color::brown();
    if (status == "4")
        return ui::Color::red();
    return ui::Color::black();
}
