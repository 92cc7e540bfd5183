/*
 * Draws one video message row and keeps its bubble in the shape of the preview picture. The
 * constructor builds the view tree once; beginLayoutVideoCell refills it from the current message
 * at each layout. fitBubble sets the container's size and moves what lies inside it, then
 * placeBubble puts the container, avatar and resend button on the side the message belongs to.
 * That order matters, since placing reads the size that fitting left. showPreview repeats the pair
 * for a picture that comes later, with the row width kept from the last layout.
 */
#include "chat/screen/cells/TDVideoCell.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageResources.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SafeName.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMeasurer.h"

namespace {

ui::Image picture(const char* name) { return media::ImageResources::shared().imageNamed(name); }

// The preview a row names, from the picture folder; a name that tries to
// leave the folder is not read.
ui::Image localPreview(const std::string& folder, const std::string& name) {
    // The stored word "kovara" counts as no name, the same as an empty field.
    if (folder.empty() || name.empty() || name == "kovara")
        return {};
    auto path = foundation::safeJoin(folder, name);
    if (!path)
        return {};
    auto bytes = foundation::files::readFile(*path);
    if (!bytes)
        return {};
    auto image = media::decodeImage(*bytes);
    // Bytes that do not decode give a null image, just like a missing file, so the caller has one
    // check to make.
    return image ? *image : ui::Image();
}

}  // namespace

// The frames here are starting values that fitBubble and placeBubble replace. The play mark starts
// centred: (150 - 44) / 2 = 53 across and (232 - 44) / 2 = 94 down.
TDVideoCell::TDVideoCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      container_(std::make_shared<ui::View>(ui::Rect{75, 52, kContainerWidth, kContainerHeight})),
      preview_(std::make_shared<ui::ImageView>(ui::Rect{0, 0, kContainerWidth, kContainerHeight})),
      play_(std::make_shared<ui::ImageView>(
          ui::Rect{(kContainerWidth - 44) / 2, (kContainerHeight - 44) / 2, 44, 44})),
      size_(std::make_shared<ui::Label>(ui::Rect{6, kContainerHeight - 26, 60, 18})),
      spinner_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White)),
      resend_(std::make_shared<ui::Button>(ui::Rect{0, 0, 26, 26})),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 35, 45, 45})) {
    container_->setBackgroundColor(ui::Color::clear());
    container_->setTag(kIMCellBodyTag);
    preview_->setContentMode(ui::ContentMode::ScaleAspectFill);
    preview_->setBorderColor(ui::Color::white());
    preview_->setBorderWidth(2);
    preview_->setCornerRadius(9);
    // Aspect fill lets the picture run past the view on one axis; without clipping it would spill
    // out of the border and the rounded corners.
    preview_->setClipsToBounds(true);
    preview_->setBackgroundColor(ui::Color::rgb255(60, 60, 64));
    play_->setImage(picture("TDVideoPlay.png"));
    size_->setFont(ui::Font::system(11));
    size_->setTextColor(ui::Color::white());
    size_->setTextAlignment(ui::TextAlignment::Center);
    size_->setBackgroundColor(ui::Color::white(0.35, 0.85));
    size_->setCornerRadius(9);
    size_->setClipsToBounds(true);
    spinner_->setTag(kIMCellActivityTag);
    spinner_->setHidesWhenStopped(true);
    spinner_->setCenter({kContainerWidth / 2, kContainerHeight / 2});
    resend_->setTag(kIMCellResendButtonTag);
    resend_->setImage(picture("IM-Failed.png"));
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    // Later subviews draw above earlier ones, so the preview goes in first and the marks lie on
    // it. The list type is spelled out because the pointers have different types and a bare braced
    // list could not be deduced.
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{preview_, play_, size_, spinner_})
        container_->addSubview(view);
    for (const std::shared_ptr<ui::View>& view :
         std::initializer_list<std::shared_ptr<ui::View>>{container_, resend_, avatar_})
        content_->addSubview(view);
}

void TDVideoCell::beginLayoutVideoCell() {
    ChatCellServices& services = chatCellServices();
    const double width = beginLayout();
    // Kept for showPreview, which places the bubble again without a new beginLayout().
    rowWidth_ = width;

    // Gestures, new at every layout: the menu after half a second, the tap plays.
    if (longPress_)
        container_->removeGestureRecognizer(longPress_.get());
    longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
    longPress_->setMinimumPressDuration(0.5);
    container_->addGestureRecognizer(longPress_);
    if (tap_)
        container_->removeGestureRecognizer(tap_.get());
    // The old recognizer is detached first, or a reused cell would gather one more at each layout.
    // Whoever listens through tapPreviewVideoGesture() has to attach to the new object after a
    // layout.
    tap_ = std::make_shared<ui::TapGestureRecognizer>();
    container_->addGestureRecognizer(tap_);

    // For a video this field holds the preview's file name; voice rows keep a clip length in the
    // same field.
    const ui::Image local = localPreview(services.pictureFolder(), field(mInfo().mSmallImageNameOrRecordTime));
    localPreview_ = !local.isNull();
    preview_->setImage(localPreview_ ? local : picture("Loading.png"));
    // The loading picture's own shape is not used: without a local preview the bubble takes the
    // default 150 by 232.
    fitBubble(localPreview_ ? bubbleSize(ui::imageSize(local)) : ui::Size{kContainerWidth, kContainerHeight});

    if (isOwn()) {
        services.loadAvatar(avatar_, services.ownMobile());
        resend_->setHidden(false);
        spinner_->setHidden(false);
    } else if (isReceived()) {
        services.loadAvatar(avatar_, field(mInfo().mPhoneJID));
        resend_->setHidden(true);
        spinner_->setHidden(true);
    }

    // In a video message this field carries the file's byte count as text.
    const std::string bytes = field(mInfo().mBigImaggOrRecordName);
    long long count = 0;
    const auto [end, ec] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), count);
    // The badge shows just for a readable count of zero or more. Text that does not start with a
    // number, and a number too large for long long, set ec and hide it.
    const bool sized = !bytes.empty() && bytes != "kovara" && ec == std::errc() && count >= 0;
    size_->setText(sized ? services.sizeText(count) : std::string());
    size_->setHidden(!sized);

    const std::string status = field(mInfo().mMessageStatus);
    // Status "0" is a video still waiting: the spinner takes the play mark's place at the bubble's
    // centre, so one of the two is hidden.
    if (status == "0") {
        spinner_->startAnimating();
        play_->setHidden(true);
    } else {
        spinner_->stopAnimating();
        play_->setHidden(false);
    }
    spinner_->setHidden(status != "0");
    // Status "4" is the one that offers resending; the button is both hidden and disabled for the
    // others.
    const bool failed = status == "4";
    resend_->setEnabled(failed);
    resend_->setHidden(!failed);

    layoutDateLine(width);
    // Comes after the size text is set, because placeBubble measures that text to fit the badge.
    placeBubble();
    // Without a date line the whole content moves up by 20 points, so a bubble at 52 appears at 32
    // in the cell.
    content_->setFrame({0, mInfo().isShowMsgDate ? 0.0 : -20.0, width, frame().height()});
    content_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight | ui::Autoresizing::FlexibleLeftMargin |
                                  ui::Autoresizing::FlexibleRightMargin);
    readView_->setHidden(true);
}

// A 400 by 300 picture gets scale min(200 / 400, 232 / 300) = 0.5 and a bubble of 200 by 150.
// Small pictures are enlarged by the same rule: 100 by 100 becomes 200 by 200.
ui::Size TDVideoCell::bubbleSize(ui::Size picture) {
    // A picture without area has no shape to follow and would divide by zero below.
    if (picture.width <= 0 || picture.height <= 0)
        return {kContainerWidth, kContainerHeight};
    // The picture's shape, as large as the box allows; a very long or very
    // flat one is cropped to the smallest side the marks need.
    const double scale = std::min(kMaxBubbleWidth / picture.width, kContainerHeight / picture.height);
    // A 100 by 1000 picture scales by 0.232 to 23 by 232; the clamp widens it to 90 by 232 and the
    // aspect fill crops the rest.
    return {std::clamp(std::round(picture.width * scale), kMinBubbleSide, kMaxBubbleWidth),
            std::clamp(std::round(picture.height * scale), kMinBubbleSide, kContainerHeight)};
}

// A null image leaves the row as it is. hasLocalPreview() does not change here, since it speaks of
// the last layout's file lookup.
void TDVideoCell::showPreview(const ui::Image& image) {
    if (image.isNull())
        return;
    preview_->setImage(image);
    fitBubble(bubbleSize(ui::imageSize(image)));
    placeBubble();
}

// Keeps the container's origin, so placeBubble has to follow: an own bubble's left edge depends on
// its width.
void TDVideoCell::fitBubble(ui::Size size) {
    const ui::Rect box = container_->frame();
    container_->setFrame({box.x(), box.y(), size.width, size.height});
    preview_->setFrame({0, 0, size.width, size.height});
    play_->setFrame({(size.width - 44) / 2, (size.height - 44) / 2, 44, 44});
    const ui::Rect badge = size_->frame();
    // The badge stays 26 points above the bottom edge with its old width; placeBubble sets the
    // width from the text.
    size_->setFrame({6, size.height - 26, badge.width(), badge.height()});
    spinner_->setCenter({size.width / 2, size.height / 2});
}

// Works from the right edge for own messages. In a 320-point row with a 150-point bubble the
// avatar stands at 265, the bubble at 265 - 150 - 25 = 90 and the resend button at 90 - 26 - 12 =
// 52.
void TDVideoCell::placeBubble() {
    const double width = rowWidth_;
    const double cellHeight = frame().height();
    const ui::Rect box = container_->frame();
    if (isOwn()) {
        avatar_->setFrame({width - 45 - 10, 35, 45, 45});
        const double x = avatar_->frame().x() - box.width() - 25;
        container_->setFrame({x, 33, box.width(), box.height()});
        resend_->setFrame({x - 26 - 12, (cellHeight - 26) / 2, 26, 26});
        if (nameView_)
            nameView_->setHidden(true);
    } else if (isReceived()) {
        showUserOrg_ = showsNameLine();
        if (showUserOrg_) {
            if (ui::View* name = ensureNameLine()) {
                // The name line sits on the cell itself, above the moved-up content.
                if (name->superview() != this)
                    addSubview(nameView_);
                const ui::Rect r = name->frame();
                // The name line lies outside content_, so the 20-point shift does not reach it and
                // its top is chosen here by the date line.
                name->setFrame({75, mInfo().isShowMsgDate ? 30.0 : 5.0, r.width(), r.height()});
                name->setHidden(false);
            }
        } else if (nameView_) {
            // A reused cell may still hold the name line of an earlier message.
            nameView_->setHidden(true);
        }
        avatar_->setFrame({10, 35, 45, 45});
        // Under the name line; without one (a group send) the row is 30
        // points shorter and the bubble starts where an own one does.
        container_->setFrame(
            {avatar_->frame().x() + 45 + 20, showUserOrg_ ? 52.0 : 33.0, box.width(), box.height()});
    }
    const ui::Rect badge = size_->frame();
    const double textWidth = ui::TextMeasurer::current().size(size_->text(), size_->font()).width;
    // The 13 extra points leave room at the sides of the text: a 40-point text gets a 53-point
    // badge.
    size_->setFrame({badge.x(), badge.y(), textWidth + 13, badge.height()});
}
