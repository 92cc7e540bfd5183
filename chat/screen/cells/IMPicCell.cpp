/*
 * Shows a picture message as a size line above a thumbnail, inside a bubble that is sized from
 * both. The creator sets the picture and the size text first, because beganToLayout derives the
 * frames from them. That call fills the controls through beganTosSetCell and then computes the
 * frames; showThumbnail swaps the picture later without touching the frames.
 */
#include "chat/screen/cells/IMPicCell.h"

#include "platform/ui/TextMeasurer.h"

namespace {

constexpr double kFadedAlpha = 0.6;

}  // namespace

ui::Size IMPicCell::thumbnailBox(const ui::Image& thumbnail) {
    const double w = thumbnail.width();
    const double h = thumbnail.height();
    // Only the comparison of the sides counts, not their ratio: 400 x 300 and 2000 x 300 both get
    // 130 x 100. Equal sides fall through to the square.
    if (h > w)
        return {100, 130};
    if (w > h)
        return {130, 100};
    return {100, 100};
}

ui::Font IMPicCell::sizeFont() { return ui::Font::system(12); }

IMPicCell::IMPicCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      bubble_(std::make_shared<ui::ImageView>(ui::Rect{65, 30, 120, 121})),
      imageButton_(std::make_shared<ui::Button>(ui::Rect{80, 44, 100, 100})),
      dataLabel_(std::make_shared<ui::Label>(ui::Rect{80, 30, 100, 14})),
      status_(std::make_shared<ui::Label>(ui::Rect{65, 150, 100, 14})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})) {
    imageButton_->setTag(kIMCellBodyTag);
    imageButton_->setClipsToBounds(true);
    imageButton_->setCornerRadius(3);
    imageButton_->setAdjustsImageWhenHighlighted(false);
    dataLabel_->setFont(sizeFont());
    dataLabel_->setTextColor(ui::Color::rgb255(110, 110, 110));
    dataLabel_->setBackgroundColor(ui::Color::clear());
    setUpStatusViews(*status_, *activity_, *fail_);
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bubble_, dataLabel_, imageButton_, status_, activity_, avatar_, fail_})
        content_->addSubview(view);
}

bool IMPicCell::isSendingOrFailed() const {
    const std::string status = field(mInfo().mMessageStatus);
    // "0" is a message still being sent, "4" a failed one.
    return status == "0" || status == "4";
}

void IMPicCell::showThumbnail(ui::Image picture, bool fullOpacity) {
    // The picture is kept as well as shown, since the next fill step reads it again. The box for
    // its shape is worked out at the next beganToLayout.
    messagePic_ = std::move(picture);
    imageButton_->setBackgroundImage(messagePic_);
    // fullOpacity overrides the fading until the next fill step, which goes by the status alone.
    imageButton_->setAlpha(fullOpacity || !isSendingOrFailed() ? 1.0 : kFadedAlpha);
}

void IMPicCell::beganTosSetCell() {
    makeGestures(*imageButton_);
    imageButton_->setBackgroundImage(messagePic_);
    imageButton_->setAlpha(isSendingOrFailed() ? kFadedAlpha : 1.0);
    isShowUserOrg_ = showsNameLine();
    bubble_->setImage(bubbleImage(isOwn()));
    dataLabel_->setText(sizeText_);
    applyStatusLine();
    applySendingState();
}

void IMPicCell::beganToLayout() {
    const double width = beginLayout();
    // The fill step decides isShowUserOrg_, which the received branch below needs.
    beganTosSetCell();
    layoutDateLine(width);
    layoutAvatar(avatar_, width);

    const ui::Size box = thumbnailBox(messagePic_);
    const double pw = box.width;
    const double ph = box.height;
    // Measured with the label's own font, so the picture starts right under the size line.
    const double d = ui::TextMeasurer::current().size(sizeText_, sizeFont()).height;
    if (isOwn()) {
        const double ax = avatar_->frame().x();
        // For a landscape picture and an avatar at 265 the bubble spans 105 to 255, and the
        // picture 110 to 240. The height adds 7 points below the picture.
        const ui::Rect bubble{ax - pw - 30, 30, pw + 20, ph + d + 7};
        bubble_->setFrame(bubble);
        dataLabel_->setFrame({ax - pw - 25, 30, pw, d});
        imageButton_->setFrame({ax - pw - 25, 30 + d, pw, ph});
        fail_->setFrame({bubble.x() - 30, 30 + bubble.height() / 2 - 10.5, 21, 21});
        activity_->setCenter(imageButton_->frame().center());
        if (nameView_)
            nameView_->setHidden(true);
    } else if (isReceived()) {
        const double bubbleY = placeNameLine(isShowUserOrg_, 73, 5);
        const ui::Rect bubble{65, bubbleY, pw + 20, ph + d + 7};
        bubble_->setFrame(bubble);
        dataLabel_->setFrame({bubble.x() + 15, bubble.y() + 2, pw, d});
        // Received content starts 2 points lower with 1 more under the size line, which leaves 4
        // of the 7 spare points below the picture.
        imageButton_->setFrame({bubble.x() + 15, bubble.y() + 2 + d + 1, pw, ph});
        fail_->setFrame({0, 5, 21, 21});
        activity_->setCenter({10, 15});
    }
    layoutContentView(width);
    hideStatusViews();
}
