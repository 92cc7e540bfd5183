/*
 * Shows an ordinary task as a card whose height follows its description. The height is computed
 * statically from the task before a cell exists, while layout measures the label's text again.
 * Both go through the same measuring helper with the same inset, and they must stay in step or the
 * card would no longer fit its row. Filling the cell sets texts and colour and then requests the
 * layout.
 */
#include "projects/cells/TDTaskTableViewCell.h"

#include <algorithm>

#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"
#include "projects/ProjectTexts.h"

namespace projects {

using ui::Color;
using ui::Rect;

namespace {

constexpr double kTextInset = 20;  // the description's width is the row's less this

// The unnamed namespace keeps this apart from the helper of the same name in TDNPTaskCell.cpp.
std::shared_ptr<ui::Label> label(double size, const Color& colour) {
    auto l = std::make_shared<ui::Label>(Rect{});
    l->setFont(ui::Font::system(size));
    l->setTextColor(colour);
    return l;
}

// The font must match contentLabel_'s size 14, or the measured height would not be the drawn one.
double descHeight(const std::string& text, double width) {
    return ui::TextMeasurer::current().size(text, ui::Font::system(14), width).height;
}

}  // namespace

TDTaskTableViewCell::TDTaskTableViewCell() : ui::TableViewCell(Style::Default, getIdentifier()) {
    setBackgroundColor(Color::rgb255(239, 239, 239));
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(Color::white());
    contentView()->addSubview(backView_);
    topView_ = std::make_shared<ui::View>();
    backView_->addSubview(topView_);
    nameLabel_ = label(15, Color::rgb255(51, 51, 51));
    arrowView_ = std::make_shared<ui::ImageView>(Rect{});
    arrowView_->setImage(media::ImageResources::shared().imageNamed("np_to_other"));
    toPersonLabel_ = label(15, Color::rgb255(51, 51, 51));
    // The element type is spelled out because labels and an image view together give the loop no
    // common type to deduce.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{nameLabel_, arrowView_,
                                                                          toPersonLabel_})
        topView_->addSubview(v);
    contentLabel_ = label(14, Color::rgb255(102, 102, 102));
    contentLabel_->setNumberOfLines(0);
    timeLabel_ = label(13, Color::rgb255(153, 153, 153));
    statusLabel_ = label(13, Color::rgb255(246, 165, 23));
    statusLabel_->setTextAlignment(ui::TextAlignment::Right);
    for (const auto& v : {contentLabel_, timeLabel_, statusLabel_})
        backView_->addSubview(v);
}

double TDTaskTableViewCell::getCellHeightFrom(const foundation::Json& task, double rowWidth) {
    const double h = descHeight(memberWords(task, "TASK_DESC"), rowWidth - kTextInset);
    // The two cases meet at 20, where both give 100; a description 60 high gives 140.
    return h > 20 ? h + 80 : 100;
}

std::string TDTaskTableViewCell::receiverNames(const foundation::Json& task) {
    std::string names;
    // A flag rather than a test for empty names: if the first receiver has no usable name, the
    // second still gets its comma, as in ",R2".
    bool first = true;
    for (const auto& receiver : foundation::jsonMemberArray(task, "taskRECEIVER")) {
        if (!first)
            names += ",";
        first = false;
        names += memberWords(receiver, "RECEIVER_NAME");
    }
    return names;
}

std::string TDTaskTableViewCell::doneText(const foundation::Json& task) {
    return memberText(task, "TASK_STATUS") == "3" ? "已完成" : "未完成";
}

void TDTaskTableViewCell::setProjectForView(const foundation::Json& task, int) {
    nameLabel_->setText(memberWords(task, "CREATOR_NAME"));
    toPersonLabel_->setText(receiverNames(task));
    contentLabel_->setText(memberWords(task, "TASK_DESC"));
    timeLabel_->setText("截止时间：" + memberText(task, "LIMIT_TIME"));
    statusLabel_->setText(doneText(task));
    done_ = memberText(task, "TASK_STATUS") == "3";
    // Set on both branches, so a reused cell does not keep the colour of its previous task.
    statusLabel_->setTextColor(done_ ? Color::rgb255(52, 200, 148) : Color::rgb255(246, 165, 23));
    setNeedsLayout();
}

void TDTaskTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    backView_->setFrame({0, 8, w, h - 10});
    topView_->setFrame({10, 8, w - 20, 24});
    // The huge width limit keeps the name from wrapping, so this is its full one-line width.
    const double nameWidth =
        ui::TextMeasurer::current().size(nameLabel_->text(), ui::Font::system(15), 1e6).width;
    nameLabel_->setFrame({0, 2, nameWidth, 20});
    arrowView_->setFrame({nameWidth + 5, 8, 45, 8});
    const double toX = arrowView_->frame().maxX() + 5;
    // A name 60 wide puts the receivers at 115 and, in a 320 row, leaves them 185. Past 245
    // nothing is left, and the clamp prevents a negative width.
    toPersonLabel_->setFrame({toX, 2, std::max(0.0, topView_->bounds().width() - toX), 20});
    const double cw = w - kTextInset;
    const double ch = descHeight(contentLabel_->text(), cw);
    // The fixed parts add up to the 80 of getCellHeightFrom: 36 above the text, 5 and 20 for the
    // bottom line, 9 spare in the card, and the 10 the card is shorter than the row.
    contentLabel_->setFrame({10, 36, cw, ch > 20 ? ch : 20});
    const double y = contentLabel_->frame().maxY() + 5;
    // In a 320 row the deadline runs from 10 to 240, exactly where the status begins.
    timeLabel_->setFrame({10, y, cw - 70, 20});
    statusLabel_->setFrame({w - 80, y, 70, 20});
}

}  // namespace projects
