/*
 * Lays out a chat row whose bubble wraps a card supplied by a subclass. The constructor creates
 * the views and stacks them once; each beganToLayout then fills the card, reads its size and
 * derives the bubble from it. Own rows are built leftwards from the avatar, received rows
 * rightwards from fixed x positions.
 */
#include "chat/screen/project/ProjectBubbleCell.h"

#include "platform/media/ImageResources.h"

ProjectBubbleCell::ProjectBubbleCell(std::string reuseIdentifier, std::shared_ptr<ui::View> card,
                                     CardPlacement placement)
    : ChatCell(std::move(reuseIdentifier)),
      card_(std::move(card)),
      avatar_(std::make_shared<ui::Button>(ui::Rect{10, 30, 45, 45})),
      bubble_(std::make_shared<ui::ImageView>(ui::Rect{65, 30, 100, 100})),
      status_(std::make_shared<ui::Label>(ui::Rect{0, 0, 100, 14})),
      activity_(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray)),
      fail_(std::make_shared<ui::Button>(ui::Rect{0, 5, 21, 21})),
      placement_(placement) {
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    bubble_->setTag(kIMCellBodyTag);
    fail_->setImage(media::ImageResources::shared().imageNamed("IM-Failed.png"));
    setUpStatusViews(*status_, *activity_, *fail_);
    // Order is stacking order: the bubble goes in first so that it lies behind the card, which
    // goes in last.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bubble_, status_, activity_, avatar_, fail_, card_})
        content_->addSubview(view);
}

void ProjectBubbleCell::beganToLayout() {
    makeGestures(*card_);
    // Has to run before the card's frame is read below, so that a size set by the fill step
    // reaches the bubble.
    fillCard();
    showUserOrg_ = showsNameLine();
    bubble_->setImage(bubbleImage(isOwn()));
    applySendingState();

    const double width = beginLayout();
    layoutDateLine(width);
    const double cw = card_->frame().width();
    const double ch = card_->frame().height();
    const double title = placement_.titleRoom;
    if (isOwn()) {
        layoutAvatar(avatar_, width);
        const double ax = avatar_->frame().x();
        // With the avatar at x 265 and a 200 by 90 card without title, the bubble is {35, 30, 220,
        // 100}: it ends 10 short of the avatar, and the card at x 40 keeps 5 on its left and 15 on
        // its right.
        bubble_->setFrame({ax - cw - 30, 30, cw + 20, ch + 10 + title});
        placeTitle(ax - 25 - cw, 35, cw);
        card_->setFrame({ax - 25 - cw, 30 + placement_.ownCardTop, cw, ch});
        const ui::Rect b = bubble_->frame();
        // Centred on the bubble's height, half of the 21-point button being 10.5: a bubble 100
        // high gives y 69.5.
        fail_->setFrame({b.x() - 30, 30 + b.height() * 0.5 - 10.5, 21, 21});
        if (nameView_)
            nameView_->setHidden(true);
    } else if (isReceived()) {
        layoutAvatar(avatar_, width);
        // The returned y is the bubble's top, so title and card move down with it when a name line
        // is shown.
        const double bubbleY = placeNameLine(showUserOrg_, 73, 5);
        bubble_->setFrame({65, bubbleY, cw + 25, ch + 20 + title});
        placeTitle(85, bubbleY + 2, cw);
        card_->setFrame({80, bubbleY + placement_.receivedCardTop, cw, ch});
        fail_->setFrame({0, 5, 21, 21});
        activity_->setCenter({10, 15});
    } else {
        // Rows that are neither own nor received get no bubble or card frames here.
        layoutContentView(width);
        hideStatusViews();
        return;
    }
    myContentView()->bringSubviewToFront(card_.get());
    layoutContentView(width);
    hideStatusViews();
}
