/*
 * Provides the layout steps that the concrete chat cells combine in beganToLayout, plus the small
 * redraws that happen between layouts. beginLayout comes first because it settles the row width
 * that the cell hands on to the later steps; these read the message record in info_ and place
 * views inside content_, while the date line hangs on the cell itself. Status views, buttons and
 * bubble are reached through virtual getters that may return null, so a step skips what a kind of
 * cell lacks. Avatars, name lines and texts come from chatCellServices().
 */
#include "chat/screen/cells/ChatCell.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/IMCellViews.h"
#include "chat/screen/cells/MyViewSingleton.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

// A chat cell belongs to one row and is never handed to another, so it
// carries no reuse identifier: the table lets it go once it leaves the
// screen instead of pooling it for a reuse that never comes.
ChatCell::ChatCell(std::string /*kind*/)
    : ui::TableViewCell(Style::Default, std::string()),
      content_(std::make_shared<ui::View>(ui::Rect{0, 0, kIMCellPhoneWidth, 60})),
      readView_(std::make_shared<ui::View>(ui::Rect{0, 0, 12, 12})) {
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(SelectionStyle::None);
    content_->setBackgroundColor(ui::Color::clear());
    readView_->setHidden(true);
    content_->addSubview(readView_);
    addSubview(content_);
}

ChatCell::~ChatCell() = default;

double ChatCell::cellWidthForComeFrom(const std::optional<std::string>& comeFrom) {
    if (!comeFrom || *comeFrom == "iPhone")
        return kIMCellPhoneWidth;
    if (*comeFrom == "iPad_ChatView")
        return kIMCellPadChatWidth;
    if (*comeFrom == "iPad_ChatLogsView")
        return kIMCellPadLogsWidth;
    double value = 0;
    const char* begin = comeFrom->data();
    const char* end = begin + comeFrom->size();
    // The whole text has to be a finite number: "500" gives 500 and "200" is raised to 320, while
    // "500pt" stops short of the end and falls back to 320. "inf" and "nan" do parse, so isfinite
    // has to turn them away.
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end || !std::isfinite(value))
        return kIMCellPhoneWidth;
    return std::max(value, kIMCellPhoneWidth);
}

std::string ChatCell::comeFromForTableWidth(double tableWidth) {
    if (tableWidth <= kIMCellPhoneWidth)
        return "iPhone";
    char text[64];
    // The text must read back as a number in cellWidthForComeFrom, so it carries no unit. Rounding
    // can move the width by up to half a point: 413.6 becomes "414".
    std::snprintf(text, sizeof text, "%.0f", tableWidth);
    return text;
}

double ChatCell::beginLayout() {
    width_ = cellWidthForComeFrom(comeFrom_);
    // Only the height survives from the old frame, so it must be set before the layout starts.
    setFrame({0, 0, width_, frame().height()});
    bringSubviewToFront(content_.get());
    return width_;
}

void ChatCell::makeGestures(ui::View& target) {
    // Without this a second layout would leave two long presses on the bubble. The old one is
    // taken off the view passed in now, so a cell has to pass the same target each time.
    if (longPress_)
        target.removeGestureRecognizer(longPress_.get());
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(kIMCellLongPressSeconds);
    target.addGestureRecognizer(longPress_);
    if (tapReadList_)
        readView_->removeGestureRecognizer(tapReadList_.get());
    tapReadList_ = std::make_shared<ui::TapGestureRecognizer>();
    readView_->addGestureRecognizer(tapReadList_);
}

void ChatCell::layoutDateLine(double width) {
    // The old line goes before the flag is checked, so a new layout neither doubles it nor keeps
    // one the record no longer asks for.
    if (dateLine_) {
        dateLine_->removeFromSuperview();
        dateLine_.reset();
    }
    if (!info_.isShowMsgDate)
        return;
    dateLine_ = IMCellTimeLabelWithCellWidth(static_cast<int>(width), field(info_.mTDDate));
    addSubview(dateLine_);
}

void ChatCell::layoutAvatar(const std::shared_ptr<ui::Button>& avatar, double width) {
    if (!avatar)
        return;
    if (isOwn()) {
        // Both sides keep a 10-point margin: at width 320 an own avatar runs from x 265 to 310, a
        // received one starts at 10. The y of 30 counts within content_, which moves up by 20 when
        // there is no date line, so the avatar then shows at 10.
        avatar->setFrame({width - 55, 30, kIMCellAvatarSide, kIMCellAvatarSide});
        avatar->setBackgroundImage(myAvatar_);
    } else if (isReceived()) {
        avatar->setFrame({10, 30, kIMCellAvatarSide, kIMCellAvatarSide});
        chatCellServices().loadAvatar(avatar, field(info_.mPhoneJID));
    }
}

bool ChatCell::showsNameLine() const {
    // A record without a mode equals neither text, so it gets no name line.
    return isReceived() && (info_.mMode == std::optional<std::string>("room") ||
                            info_.mMode == std::optional<std::string>("chat"));
}

ui::View* ChatCell::ensureNameLine() {
    if (!nameView_) {
        // A null answer is not remembered, so the next layout asks again. A line once made is kept
        // even if the JID in the record changes, which relies on the cell staying with one row.
        nameView_ = chatCellServices().nameLine(field(info_.mPhoneJID));
        if (nameView_)
            content_->addSubview(nameView_);
    }
    return nameView_.get();
}

double ChatCell::placeNameLine(bool show, double x, double gap) {
    if (!show) {
        if (nameView_)
            nameView_->setHidden(true);
        return 30;
    }
    ui::View* name = ensureNameLine();
    if (!name)
        return 30;
    const ui::Rect r = name->frame();
    name->setFrame({x, 30, r.width(), r.height()});
    name->setHidden(false);
    return name->frame().maxY() + gap;
}

void ChatCell::setUpStatusViews(ui::Label& status, ui::ActivityIndicatorView& activity,
                                ui::Button& resend) {
    status.setTag(kIMCellStatusLabelTag);
    status.setBackgroundColor(ui::Color::clear());
    status.setHidden(true);
    activity.setTag(kIMCellActivityTag);
    activity.setHidesWhenStopped(true);
    resend.setTag(kIMCellResendButtonTag);
    resend.setImage(media::ImageResources::shared().imageNamed("IM-Failed.png"));
    resend.setHidden(true);
}

ui::Size ChatCell::applyStatusLine() {
    const ui::Font font = ui::Font::system(10);
    // The label gets the same font that measures the sample below, so the returned size fits what
    // the label draws. Received messages keep whatever text the label had.
    if (ui::Label* label = statusLabel()) {
        label->setFont(font);
        if (isOwn()) {
            const std::string status = field(info_.mMessageStatus);
            label->setText(
                chatCellServices().statusText(status, field(info_.mMode), field(info_.mFrom)));
            label->setTextColor(getIMSendStatusColor(status));
        }
    }
    // The size comes from a fixed localized sample and not from the current status text, so the
    // room it reserves does not change as the status does.
    const std::string sample = chatCellServices().localized("IM_Text_Desc_Label_Size");
    return ui::TextMeasurer::current().size(sample, font);
}

void ChatCell::applySendingState() {
    const std::string status = field(info_.mMessageStatus);
    if (ui::ActivityIndicatorView* spinner = sendingIndicator()) {
        // Any status other than "0", an empty one included, stops the spinner, which also hides it
        // because the set-up steps turn on hidesWhenStopped.
        if (status == "0")
            spinner->startAnimating();
        else
            spinner->stopAnimating();
    }
    if (ui::Button* resend = resendButton()) {
        const bool failed = status == "4";
        resend->setEnabled(failed);
        resend->setHidden(!failed);
    }
}

void ChatCell::layoutContentView(double width, bool flexibleHeight) {
    const double height = frame().height();
    content_->setFrame({0, info_.isShowMsgDate ? 0.0 : -20.0, width, height});
    // Flexible margins on both sides let the content keep its width when the cell is resized
    // later; the flexible height makes it follow the cell's.
    unsigned mask = ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin;
    if (flexibleHeight)
        mask |= ui::Autoresizing::FlexibleHeight;
    content_->setAutoresizingMask(mask);
}

void ChatCell::hideStatusViews() {
    readView_->setHidden(true);
    if (ui::Label* label = statusLabel())
        label->setHidden(true);
}

void ChatCell::showSendingStatus(const std::string& status) {
    // The record is updated first because applySendingState reads the status from there. The
    // label's text and colour are not refreshed here; that happens in applyStatusLine.
    info_.mMessageStatus = status;
    applySendingState();
    hideStatusViews();
}

// Differs from setUpStatusViews only in leaving the status label's background colour alone.
void ChatCell::prepareStatusViews(ui::Label& status, ui::ActivityIndicatorView& activity,
                                  ui::Button& resend) {
    status.setTag(kIMCellStatusLabelTag);
    status.setHidden(true);
    activity.setTag(kIMCellActivityTag);
    activity.setHidesWhenStopped(true);
    resend.setTag(kIMCellResendButtonTag);
    resend.setImage(media::ImageResources::shared().imageNamed("IM-Failed.png"));
    resend.setHidden(true);
}

void ChatCell::showPressedBubble(bool pressed) {
    ui::ImageView* bubble = ipcImageView();
    const std::string style = field(info_.mStyle);
    if (!bubble || (style != "2" && style != "7"))
        return;
    if (!pressed) {
        // The resting picture is fetched anew, so no copy of the earlier image has to be kept. It
        // uses the same caps as the pressed one, so both stretch alike and the bubble keeps its
        // shape.
        bubble->setImage(bubbleImage(isOwn()));
        return;
    }
    auto& holder = MyViewSingleton::instance();
    const ui::Image& picture = isOwn() ? holder.IMBubbleRPress() : holder.IMBubbleLPress();
    bubble->setImage(picture.stretchableImage(kIMBubbleLeftCap, kIMBubbleTopCap));
}

ui::Image ChatCell::bubbleImage(bool own, double topCap) {
    auto& holder = MyViewSingleton::instance();
    const ui::Image& picture = own ? holder.IMBubbleR() : holder.IMBubbleL();
    return picture.stretchableImage(kIMBubbleLeftCap, topCap);
}
