#pragma once
// A two-item switch: two titles with one underline that slides under the
// selected one. The selection goes back through a block; the owner
// recolours the titles from there (setColorFromIndex).
//
// The view is what its layout resource makes (loadFromLayout): two titles
// 120 points wide whose centres stand 188 points apart around the middle,
// an underline under the first, and a second underline that stays hidden.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class TDSegmentView : public ui::View {
  public:
    // How far the underline travels to the second item.
    static constexpr double kUnderlineTravel = 188;
    static constexpr double kAnimationDuration = 0.5;
    static constexpr ui::Color kSelectedColor = ui::Color::rgb255(48, 196, 144);
    static constexpr ui::Color kNormalColor = ui::Color::rgb255(153, 153, 153);

    static std::shared_ptr<TDSegmentView> loadFromLayout();

    // Null once removed from the view.
    std::shared_ptr<ui::Label> selectedItem1() const { return item1_.lock(); }
    std::shared_ptr<ui::Label> selectedItem2() const { return item2_.lock(); }
    std::shared_ptr<ui::View> selectedLine1() const { return line1_.lock(); }
    std::shared_ptr<ui::View> selectedLine2() const { return line2_.lock(); }

    std::int32_t selectIndex() const { return selectIndex_; }
    // Stores the index without moving anything: what the owner does before
    // initSegmentViewBySuperView.
    void setSelectIndex(std::int32_t index) { selectIndex_ = index; }
    using SegmentIndexBlock = std::function<void(std::int32_t index)>;
    void setSegmentIndex(SegmentIndexBlock block) { segmentIndex_ = std::move(block); }

    // Covers `superview` (one point higher) and joins it, coloured and with
    // the underline under the stored index.
    void initSegmentViewBySuperView(ui::View& superview);
    // Stores the index; with a block set, moves the underline and calls it.
    void setSelectedSegmentViewIndex(std::int32_t index);
    std::int32_t getDidSelectedSegmentIndex() const { return selectIndex_; }
    void selectedLeftSegment();
    void selectedRightSegment();
    // 0 or 1: that item in the accent colour, the other grey.
    void setColorFromIndex(std::int32_t index);
    // Slides the underline under the second item (non-zero) or the first.
    void setViewAnimation(std::int32_t index);

    void layoutSubviews() override;

  private:
    TDSegmentView() = default;
    void build();

    std::weak_ptr<ui::Label> item1_;
    std::weak_ptr<ui::Label> item2_;
    std::weak_ptr<ui::View> line1_;
    std::weak_ptr<ui::View> line2_;
    std::int32_t selectIndex_ = 0;
    SegmentIndexBlock segmentIndex_;
};

using TDSegmentViewPtr = std::shared_ptr<TDSegmentView>;
