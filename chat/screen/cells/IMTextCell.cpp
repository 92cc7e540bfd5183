/*
 * Lays out one text message as a bubble in a chat row. The static functions work from the record
 * and the services alone: displayText gives the text to draw, while wholeTextField picks the
 * stored field that isCut and wholeText decode. The constructor builds the lasting views once;
 * beganToLayout then fills them for the current record, with a new text label at each layout.
 * Measuring comes before placing, because the bubble, status line, resend button and spinner take
 * their places from the size of the text.
 */
#include "chat/screen/cells/IMTextCell.h"

#include <algorithm>

#include "app/ChatLongText.h"
#include "chat/screen/cells/ChatCellServices.h"
#include "chat/screen/cells/XLASBasicHTMLParser.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kShakeText = "窗口抖动";
constexpr const char* kUnknownKindText = "Error，无法显示此消息!";
// Serves as the localization key too; displayText appends the update page address after the
// localized text, so the address is not part of the key.
constexpr const char* kUpdateHintKey =
    "您当前使用的客户端版本过低，无法支持此功能的使用，请点击连接到更新至最新版本：";
// Links carrying this marker start a video conference, which this app does not
// hold; they are not followed.
constexpr std::string_view kVideoConfMarker = "/e0c9a7f3d2b84615?";
// Widens the bubble and shifts the text by the same amount. With a text 60 wide, an own shake
// bubble is 60 + 26 + 40 = 126 wide; the logo covers x 12 to 42 and the text starts at 48.
constexpr double kShakeExtraWidth = 40;

ui::Image picture(const char* name) {
    return media::ImageResources::shared().imageNamed(name);
}

}  // namespace

IMTextCell::IMTextCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      bubble_(std::make_shared<ui::ImageView>(ui::Rect{65, 30, 100, 50})),
      gestureView_(std::make_shared<ui::View>(ui::Rect{65, 30, 100, 50})),
      status_(std::make_shared<ui::Label>(ui::Rect{65, 80, 100, 14})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(
          ui::ActivityIndicatorView::Style::Gray)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})),
      shakeLogo_(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 30, 30})),
      wholeText_(std::make_shared<ui::Button>(ui::Rect{0, 0, kWholeTextWidth, 0})) {
    wholeText_->setTitle(chattext::kWholeTextTitle);
    wholeText_->setTitleColor(ui::Color::rgb255(40, 110, 200));
    wholeText_->titleLabel()->setFont(ui::Font::system(15));
    wholeText_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    wholeText_->setHidden(true);
    // A child of the gesture view, so its frame is in the bubble's coordinates, like that of the
    // text label.
    gestureView_->addSubview(wholeText_);
    gestureView_->setBackgroundColor(ui::Color::clear());
    gestureView_->setTag(kIMCellBodyTag);
    status_->setTag(kIMCellStatusLabelTag);
    status_->setBackgroundColor(ui::Color::clear());
    status_->setHidden(true);
    activity_->setTag(kIMCellActivityTag);
    activity_->setHidesWhenStopped(true);
    fail_->setTag(kIMCellResendButtonTag);
    fail_->setImage(picture("IM-Failed.png"));
    fail_->setHidden(true);
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    shakeLogo_->setHidden(true);
    // Added from back to front: the bubble picture lies under the logo and under the clear gesture
    // view that carries the text.
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{bubble_, shakeLogo_, gestureView_,
                                                          status_, activity_, avatar_, fail_})
        content_->addSubview(view);
}

// A missing style or subtype counts as an empty string and so is no shake.
bool IMTextCell::isShakeMsg(const MessageInfo& info) {
    const std::string style = info.mStyle.value_or("");
    return style == "22" || (style == "1001" && info.mQueSubtype.value_or("") == "7");
}

// Separates "no text of its own" from "empty text": a shake, the update hint or an unknown kind
// gives nullopt, while a text kind whose field is absent gives an empty string. A kind added to
// displayText with a text of the message belongs here too, or it can never be cut or opened whole.
std::optional<std::string> IMTextCell::wholeTextField(const MessageInfo& info) {
    const std::string style = info.mStyle.value_or("");
    if (style == "1")
        return info.mMessage.value_or("");
    if (style == "1001") {
        const std::string subtype = info.mQueSubtype.value_or("");
        if (subtype == "1" || subtype == "51")
            return info.mMessage.value_or("");
        return std::nullopt;
    }
    if (style == "14" || style == "15")
        return info.mBigImageOrRecordURL.value_or("");
    return std::nullopt;
}

std::optional<std::string> IMTextCell::wholeText(const MessageInfo& info,
                                                 ChatCellServices& services) {
    auto field = wholeTextField(info);
    if (!field)
        return std::nullopt;
    return services.decodeText(*field);
}

// Tests the length twice. The stored form is checked first, so a short text costs no decoding;
// then the part that would be shown is decoded and must itself be long, since the stored length
// alone does not settle it.
bool IMTextCell::isCut(const MessageInfo& info, ChatCellServices& services) {
    const auto field = wholeTextField(info);
    if (!field || !chattext::isLong(*field))
        return false;
    return chattext::isLong(
        services.decodeText(std::string(chattext::storedPartToDecode(*field))));
}

std::string IMTextCell::displayText(const MessageInfo& info, ChatCellServices& services) {
    const std::string style = info.mStyle.value_or("");
    // A long text shows its beginning: only that part is decoded.
    const auto decoded = [&](const std::optional<std::string>& text) {
        // An absent field is treated as an empty text. The view points into the record, which
        // outlives this call.
        const std::string_view stored = text ? std::string_view(*text) : std::string_view();
        return chattext::shownText(
            services.decodeText(std::string(chattext::storedPartToDecode(stored))));
    };
    if (style == "1001") {
        const std::string subtype = info.mQueSubtype.value_or("");
        if (subtype == "1" || subtype == "51")
            return decoded(info.mMessage) + " ";
        if (subtype == "7")
            return kShakeText;
        // Other question subtypes show an empty bubble, not the error text.
        return {};
    }
    if (style == "1")
        return decoded(info.mMessage) + " ";
    if (style == "10")
        return services.localized(kUpdateHintKey) + kIMUpdatePageAddress;
    if (style == "14" || style == "15")
        return decoded(info.mBigImageOrRecordURL);
    if (style == "22")
        return kShakeText;
    return kUnknownKindText;
}

void IMTextCell::beganToLayout() {
    ChatCellServices& services = chatCellServices();
    const double width = beginLayout();
    const bool shake = isShakeMsg();
    const bool own = isOwn();

    shakeLogo_->setHidden(!shake);
    if (shake)
        shakeLogo_->setImage(picture(own ? "TDShakeCellLogoR.png" : "TDShakeCellLogoL.png"));

    makeGestures(*gestureView_);

    bubble_->setImage(bubbleImage(own));
    layoutDateLine(width);
    layoutAvatar(avatar_, width);

    // The label is rebuilt at each layout, so the earlier one has to leave the gesture view first
    // or two texts would overlap. Pointers got from textLabel() before this point must not be
    // kept.
    if (text_)
        text_->removeFromSuperview();
    text_ = std::make_shared<ui::AttributedLabel>(ui::Rect{10, 5, 180, 40});
    text_->setBackgroundColor(ui::Color::clear());
    text_->setNumberOfLines(0);
    text_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    text_->setLinkDetection(ui::LinkDetection::All);
    // The marker may stand anywhere in the address and is tested first, so such a link is refused
    // even if the parser would call it openable.
    text_->setShouldFollowLink([](const std::string& url) {
        if (url.find(kVideoConfMarker) != std::string::npos)
            return false;
        return XLASBasicHTMLParser::isOpenableLink(url);
    });
    ui::AttributedString text =
        services.markupParser()->attributedText(displayText(mInfo(), services));
    ui::ParagraphStyle paragraph;
    paragraph.alignment = ui::TextAlignment::Left;
    paragraph.lineBreakMode = ui::LineBreakMode::CharWrap;
    paragraph.lineSpacing = 3;
    text.setFont(text.fullRange(), ui::Font::system(15));
    text.setParagraphStyle(text.fullRange(), paragraph);
    // Has to come before the text is moved into the label, and after font and paragraph style are
    // set, since both change the measured size.
    const ui::Size measured = ui::TextMeasurer::current().size(text, services.textMaxWidth());
    text_->setAttributedText(std::move(text));
    gestureView_->addSubview(text_);
    content_->bringSubviewToFront(gestureView_.get());
    const bool cut = isCut(mInfo(), services);
    wholeText_->setHidden(!cut);
    // Zero when the text is not cut, so the bubble heights below need no separate case.
    const double wholeLine = cut ? chattext::kWholeTextLineHeight : 0;

    const ui::Size sample = applyStatusLine();
    applySendingState();

    // Horizontal sums below are 8 on the plain side of the text plus 18 on the side facing the
    // avatar, 26 in all; vertical ones are 14 above and 14 below, 28 in all.
    const double shakeWidth = shake ? kShakeExtraWidth : 0;
    const double textHeight = measured.height;
    if (own) {
        // An own bubble is at least as wide as the status line needs, because that line sits under
        // it.
        const double textWidth = std::max(measured.width, sample.width);
        // Works back from the avatar and leaves a gap of 10. With the avatar at x 265 and a text
        // 100 wide, the bubble starts at 265 - 100 - 36 = 129, is 126 wide and ends at 255.
        const double bubbleX = avatar_->frame().x() - textWidth - 36 - shakeWidth;
        const ui::Rect bubble{bubbleX, 30, textWidth + 26 + shakeWidth,
                              textHeight + 28 + wholeLine};
        bubble_->setFrame(bubble);
        gestureView_->setFrame(bubble);
        shakeLogo_->setFrame({bubble.x() + 12, bubble.y() + 7, 30, 30});
        text_->setFrame({8 + shakeWidth, 14, textWidth, textHeight});
        wholeText_->setFrame({8, 14 + textHeight, kWholeTextWidth, wholeLine});
        // Button and spinner share one centre, 14.5 left of the bubble and halfway down it: -25
        // plus half of 21 gives -14.5.
        fail_->setFrame({bubble.x() - 25, 30 + bubble.height() / 2 - 10.5, 21, 21});
        activity_->setCenter({bubble.x() - 14.5, 30 + bubble.height() / 2});
        status_->setFrame({bubble.x(), bubble.maxY() + 2, bubble.width() - 18, sample.height});
        readView_->setFrame({bubble.x() - 14, bubble.maxY() + 2, 12, 12});
    } else if (isReceived()) {
        // The bubble's top comes from the name line, so a row that shows a sender's name can place
        // it lower; own bubbles start at a fixed 30.
        const double bubbleY = placeNameLine(showsNameLine(), 73, 8);
        const ui::Rect bubble{65, bubbleY, measured.width + 26 + shakeWidth,
                              textHeight + 28 + wholeLine};
        bubble_->setFrame(bubble);
        gestureView_->setFrame(bubble);
        shakeLogo_->setFrame({bubble.x() + 20, bubble.y() + 7, 30, 30});
        // Mirrors the own side: the wider inset of 18 is now on the left, towards the avatar.
        text_->setFrame({18 + shakeWidth, 14, measured.width, textHeight});
        wholeText_->setFrame({18, 14 + textHeight, kWholeTextWidth, wholeLine});
        fail_->setFrame({0, 5, 21, 21});
        activity_->setCenter({10.5, 15});
        status_->setFrame({bubble.x() + 18, bubble.maxY() + 2, bubble.width() - 18, 14});
    }

    // Runs after both branches, once the frames are final.
    layoutContentView(width);
    hideStatusViews();
}
