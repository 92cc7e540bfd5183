#include "chat/screen/cells/IMFallbackCell.h"

#include <algorithm>

#include "platform/ui/TextMeasurer.h"

IMFallbackCell::IMFallbackCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      hint_(std::make_shared<ui::Label>(ui::Rect{65, 35, 180, 20})),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(
          ui::ActivityIndicatorView::Style::Gray)),
      status_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})) {
    hint_->setTag(kIMCellBodyTag);
    hint_->setFont(ui::Font::system(13));
    hint_->setTextColor(ui::Color::gray());
    hint_->setBackgroundColor(ui::Color::white(0.92));
    hint_->setCornerRadius(4);
    hint_->setTextAlignment(ui::TextAlignment::Center);
    prepareStatusViews(*status_, *activity_, *fail_);
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{hint_, avatar_, fail_, activity_,
                                                          status_})
        content_->addSubview(view);
}

std::string IMFallbackCell::hintText(const MessageInfo& info) {
    if (info.mStyle == std::optional<std::string>("11"))
        return "[文件]";
    return "Error，无法显示此消息!";
}

void IMFallbackCell::beganToLayout() {
    const double width = beginLayout();
    makeGestures(*hint_);
    layoutDateLine(width);
    layoutAvatar(avatar_, width);
    hint_->setText(hintText(mInfo()));
    const double textWidth =
        std::min(200.0, ui::TextMeasurer::current().size(hint_->text(), hint_->font()).width);
    // Ten points of padding on each side, so the capped text makes a hint of at most 220.
    const double w = textWidth + 20;
    applyStatusLine();
    applySendingState();
    if (isOwn()) {
        hint_->setFrame({avatar_->frame().x() - 10 - w, 35, w, 26});
        // With the avatar at 265 and a hint 120 wide, the hint starts at 135; button and spinner
        // both centre on (120.5, 48).
        fail_->setFrame({hint_->frame().x() - 25, 37.5, 21, 21});
        activity_->setCenter({hint_->frame().x() - 14.5, 48});
    } else {
        hint_->setFrame({65, 35, w, 26});
        // Fixed places, so a cell last used for an own row keeps no old position.
        fail_->setFrame({0, 5, 21, 21});
        activity_->setCenter({10.5, 15});
    }
    layoutContentView(width);
    hideStatusViews();
}
