#pragma once
// One thumbnail tile of a picture grid (a post's pictures, the new post's
// chosen pictures): the picture over the whole tile and, when given one, a
// mark centred a little above the middle (the video mark).

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"

namespace community {

class TDIconCollectionViewCell : public ui::CollectionViewCell {
  public:
    static constexpr const char* kIdentifier = "chooseCell";
    static constexpr double kMarkSide = 25;

    explicit TDIconCollectionViewCell(const ui::Rect& frame = {});

    static const char* getIdentifier() { return kIdentifier; }
    ui::ImageView* iconView() const { return iconView_.get(); }
    ui::ImageView* videoView() const { return videoView_.get(); }

    void layoutSubviews() override;
    void prepareForReuse() override;

  private:
    void setKitForCell();

    std::shared_ptr<ui::ImageView> iconView_, videoView_;
};

// A grid of 65-point tiles, three to a row of 85 points across and 80 down,
// the first row 10 below the top.
ui::FlowLayout thumbnailGridLayout();

}  // namespace community
