/*
 * Builds a picture tile from two stacked image views and supplies the measurements of the grid
 * that holds such tiles. The constructor creates both views once, layoutSubviews places them from
 * the current bounds, and prepareForReuse empties them.
 */
#include "community/forum/TDIconCollectionViewCell.h"

namespace community {

TDIconCollectionViewCell::TDIconCollectionViewCell(const ui::Rect& frame)
    : ui::CollectionViewCell(kIdentifier) {
    setFrame(frame);
    setKitForCell();
}

void TDIconCollectionViewCell::setKitForCell() {
    iconView_ = std::make_shared<ui::ImageView>();
    iconView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    iconView_->setClipsToBounds(true);
    videoView_ = std::make_shared<ui::ImageView>();
    videoView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    contentView()->addSubview(iconView_);
    contentView()->addSubview(videoView_);
}

void TDIconCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    iconView_->setFrame(b);
    // In a 65 by 65 tile the mark's frame starts at (20, 15), so its centre lies 5 above the
    // middle.
    videoView_->setFrame({(b.width() - kMarkSide) / 2, b.height() / 2 - 5 - kMarkSide / 2, kMarkSide,
                          kMarkSide});
}

void TDIconCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    // A pooled tile would otherwise keep its former picture until a new one is set.
    iconView_->setImage({});
    videoView_->setImage({});
}

ui::FlowLayout thumbnailGridLayout() {
    ui::FlowLayout layout;
    layout.itemSize = {65, 65};
    layout.minimumInteritemSpacing = 20;
    layout.minimumLineSpacing = 15;
    // The right inset leaves three tiles 85 apart in a grid 255 wide.
    layout.sectionInset = {10, 0, 0, 20};
    return layout;
}

}  // namespace community
