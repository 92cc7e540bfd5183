/*
 * Builds the chat row of a request to close a business item: a title naming the operator and a
 * summary card below it. FlowBusinessCell copies the record's fields into the summary's public
 * strings, and beginToLayout() then moves them into the labels. Changing a string alone therefore
 * shows nothing until beginToLayout() runs again.
 */
#include "chat/screen/project/FlowBusinessCell.h"

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

namespace {

// The label starts with an empty frame, so it stays invisible until its owner places it.
std::shared_ptr<ui::Label> oneLine(double size) {
    auto l = std::make_shared<ui::Label>(ui::Rect{});
    l->setFont(ui::Font::system(size));
    l->setNumberOfLines(1);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

ICTBusinessView::ICTBusinessView(ui::Rect frame, std::string businessId, std::string createPhone,
                                 std::string optTime, std::string businessDesc)
    : ui::View(frame),
      businessId(std::move(businessId)),
      creatPhone(std::move(createPhone)),
      optTime(std::move(optTime)),
      businessDesc(std::move(businessDesc)),
      head_(std::make_shared<ui::Button>(ui::Rect{5, 10, 35, 35})),
      time_(oneLine(12)),
      number_(oneLine(16)),
      desc_(oneLine(12)) {
    head_->setCornerRadius(4);
    head_->setClipsToBounds(true);
    time_->setTextColor(ui::Color::lightGray());
    time_->setTextAlignment(ui::TextAlignment::Right);
    desc_->setTextColor(ui::Color::darkGray());
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{head_, time_, number_, desc_})
        addSubview(view);
}

void ICTBusinessView::beginToLayout() {
    const double w = frame().width();
    head_->setFrame({5, 10, 35, 35});
    chatCellServices().loadAvatar(head_, creatPhone);
    // The number gives up room only when there is a time. At width 255 it spans 45 to 190 and the
    // time 190 to 250; without a time it runs to 255. Both branches set the hidden flag, so a
    // repeated layout can switch either way.
    if (!optTime.empty()) {
        time_->setHidden(false);
        time_->setFrame({w - 65, 5, 60, 25});
        time_->setText(optTime);
        number_->setFrame({45, 5, w - 110, 25});
    } else {
        time_->setHidden(true);
        number_->setFrame({45, 5, w - 45, 25});
    }
    number_->setText(businessId);
    desc_->setFrame({45, 30, w - 45, 20});
    desc_->setText(businessDesc);
}

FlowBusinessCell::FlowBusinessCell(std::string reuseIdentifier)
    : ProjectBubbleCell(std::move(reuseIdentifier),
                        std::make_shared<ICTBusinessView>(
                            ui::Rect{0, 0, ui::Screen::main().bounds().width() - 120, 50}, "", "", "", ""),
                        CardPlacement{40, 35, 30}),
      title_(oneLine(16)) {
    card_->setBackgroundColor(ui::Color::rgb255(246, 246, 246));
    content_->addSubview(title_);
}

// Leaves optTime as the constructor set it, empty, so the summary in this row hides its time and
// the number takes the full width.
void FlowBusinessCell::fillCard() {
    auto* summary = businessView();
    summary->businessId = field(mInfo().mQueStype);
    summary->businessDesc = field(mInfo().mMessage);
    summary->creatPhone = field(mInfo().mQueSname);
    // Must follow the three assignments, as it reads them to load the avatar and set the texts.
    summary->beginToLayout();
    title_->setText(chatCellServices().nameByMobile(field(mInfo().mICTOperator)) + "发起了结案申请");
}

void FlowBusinessCell::placeTitle(double x, double y, double width) {
    title_->setFrame({x, y, width, 30});
}
