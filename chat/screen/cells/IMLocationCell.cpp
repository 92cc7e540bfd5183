/*
 * Builds and lays out a location row: a bubble, a map button and an address strip over the map's
 * lower edge. beganToLayout fills the controls from the message record and then places them. The
 * fill step also settles whether the sender's name line shows, which the frames depend on, so the
 * two steps keep that order. Own rows are measured leftwards from the avatar; received rows start
 * at fixed positions and move down under a name line.
 */
#include "chat/screen/cells/IMLocationCell.h"

#include "chat/screen/cells/ChatCellServices.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"

namespace {

// An address equal to this text counts as no address.
constexpr const char* kNoAddress = "kovara";

ui::Image picture(const char* name) { return media::ImageResources::shared().imageNamed(name); }

}  // namespace

IMLocationCell::IMLocationCell(std::string reuseIdentifier)
    : ChatCell(std::move(reuseIdentifier)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      bubble_(std::make_shared<ui::ImageView>(ui::Rect{65, 30, kBubbleWidth, kBubbleHeight})),
      map_(std::make_shared<ui::Button>(ui::Rect{80, 37, kMapWidth, kMapHeight})),
      address_(std::make_shared<ui::Label>(ui::Rect{80, 107, kMapWidth, 30})),
      status_(std::make_shared<ui::Label>(ui::Rect{65, 146, kBubbleWidth, 14})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 0, 21, 21})) {
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    map_->setCornerRadius(4);
    map_->setClipsToBounds(true);
    map_->setTag(kIMCellBodyTag);
    address_->setFont(ui::Font::system(11));
    address_->setTextColor(ui::Color::white());
    address_->setBackgroundColor(ui::Color::white(0, 0.5));
    address_->setTextAlignment(ui::TextAlignment::Center);
    address_->setNumberOfLines(2);
    // The label lies over the lowest 30 points of the map button and must not take touches meant
    // for it.
    address_->setUserInteractionEnabled(false);
    status_->setTag(kIMCellStatusLabelTag);
    status_->setHidden(true);
    activity_->setTag(kIMCellActivityTag);
    activity_->setHidesWhenStopped(true);
    fail_->setTag(kIMCellResendButtonTag);
    fail_->setImage(picture("IM-Failed.png"));
    fail_->setHidden(true);
    // The list runs from back to front: the address has to come after the map to be drawn over it.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bubble_, map_, address_, status_, activity_, avatar_, fail_})
        content_->addSubview(view);
}

void IMLocationCell::beganTosSetCell() {
    makeGestures(*map_);
    const bool waiting = field(mInfo().mMessageStatus) == "0";
    map_->setBackgroundImage(picture("map_located.png"));
    // Both outcomes set the alpha, so a cell filled again after a waiting row does not stay
    // dimmed.
    map_->setAlpha(waiting ? 0.6 : 1.0);
    showUserOrg_ = showsNameLine();
    bubble_->setImage(bubbleImage(isOwn()));
    // A location row carries its address in the field that a voice row uses for its length.
    const std::string address = field(mInfo().mSmallImageNameOrRecordTime);
    address_->setText(address == kNoAddress ? std::string() : address);
    // Without text the half-transparent strip would still darken the map.
    address_->setHidden(address_->text().empty());
    applySendingState();
}

void IMLocationCell::beganToLayout() {
    beganTosSetCell();
    layoutFrames();
}

void IMLocationCell::layoutFrames() {
    const double width = beginLayout();
    layoutDateLine(width);
    if (isOwn()) {
        layoutAvatar(avatar_, width);
        // With the avatar at x 265 the bubble spans 105 to 255, 10 short of it, and the map 110 to
        // 240. The wider margin of 15 is on the avatar's side, as in received rows.
        const double bubbleX = avatar_->frame().x() - 160;
        bubble_->setFrame({bubbleX, 30, kBubbleWidth, kBubbleHeight});
        map_->setFrame({bubbleX + 5, 37, kMapWidth, kMapHeight});
        fail_->setFrame({bubbleX - 30, kBubbleHeight / 2 + 30 - 10.5, 21, 21});
        activity_->setCenter({bubbleX - 20, kBubbleHeight / 2 + 30});
        if (nameView_)
            nameView_->setHidden(true);
    } else if (isReceived()) {
        layoutAvatar(avatar_, width);
        double bubbleY = 30;
        double mapY = 37;
        if (showUserOrg_) {
            if (ui::View* name = ensureNameLine()) {
                const ui::Rect r = name->frame();
                name->setFrame({70, 30, r.width(), r.height()});
                name->setHidden(false);
                // The name starts at 30, so the bubble begins 5 below its end, and the map stays 7
                // below the bubble's top.
                bubbleY = r.height() + 35;
                mapY = r.height() + 42;
            }
        } else if (nameView_) {
            nameView_->setHidden(true);
        }
        bubble_->setFrame({65, bubbleY, kBubbleWidth, kBubbleHeight});
        map_->setFrame({80, mapY, kMapWidth, kMapHeight});
    } else {
        // Another direction draws the date line and the address only.
        layoutContentView(width);
        hideStatusViews();
        return;
    }
    const ui::Rect m = map_->frame();
    address_->setFrame({m.x(), m.maxY() - 30, kMapWidth, 30});
    layoutContentView(width);
    hideStatusViews();
}
