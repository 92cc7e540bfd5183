/*
 * Draws a chat row holding one expression, either playing or as a still first frame. beganToLayout
 * drives a drawing: it places the avatar, lets beganToSetExpCell choose and fill the picture view,
 * then sets the frames. The two steps share expWidth_, which must be set before the picture is
 * placed. Whether gif_ exists is what marks a playing row, so a still row has to clear it. Both
 * kinds of picture get their gestures anew on each drawing.
 */
#include "chat/screen/cells/IMExpCell.h"

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kLoadingPicture = "IM-exp-loading.png";

}  // namespace

// The zero-origin frames are placeholders until layout runs. gif_ stays null here, because it is
// made only for a row that plays.
IMExpCell::IMExpCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      png_(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 40, 40})),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 0, 21, 21})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      status_(std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 10})) {
    png_->setTag(kIMExpStillViewTag);
    png_->setContentMode(ui::ContentMode::ScaleAspectFit);
    prepareStatusViews(*status_, *activity_, *fail_);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             png_, avatar_, fail_, activity_, status_})
        content_->addSubview(view);
}

double IMExpCell::getEXP_H() {
    return ui::Screen::main().bounds().width() <= 320 ? 40 : 50;
}

double IMExpCell::realHeightFor(const std::string& name) {
    // A GIF is 40 * 0.8 = 32 high on a 320 wide screen and 50 * 0.8 = 40 on a wider one. The
    // ending is matched by case, so "A.GIF" gets the full height.
    return name.ends_with(".gif") ? getEXP_H() * getEXPPercent() : getEXP_H();
}

ui::View& IMExpCell::expressionView() const {
    // The casts give both branches one type, so the result is a reference to the view itself.
    return gif_ ? static_cast<ui::View&>(*gif_) : static_cast<ui::View&>(*png_);
}

void IMExpCell::attachGestures(ui::View& target) {
    target.setUserInteractionEnabled(true);
    makeGestures(target);
    // A cell is drawn many times. Without removing the old recognizer, a reused view would collect
    // several and post the notice once for each.
    if (tap_ && tap_->view())
        tap_->view()->removeGestureRecognizer(tap_.get());
    tap_ = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) {
        tapShowGifView();
    });
    target.addGestureRecognizer(tap_);
}

void IMExpCell::createGifImageView() {
    // Each call starts from a fresh view, so nothing of an earlier row's animation is carried
    // over.
    if (gif_) {
        gif_->removeFromSuperview();
        gif_.reset();
    }
    auto& services = chatCellServices();
    const std::string name = field(mInfo().mBigImageOrRecordURL);
    const double height = getRealEXP_H();
    gif_ = std::make_shared<ui::AnimatedImageView>(ui::Rect{0, 0, height, height});
    gif_->setTag(kIMExpGifViewTag);
    gif_->setContentMode(ui::ContentMode::ScaleAspectFit);
    if (auto picture = services.expressionPicture(name)) {
        // Drawn animated once; the row is still from its next reading on.
        services.expressionAnimated(field(mInfo().mMessageID));
        // This refers into picture, so the width must be worked out before the move below. A 124 x
        // 60 frame drawn 32 high becomes about 66.1 wide; a frame without height falls back to a
        // square.
        const auto& first = picture->frames.front();
        expWidth_ = first.height() > 0 ? first.width() * height / first.height() : height;
        gif_->setAnimation(std::move(*picture));
        gif_->startAnimating();
    } else {
        // The message is not reported as animated on this path, so the row keeps its "YES" and can
        // still play once the pack is there.
        services.requestExpressionPack(field(mInfo().mMessageID), name);
        gif_->setImage(media::ImageResources::shared().imageNamed(kLoadingPicture));
        expWidth_ = height;
    }
    content_->addSubview(gif_);
    // The still view is hidden, not removed, so that a later still row in this cell can show it
    // again.
    png_->setHidden(true);
    attachGestures(*gif_);
}

// Only the exact value "YES" plays; a missing or different value draws the still picture.
void IMExpCell::beganToSetExpCell() {
    if (mInfo().mSmallImageURL == std::optional<std::string>("YES")) {
        createGifImageView();
    } else {
        // A reused cell may still hold the last row's animation. expressionView and isAnimatedRow
        // test gif_, so leaving it would send the layout to the wrong view.
        if (gif_) {
            gif_->removeFromSuperview();
            gif_.reset();
        }
        auto& services = chatCellServices();
        const std::string name = field(mInfo().mBigImageOrRecordURL);
        const double height = getRealEXP_H();
        png_->setHidden(false);
        if (auto picture = services.expressionPicture(name)) {
            // A GIF gives just its first frame here, with the same width rule as the playing row.
            const auto& first = picture->frames.front();
            png_->setImage(first);
            expWidth_ = first.height() > 0 ? first.width() * height / first.height() : height;
        } else {
            services.requestExpressionPack(field(mInfo().mMessageID), name);
            png_->setImage(media::ImageResources::shared().imageNamed(kLoadingPicture));
            expWidth_ = height;
        }
        attachGestures(*png_);
    }
    applySendingState();
}

void IMExpCell::beganToLayout() {
    const double width = beginLayout();
    layoutDateLine(width);
    layoutAvatar(avatar_, width);
    // Must come after layoutAvatar has run and before any frame is set, as it renews expWidth_ and
    // decides which view expressionView returns.
    beganToSetExpCell();
    const double height = getRealEXP_H();
    ui::View& picture = expressionView();
    if (isOwn()) {
        // With the avatar at x 265 and a picture 40 x 40, the picture starts at 200. The spinner
        // centres on (180, 50) and the resend button on (180.5, 50.5), so both use the same spot.
        const double x = avatar_->frame().x() - expWidth_ - 25;
        picture.setFrame({x, 30, expWidth_, height});
        png_->setFrame(picture.frame());
        activity_->setCenter({x - 20, height / 2 + 30});
        fail_->setFrame({x - 30, height / 2 + 20, 21, 21});
    } else {
        double top = 30;
        if (showsNameLine()) {
            if (ui::View* nameLine = ensureNameLine()) {
                nameLine->setFrame({70, 30, nameLine->frame().width(), nameLine->frame().height()});
                top = nameLine->frame().height() + 35;
            }
        }
        picture.setFrame({70, top, expWidth_, height});
        png_->setFrame(picture.frame());
        // applySendingState has already run for this row, so the button is hidden after it.
        fail_->setHidden(true);
    }
    layoutContentView(width);
    hideStatusViews();
}

void IMExpCell::tapShowGifView() {
    // The record is read at the moment of the tap, so a reused cell reports the row it shows now.
    foundation::NotificationCenter::defaultCenter().post(
        kGotoShowGifNotice, foundation::Json{{"name", field(mInfo().mBigImageOrRecordURL)},
                                             {"desc", field(mInfo().mBigImaggOrRecordName)},
                                             {"ID", field(mInfo().mMessageID)}});
}
