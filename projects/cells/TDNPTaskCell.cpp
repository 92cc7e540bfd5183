/*
 * Draws one business-task row in either of two modes, sharing a single set of views. The two
 * public fill methods set the mode, the button state and the optional date line, then pass four
 * texts to a common fill, which requests a layout. Layout later reads the mode and the date line
 * to place the info box. A tap in room mode travels from the button through its tag to the stored
 * callback. Room mode reads the stored notice, so that must be set before the row is filled.
 */
#include "projects/cells/TDNPTaskCell.h"

#include "chat/screen/cells/IMCellViews.h"
#include "projects/ProjectTexts.h"

namespace projects {

using ui::Color;
using ui::Rect;

namespace {

constexpr const char* kStagePlaceholder = "项目阶段";
const Color kGreen = Color::rgb255(52, 200, 148);

// Starts with an empty frame; layoutSubviews gives the label its place.
std::shared_ptr<ui::Label> label(double size, const Color& colour, bool bold = false) {
    auto l = std::make_shared<ui::Label>(Rect{});
    l->setFont(bold ? ui::Font::boldSystem(size) : ui::Font::system(size));
    l->setTextColor(colour);
    return l;
}

}  // namespace

TDNPTaskCell::TDNPTaskCell() : ui::TableViewCell(Style::Default, getIdentifier()) {
    setBackgroundColor(Color::clear());
    setSelectionStyle(SelectionStyle::None);
    backView_ = std::make_shared<ui::View>();
    backView_->setBackgroundColor(Color::clear());
    contentView()->addSubview(backView_);
    infoView_ = std::make_shared<ui::View>();
    infoView_->setBackgroundColor(Color::white());
    infoView_->setCornerRadius(5);
    infoView_->setBorderWidth(1);
    infoView_->setBorderColor(Color::rgb255(220, 220, 220));
    infoView_->setClipsToBounds(true);
    backView_->addSubview(infoView_);
    statusLabel_ = label(16, Color::rgb255(51, 51, 51), true);
    statusLabel_->setText(kStagePlaceholder);
    timeCaption_ = label(13, Color::rgb255(153, 153, 153));
    timeCaption_->setText("完成时间");
    timeLabel_ = label(13, Color::rgb255(51, 51, 51));
    handleCaption_ = label(13, Color::rgb255(153, 153, 153));
    handleCaption_->setText("处理人");
    handleLabel_ = label(13, Color::rgb255(51, 51, 51));
    fileNameLabel_ = label(13, Color::rgb255(51, 51, 51));
    isShowLabel_ = label(13, kGreen);
    isShowLabel_->setText("查看详情 >");
    isShowLabel_->setTextAlignment(ui::TextAlignment::Right);
    for (const auto& v : {statusLabel_, timeCaption_, timeLabel_, handleCaption_, handleLabel_,
                          fileNameLabel_, isShowLabel_})
        infoView_->addSubview(v);
    clickBtn_ = std::make_shared<ui::Button>();
    // Captures a plain this: the cell owns the button, and a shared pointer to the cell held in
    // here would keep both alive for good.
    clickBtn_->addAction(ui::ControlEvent::TouchUpInside,
                        [this](ui::Control&) { getSelectNum(*clickBtn_); });
    // Added after the labels, so the button lies over them and, with the frame from
    // layoutSubviews, covers the whole info box.
    infoView_->addSubview(clickBtn_);
}

void TDNPTaskCell::setProjectForTaskCell(const foundation::Json& task) {
    inRoom_ = false;
    // A cell that last served as a room row may still carry a date line; it must leave the view
    // tree as well as the member.
    if (dateLine_) {
        dateLine_->removeFromSuperview();
        dateLine_.reset();
    }
    clickBtn_->setEnabled(false);
    isShowLabel_->setHidden(true);
    backView_->setBackgroundColor(Color::rgb255(239, 239, 239));
    fill(memberText(task, "LIFECIRCLE"), memberText(task, "FINISH_TIME"),
         memberWords(task, "ALLAUDITOR_NAME"), memberWords(task, "ALLATTACHES_NAME"));
}

std::shared_ptr<TDNPTaskCell> TDNPTaskCell::roomRow(const MessageInfo& row,
                                                   std::function<void()> openTask) {
    auto cell = std::make_shared<TDNPTaskCell>();
    cell->setMInfo(row);
    cell->setProjectForCell(0);
    // The closure already knows its task, so the index, 0 here, is ignored. openTask must hold a
    // function: the wrapper itself is never empty, so the check in getSelectNum passes regardless.
    cell->setGotoTaskDetail([openTask = std::move(openTask)](int) { openTask(); });
    return cell;
}

void TDNPTaskCell::setProjectForCell(int row) {
    inRoom_ = true;
    clickBtn_->setEnabled(true);
    isShowLabel_->setHidden(false);
    backView_->setBackgroundColor(Color::clear());
    // The old line goes before a new one is made, so refilling the same cell never stacks two.
    if (dateLine_) {
        dateLine_->removeFromSuperview();
        dateLine_.reset();
    }
    if (mInfo_.isShowMsgDate) {
        // Built with the width the cell has now; layoutSubviews later stretches it to the row's
        // width.
        dateLine_ = IMCellTimeLabelWithCellWidth(static_cast<int>(bounds().width()),
                                                 mInfo_.mTDDate.value_or(""));
        backView_->addSubview(dateLine_);
    }
    // getSelectNum subtracts the same offset: row 4 is stored as 1234504 and comes back as 4.
    clickBtn_->setTag(row + kOpenTagOffset);
    fill(mInfo_.mQueState.value_or(""), mInfo_.mICTOptime.value_or(""),
         mInfo_.mICTProcessor.value_or(""), mInfo_.mQueStype.value_or(""));
}

void TDNPTaskCell::fill(const std::string& stage, const std::string& time, const std::string& handlers,
                        const std::string& files) {
    // An unknown stage keeps the line's own caption.
    statusLabel_->setText(businessStageName(stage).value_or(kStagePlaceholder));
    // A time of another shape leaves this label empty rather than showing the raw text.
    timeLabel_->setText(slashDate(time));
    handleLabel_->setText(handlers);
    fileNameLabel_->setText("附件: " + files);
    setNeedsLayout();
}

void TDNPTaskCell::getSelectNum(const ui::Button& button) {
    // Looked up at tap time, so the callback may be set after the row is filled.
    if (gotoTaskDetail_)
        gotoTaskDetail_(button.tag() - kOpenTagOffset);
}

void TDNPTaskCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    backView_->setFrame({0, 0, w, h});
    // In the list the box spans the full width and leaves 5 at the bottom; in the room it keeps 20
    // at the sides and 5 above and below.
    Rect info = inRoom_ ? Rect{20, 5, w - 40, h - 10} : Rect{0, 0, w, h - 5};
    if (inRoom_ && dateLine_) {
        dateLine_->setFrame({0, 0, w, 30});
        // With a date line a 160 high row gives a box from 25 to 155, 130 high.
        info = {20, 25, w - 40, h - 30};
    }
    infoView_->setFrame(info);
    const double iw = info.width();
    statusLabel_->setFrame({12, 10, iw - 110, 22});
    isShowLabel_->setFrame({iw - 100, 10, 88, 22});
    timeCaption_->setFrame({12, 40, 60, 20});
    timeLabel_->setFrame({72, 40, iw - 84, 20});
    handleCaption_->setFrame({12, 64, 60, 20});
    handleLabel_->setFrame({72, 64, iw - 84, 20});
    fileNameLabel_->setFrame({12, 88, iw - 24, 20});
    clickBtn_->setFrame({0, 0, iw, info.height()});
}

}  // namespace projects
