/*
 * Draws the five-step progress of a business order as a bare line, a framed card and a chat row.
 * Layout runs from the outside in: the row sizes the card and its box, the card stretches the line
 * to the box's width, and the line discards its subviews and builds new ones from the status. The
 * status stays text on the way down and becomes a step count only in litSteps(). The card reads
 * its box's frame and the line its own, so outer frames must be set before the inner layout call.
 */
#include "chat/screen/project/BusinessProgressCell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextMeasurer.h"

namespace {

const ui::Color kBlue = ui::Color::rgb255(108, 155, 235);

}  // namespace

BusinessOdrerProgressLineView::BusinessOdrerProgressLineView(ui::Rect frame, const std::string& status)
    : ui::View(frame) {
    layoutWithStatus(status);
}

const std::vector<std::string>& BusinessOdrerProgressLineView::labelStrArray() const {
    // Needs exactly kSteps entries, since addStatusLabels() indexes it up to that count.
    static const std::vector<std::string> steps{"发起需求", "服务台", "转到责任圈", "成立项目包",
                                                "项目结案"};
    return steps;
}

// Less than 2, negatives included, lights three steps, 2 and 3 light four, and 4 or more lights
// all five, so no state shows fewer than three.
int BusinessOdrerProgressLineView::litSteps(std::string_view status) {
    // strtol needs a terminating null, which a string_view does not promise, hence the copy. It
    // stops at the first non-digit, so "4x" reads as 4.
    const long value = std::strtol(std::string(status).c_str(), nullptr, 10);
    if (value >= 4)
        return 5;
    if (value >= 2)
        return 4;
    return 3;
}

void BusinessOdrerProgressLineView::layoutWithStatus(const std::string& status) {
    // Set before anything is built: the label font, the labels, the bars and the dots are all
    // measured in this fifth.
    lineWidth_ = frame().width() / kSteps;
    while (!subviews().empty()) {
        auto last = subviews().back();
        last->removeFromSuperview();
    }
    addStatusLabels();
    addImageViewAndLineViewWithStatus(status);
}

ui::Font BusinessOdrerProgressLineView::labelFont() const {
    // Each name is centred in its fifth of the width. Where the widest would
    // fill its fifth (the card inside a narrow window), all take a smaller
    // size, so neighbours keep a gap and read as five steps, not one word.
    constexpr double kSize = 12;
    constexpr double kGap = 4;
    double widest = 0;
    for (const auto& name : labelStrArray())
        widest = std::max(widest, ui::TextMeasurer::current().size(name, ui::Font::system(kSize)).width);
    // A fifth no wider than the gap, as in a view with no width yet, would give a zero or negative
    // size below, so it keeps the full size.
    if (widest <= lineWidth_ - kGap || lineWidth_ <= kGap)
        return ui::Font::system(kSize);
    // Rounds down to a half point so the result never exceeds the fit: a widest name of 60 in a
    // fifth of 58 gives 12 * 54 / 60 = 10.8, then 10.5. The floor of 9 below wins over the gap in
    // very narrow views.
    const double fitted = std::floor(kSize * (lineWidth_ - kGap) / widest * 2) / 2;
    return ui::Font::system(std::max(fitted, 9.0));
}

void BusinessOdrerProgressLineView::addStatusLabels() {
    const auto& names = labelStrArray();
    const ui::Font font = labelFont();
    for (int i = 0; i < kSteps; ++i) {
        auto label = std::make_shared<ui::Label>(ui::Rect{i * lineWidth_, 5, lineWidth_, 30});
        label->setFont(font);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setText(names[static_cast<std::size_t>(i)]);
        addSubview(label);
    }
}

void BusinessOdrerProgressLineView::addImageViewAndLineViewWithStatus(const std::string& status) {
    const double lw = lineWidth_;
    const int lit = litSteps(status);
    // Both bars start at lw / 5 and are centred at y 48.5, the same height as the dots' centres.
    auto bar = [this, lw](double width, const ui::Color& color) {
        auto line = std::make_shared<ui::View>(ui::Rect{lw / 5, 47, width, 3});
        line->setBackgroundColor(color);
        line->setCornerRadius(1.5);
        line->setClipsToBounds(true);
        addSubview(line);
    };
    bar(4.5 * lw, ui::Color::rgb255(198, 208, 223));
    // Short of the end, the lit bar stops lw / 10 before the centre of the last lit dot. With lw
    // 70 and three lit it runs from 14 to 168, and the third dot, spanning 166.5 to 183.5, covers
    // its end. With five lit it takes the whole track.
    bar(lit == 5 ? 4.5 * lw : (lit - 1) * lw + lw / 5, ui::Color::rgb255(96, 148, 228));
    // Added after both bars so that the dots lie over them.
    for (int i = 0; i < kSteps; ++i) {
        auto dot = std::make_shared<ui::ImageView>(ui::Rect{lw / 2 - 8.5 + i * lw, 40, 17, 17});
        dot->setImage(media::ImageResources::shared().imageNamed(i < lit ? "flow_blue_dot"
                                                                          : "flow_Grey_dot"));
        addSubview(dot);
    }
}

BusinessPressView::BusinessPressView(ui::Rect frame)
    : ui::View(frame),
      back_(std::make_shared<ui::View>(ui::Rect{10, 15, frame.width() - 20, 100})),
      icon_(std::make_shared<ui::Label>(ui::Rect{0, 10, 25, 20})),
      title_(std::make_shared<ui::Label>(ui::Rect{40, 10, frame.width() - 80, 20})),
      line_(std::make_shared<BusinessOdrerProgressLineView>(ui::Rect{0, 30, frame.width() - 20, 60},
                                                            "0")) {
    back_->setBackgroundColor(ui::Color::white());
    back_->setBorderWidth(1);
    back_->setBorderColor(kBlue);
    back_->setCornerRadius(5);
    icon_->setText("商");
    icon_->setTextColor(ui::Color::white());
    icon_->setTextAlignment(ui::TextAlignment::Center);
    icon_->setBackgroundColor(kBlue);
    icon_->setCornerRadius(3);
    icon_->setClipsToBounds(true);
    title_->setFont(ui::Font::system(16));
    title_->setText("商机单进度状态");
    title_->setBackgroundColor(ui::Color::clear());
    addSubview(back_);
    back_->addSubview(icon_);
    back_->addSubview(title_);
    back_->addSubview(line_);
}

void BusinessPressView::beganToLayoutWithStatus(const std::string& status) {
    setBackgroundColor(ui::Color::clear());
    // Taken from the box, not from the card's own frame, so a caller that resizes the card must
    // resize the box too before calling this.
    const double w = back_->frame().width();
    icon_->setFrame({0, 10, 25, 20});
    title_->setFrame({40, 10, w - 60, 20});
    line_->setFrame({0, 30, w, 60});
    line_->layoutWithStatus(status);
}

BusinessProgressCell::BusinessProgressCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      card_(std::make_shared<BusinessPressView>(ui::Rect{0, 0, kIMCellPhoneWidth, 130})) {
    content_->addSubview(card_);
}

void BusinessProgressCell::beganToLayout() {
    const double width = beginLayout();
    // The card is the row's whole content: no date line, no avatar.
    card_->setFrame({0, 0, width, 130});
    // The card does not resize its box itself, and the next call reads the box's width.
    card_->businessbackView()->setFrame({10, 15, width - 20, 100});
    card_->beganToLayoutWithStatus(field(mInfo().mMessageStatus));
    content_->setFrame({0, 0, width, frame().height()});
}
