/*
 * Draws a centred dark plate that holds either a notice text or a line about a phone call.
 * beganToLayout renews the plate's gestures, drops the previous notice label and then picks
 * layoutNotice or layoutCall by the record's sender value. The call controls live as long as the
 * cell and are hidden or shown by those two methods, while the notice label is made anew for each
 * notice. Everything inside the plate is placed relative to it, so centring the plate moves its
 * content along.
 */
#include "chat/screen/cells/IMRoomCell.h"

#include "app/ChatLongText.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace {

const ui::Color kBackingColor = ui::Color::rgb255(61, 61, 63);

// Font, wrapping and alignment have to match what layoutNotice sets on the label, or the measured
// size would not fit the drawn text.
ui::AttributedString noticeText(const std::string& text, ui::TextAlignment alignment) {
    ui::ParagraphStyle paragraph;
    paragraph.alignment = alignment;
    paragraph.lineBreakMode = ui::LineBreakMode::CharWrap;
    ui::TextAttributes attributes;
    attributes.font = ui::Font::system(14);
    attributes.paragraphStyle = paragraph;
    return ui::AttributedString(text, attributes);
}

// Height of the lines that fit within `maxHeight`.
double heightWithin(const ui::TextLayout& layout, double maxHeight) {
    double height = 0;
    for (const ui::TextLine& line : layout.lines) {
        if (line.y + line.height > maxHeight + 1e-9)
            break;
        height = line.y + line.height;
    }
    return height;
}

}  // namespace

IMRoomCell::IMRoomCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      back_(std::make_shared<ui::View>(ui::Rect{50, 30, 220, 30})),
      roomLabel_(std::make_shared<ui::Label>(ui::Rect{10, 3, 70, 25})),
      left_(std::make_shared<ui::ImageView>(ui::Rect{90, 3, 25, 25})),
      right_(std::make_shared<ui::ImageView>(ui::Rect{152, 3, 25, 25})),
      phone_(std::make_shared<ui::ImageView>(ui::Rect{125, 7, 17, 17})) {
    back_->setTag(kIMCellBodyTag);
    roomLabel_->setFont(ui::Font::system(13));
    roomLabel_->setTextColor(ui::Color::white());
    roomLabel_->setBackgroundColor(ui::Color::clear());
    for (const auto& avatar : {left_, right_}) {
        avatar->setCornerRadius(3);
        avatar->setClipsToBounds(true);
    }
    phone_->setImage(media::ImageResources::shared().imageNamed("Sip-Make-Call.png"));
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{roomLabel_, left_, phone_, right_})
        back_->addSubview(view);
    content_->addSubview(back_);
}

void IMRoomCell::beganToLayout() {
    tdStatus_ = mInfo().mQueState;
    const double width = beginLayout();
    layoutDateLine(width);

    // The layout runs again for each record the cell shows, so the old recognizer is taken off
    // first; otherwise they would pile up on the plate.
    if (longPress_)
        back_->removeGestureRecognizer(longPress_.get());
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(kIMCellLongPressSeconds);
    back_->addGestureRecognizer(longPress_);
    // The tap belongs to certain states, so one left from an earlier record is removed before the
    // state is checked.
    if (singleTap_) {
        back_->removeGestureRecognizer(singleTap_.get());
        singleTap_.reset();
    }
    // The question's closing was applied for: the server says "6" in its
    // notice where the list and the chat say "2"; both take the tap.
    if (tdStatus_ == std::optional<std::string>("2") || tdStatus_ == std::optional<std::string>("6")) {
        singleTap_ = std::make_shared<ui::TapGestureRecognizer>();
        back_->addGestureRecognizer(singleTap_);
    }

    back_->setCornerRadius(3);
    back_->setClipsToBounds(true);
    back_->setBackgroundColor(kBackingColor);
    // Removed here and not in layoutNotice, so that a call row also loses the text of a notice
    // shown before it.
    if (notice_) {
        notice_->removeFromSuperview();
        notice_.reset();
    }

    const std::string from = field(mInfo().mFrom);
    // These three sender values are notices; "4" is a call record.
    if (from == "3" || from == "5001" || from == "10035001")
        layoutNotice(width);
    else if (from == "4")
        layoutCall(width);
}

void IMRoomCell::layoutNotice(double width) {
    // The call controls share the plate with the text and would show through it.
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{phone_, left_, right_, roomLabel_})
        view->setHidden(true);
    const ui::TextAlignment alignment =
        field(mInfo().mFrom) == "3" ? ui::TextAlignment::Left : ui::TextAlignment::Center;
    // At most 200 points of lines show: the text's beginning fills them.
    const std::string shown(chattext::prefixOf(field(mInfo().mMessage), chattext::kShownBytes));
    const ui::AttributedString text = noticeText(shown, alignment);
    const ui::TextLayout layout = ui::TextMeasurer::current().layout(text, kNoticeMaxWidth);
    const double w = layout.size.width;
    const double h = heightWithin(layout, kNoticeMaxHeight);

    // The plate is 10 wider than the text on either side and 3 higher above and below. For a width
    // of 320 and text 180 wide it is 200 wide and starts at 60.
    back_->setFrame({width / 2 - (w + 20) / 2, 30, w + 20, h + 6});
    notice_ = std::make_shared<ui::Label>(ui::Rect{10, 3, w, h});
    notice_->setBackgroundColor(ui::Color::clear());
    notice_->setTextColor(ui::Color::white());
    notice_->setFont(ui::Font::system(14));
    // 0 sets no line limit; the label's height alone does the cutting.
    notice_->setNumberOfLines(0);
    notice_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    notice_->setTextAlignment(alignment);
    notice_->setText(shown);
    back_->addSubview(notice_);
    layoutContentView(width, false);
}

void IMRoomCell::layoutCall(double width) {
    ChatCellServices& services = chatCellServices();
    // In a call record this field holds the kind of call, not an address.
    const std::string kind = field(mInfo().mBigImageOrRecordURL);
    const std::string peer = field(mInfo().mPhoneJID);
    const std::string own = services.ownMobile();
    // Undoes the hiding done by layoutNotice when the cell showed a notice before.
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{phone_, left_, right_, roomLabel_})
        view->setHidden(false);
    // The caller stands on the left and the called side on the right: an outgoing call has the own
    // avatar first, an accepted or missed one the peer's.
    if (kind == "Call_Make") {
        services.loadAvatar(left_, own);
        services.loadAvatar(right_, peer);
        roomLabel_->setText(services.localized("语音通话:"));
    } else if (kind == "Call_accept" || kind == "Call_missed") {
        services.loadAvatar(right_, own);
        services.loadAvatar(left_, peer);
        if (kind == "Call_accept") {
            roomLabel_->setText(services.localized("语音通话:"));
        } else {
            roomLabel_->setText(services.localized("未接来电:"));
            phone_->setImage(media::ImageResources::shared().imageNamed("Sip-Make-CallRed.png"));
        }
    }
    roomLabel_->setFrame({10, 3, 70, 25});
    // Each position builds on the one before: 80 + 10 = 90 for the left avatar, 125 for the phone,
    // 152 for the right avatar, which ends at 177.
    left_->setFrame({roomLabel_->frame().maxX() + 10, 3, 25, 25});
    phone_->setFrame({left_->frame().x() + 35, 7, 17, 17});
    right_->setFrame({phone_->frame().x() + 27, 3, 25, 25});
    // 187 is that end plus a margin of 10, and 31 is the avatar's 25 with 3 above and below.
    // Changing a position above means changing these as well.
    back_->setFrame({(width - 187) / 2, 30, 187, 31});
    layoutContentView(width);
}
