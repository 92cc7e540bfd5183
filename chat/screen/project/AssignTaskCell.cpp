/*
 * Builds the card of an assigned task and fills it from the row's message. The labels are created
 * once. For each message the cell copies four fields into the view's public strings and then calls
 * againToLayout, which alone moves them into the labels and computes the frames. Setting a string
 * without that call changes nothing on screen, and the first line must be laid out anew because
 * its positions follow the measured width of the assigner's name.
 */
#include "chat/screen/project/AssignTaskCell.h"

#include <algorithm>
#include <limits>

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

namespace {

const ui::Color kTagBlue = ui::Color::rgb255(108, 155, 235);

std::shared_ptr<ui::Label> label(double size, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>(ui::Rect{});
    l->setFont(ui::Font::system(size));
    l->setTextColor(color);
    l->setBackgroundColor(ui::Color::clear());
    return l;
}

}  // namespace

AssignTaskView::AssignTaskView(ui::Rect frame)
    : ui::View(frame),
      icon_(label(12, ui::Color::white())),
      assigner_(label(14, ui::Color::darkGray())),
      arrow_(std::make_shared<ui::ImageView>(ui::Rect{})),
      arrowWord_(label(10, ui::Color::lightGray())),
      receiver_(label(14, ui::Color::darkGray())),
      detail_(label(14, ui::Color::darkGray())),
      endTime_(label(12, ui::Color::lightGray())) {
    icon_->setFrame({0, 5, 30, 20});
    icon_->setText("任务");
    icon_->setTextAlignment(ui::TextAlignment::Center);
    icon_->setBackgroundColor(kTagBlue);
    icon_->setCornerRadius(3);
    icon_->setClipsToBounds(true);
    arrow_->setImage(media::ImageResources::shared().imageNamed("assignBg"));
    arrow_->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrowWord_->setText("分派");
    arrowWord_->setTextAlignment(ui::TextAlignment::Center);
    detail_->setNumberOfLines(2);
    // arrowWord_ is added last so that the word is drawn above the arrow image it overlaps.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             icon_, assigner_, arrow_, receiver_, detail_, endTime_, arrowWord_})
        addSubview(view);
}

void AssignTaskView::againToLayout() {
    const double w = frame().width();
    icon_->setFrame({0, 5, 30, 20});
    assigner_->setText(chatCellServices().nameByMobile(assignPerStr));
    receiver_->setText(chatCellServices().nameByMobile(receivePerStr));
    // An unbounded width makes sizeThatFits return the full width of a name on one line.
    const double unlimited = std::numeric_limits<double>::max();
    double nameWidth = assigner_->sizeThatFits({unlimited, 24}).width;
    double receiverWidth = w - 79 - nameWidth;
    // Names that together outgrow the line share it: the assigner keeps at
    // least half, each is cut at its end, and the arrow stays between them
    // inside the card.
    const double room = w - 89;
    const double receiverNeeds = receiver_->sizeThatFits({unlimited, 24}).width;
    if (nameWidth + receiverNeeds > room) {
        // With w = 255 the room is 166. Names of 120 and 100 get 83 each; 60 and 150 become 60 and
        // 106, as a short assigner gives up its spare part; 150 and 40 become 126 and 40.
        nameWidth = std::min(nameWidth, std::max(room / 2, room - receiverNeeds));
        receiverWidth = room - nameWidth;
    }
    assigner_->setFrame({35, 3, nameWidth, 24});
    arrow_->setFrame({nameWidth + 37, 6, 50, 20});
    arrowWord_->setFrame({nameWidth + 37, 3, 40, 20});
    receiver_->setFrame({nameWidth + 89, 3, receiverWidth, 24});
    detail_->setText(descStr);
    detail_->setFrame({3, 30, w - 6, 40});
    endTime_->setText("截止时间:" + endTimeStr);
    endTime_->setFrame({3, 70, w - 6, 20});
}

// The height of 90 is where the deadline line ends, 70 + 20. The card has to be an AssignTaskView,
// because assignTaskView() casts it without a check.
AssignTaskCell::AssignTaskCell(std::string reuseIdentifier)
    : ProjectBubbleCell(
          std::move(reuseIdentifier),
          std::make_shared<AssignTaskView>(ui::Rect{0, 0, ui::Screen::main().bounds().width() - 120, 90}),
          CardPlacement{}) {}

void AssignTaskCell::fillCard() {
    auto* card = assignTaskView();
    card->receivePerStr = field(mInfo().mICTProcessor);
    card->assignPerStr = field(mInfo().mICTOperator);
    card->descStr = field(mInfo().mMessage);
    card->endTimeStr = field(mInfo().mICTDeadline);
    card->againToLayout();
}
