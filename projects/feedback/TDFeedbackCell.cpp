/*
 * Shows one feedback record as a white card with avatar, name and department, text, time, score
 * box and three buttons. setProjectForCell fills it, taking the visible controls from
 * feedbackControls, and layoutSubviews then places everything by the cell's size and by which
 * controls are hidden. isCanGradeStr and isCreater have to be set before setProjectForCell, which
 * reads them to choose the controls. Each control's tag carries the row number on top of a base of
 * its own.
 */
#include "projects/feedback/TDFeedbackCell.h"

#include <algorithm>

#include "app/MySingleton.h"
#include "app/avatar/AvatarLoader.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/TextMeasurer.h"
#include "projects/ProjectTexts.h"
#include "projects/ProjectViews.h"
#include "projects/feedback/FeedbackRules.h"

namespace projects {

using ui::Color;
using ui::Rect;

namespace {

const Color kGreen = Color::rgb255(52, 200, 148);

std::shared_ptr<ui::Button> smallButton(const char* title, const Color& fill) {
    auto b = makeButton(title, fill, 5);
    // Stays hidden until setProjectForCell has a record to decide by.
    b->setHidden(true);
    return b;
}

}  // namespace

TDFeedbackCell::TDFeedbackCell() : ui::TableViewCell(Style::Default, getIdentifier()) {
    setBackgroundColor(Color::rgb255(239, 239, 239));
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(Color::white());
    contentView()->addSubview(backView_);
    iconView_ = std::make_shared<ui::ImageView>(Rect{10, 10, 40, 40});
    iconView_->setCornerRadius(20);
    iconView_->setClipsToBounds(true);
    iconView_->setBackgroundColor(Color::rgb255(230, 244, 238));
    infoLabel_ = std::make_shared<ui::Label>(Rect{});
    contentLabel_ = std::make_shared<ui::Label>(Rect{});
    contentLabel_->setFont(ui::Font::system(16));
    contentLabel_->setTextColor(Color::rgb255(51, 51, 51));
    contentLabel_->setNumberOfLines(0);
    timeView_ = std::make_shared<ui::View>();
    timeLabel_ = std::make_shared<ui::Label>(Rect{0, 0, 200, 20});
    timeLabel_->setFont(ui::Font::system(12));
    timeLabel_->setTextColor(Color::rgb255(153, 153, 153));
    timeView_->addSubview(timeLabel_);
    markView_ = std::make_shared<ui::View>();
    markView_->setHidden(true);
    textMark_ = std::make_shared<ui::TextField>();
    textMark_->setBorderStyle(ui::TextField::BorderStyle::RoundedRect);
    textMark_->setTextAlignment(ui::TextAlignment::Center);
    textMark_->setFont(ui::Font::system(15));
    textMark_->setKeyboardType(ui::KeyboardType::NumberPad);
    markView_->addSubview(textMark_);
    clickBtn_ = smallButton("评分", kGreen);
    addBtn_ = smallButton("提交", kGreen);
    amentBtn_ = smallButton("修改", Color::rgb255(96, 148, 228));
    // The parts are children of the card, not of the cell, so their frames count from the card's
    // corner and its width, 10 less than the cell's.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             iconView_, infoLabel_, contentLabel_, timeView_, markView_, clickBtn_, addBtn_, amentBtn_})
        backView_->addSubview(v);
}

void TDFeedbackCell::setProjectForCell(const foundation::Json& record, int row, const std::string& entry,
                                       MySingleton& app) {
    const bool p = isCanGradeStr == "1";
    // Kept because layoutSubviews needs it later, when the record is no longer at hand.
    manager_ = isCreater == "1";
    const FeedbackControls c = feedbackControls(record, p, manager_);
    clickBtn_->setHidden(!c.gradeBtn);
    markView_->setHidden(!c.markView);
    textMark_->setEnabled(c.scoreEnabled);
    addBtn_->setHidden(!c.addBtn);
    amentBtn_->setHidden(!c.amentBtn);
    // While the entry is open the box shows what has been typed so far, passed in by the caller;
    // otherwise it shows the stored grade.
    textMark_->setText(c.addBtn ? entry : memberText(record, "GRADE"));
    // Set on every fill, since a reused cell may come back for another row. For row 2 the score
    // box gets kScoreTag + 2.
    textMark_->setTag(row + kScoreTag);
    clickBtn_->setTag(row + kGradeTag);
    amentBtn_->setTag(row + kAmendTag);
    addBtn_->setTag(row + kSubmitTag);

    auto icon = std::static_pointer_cast<ui::ImageView>(iconView_->shared_from_this());
    app.avatarLoader().setImageWithID(icon, memberText(record, "PHONE_NO"));
    ui::AttributedString info;
    info.append(memberWords(record, "NAME"), {ui::Font::system(17), Color::black()});
    info.append(" | ", {ui::Font::system(16), Color::lightGray()});
    info.append(memberWords(record, "DEPT"), {ui::Font::system(14), Color::rgb255(52, 200, 148)});
    infoLabel_->setAttributedText(info);
    contentLabel_->setText(memberWords(record, "FEEDBACK_INFO"));
    timeLabel_->setText(memberText(record, "CREATE_TIME"));
    // The text's height and the hidden controls may have changed, and the frames depend on both.
    setNeedsLayout();
}

void TDFeedbackCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    backView_->setFrame({5, 5, w - 10, h - 5});
    const double bw = w - 10;
    clickBtn_->setFrame({bw - 65, 12, 55, 28});
    markView_->setFrame({bw - 125, 10, 55, 32});
    textMark_->setFrame({0, 0, 55, 32});
    // Same place as the grade button; feedbackControls turns that one off whenever it turns this
    // one on, so they never overlap.
    addBtn_->setFrame({bw - 65, 12, 55, 28});
    // Sits at the bottom, apart from the grade button, because a manager's own ungraded row can
    // show both.
    amentBtn_->setFrame({bw - 65, h - 40, 55, 28});
    // A manager's line stops short of the control beside it.
    double infoEnd = bw - 10;
    if (manager_)
        infoEnd = (clickBtn_->isHidden() ? markView_->frame().origin.x : clickBtn_->frame().origin.x) - 5;
    infoLabel_->setFrame({60, 18, std::max(0.0, infoEnd - 60), 22});
    const double textWidth = w - 30;
    // Measured with the font and width feedbackRowHeight uses, so the text breaks into the same
    // lines as when the row's height was chosen.
    const double measured =
        ui::TextMeasurer::current().size(contentLabel_->text(), ui::Font::system(16), textWidth).height;
    contentLabel_->setFrame({10, 55, textWidth, std::max(measured, 20.0)});
    timeView_->setFrame({10, contentLabel_->frame().maxY() + 2, 200, 20});
}

}  // namespace projects
