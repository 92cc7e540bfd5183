#include "platform/render/PangoTextMeasurer.h"

#include "platform/render/PangoText.h"

namespace render {

PangoTextMeasurer::PangoTextMeasurer(std::shared_ptr<PangoFonts> fonts)
    : fonts_(std::move(fonts)) {}

foundation::Result<std::shared_ptr<PangoTextMeasurer>> PangoTextMeasurer::create() {
    auto fonts = PangoFonts::shared();
    if (!fonts) {
        return foundation::Status::error(std::string("cannot load the font ") + kDefaultFontFile);
    }
    return std::make_shared<PangoTextMeasurer>(std::move(fonts));
}

ui::TextLayout PangoTextMeasurer::layout(const ui::AttributedString& text, double maxWidth,
                                         int maxLines) const {
    auto lock = fonts_->lock();
    return PangoText(fonts_->context(), text, maxWidth, maxLines).layout();
}

ui::FontMetrics PangoTextMeasurer::metrics(const ui::Font& font) const {
    auto lock = fonts_->lock();
    return PangoText::metrics(fonts_->context(), font);
}

foundation::Status installPangoTextMeasurer() {
    auto measurer = PangoTextMeasurer::create();
    if (!measurer) {
        return measurer.status();
    }
    ui::TextMeasurer::setCurrent(*measurer);
    return foundation::Status::ok();
}

}  // namespace render
