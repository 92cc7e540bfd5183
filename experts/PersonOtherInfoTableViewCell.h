#pragma once
// The medal strip of another person's card: nine slots side by side in a
// horizontal scroll view, each a picture (earned or not yet earned) over a
// count. A tap on a slot hands that medal's description to the card.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace experts {

class PersonOtherInfoTableViewCell : public ui::TableViewCell {
  public:
    static constexpr int kSlots = 9;
    // A view tagged kPictureTag + k or kCountTag + k belongs to slot k
    // (1..9); kNoSlotTag marks a view of the strip that belongs to none.
    static constexpr int kPictureTag = 1000;
    static constexpr int kCountTag = 2000;
    static constexpr int kNoSlotTag = 888;
    static constexpr double kFullContentWidth = 455;

    using ShowDescription = std::function<void(const std::optional<std::string>& desc)>;

    PersonOtherInfoTableViewCell();

    // Resets every count to "0"; the first call also makes the tap
    // recogniser and the picture tables.
    void initMedalData();
    // Lays the records out into the slots, by position; the tenth and later
    // are ignored.
    void relayoutMedalImageViewList(const foundation::Json& medals);
    void setShowMedalDescView(ShowDescription action) { showMedalDescView_ = std::move(action); }
    // The tap at `point` (in the strip's coordinates).
    void tapShowMedalDesc(ui::Point point);

    // The picture name of a kind, earned or not; nothing for an unknown kind.
    static std::optional<std::string> pictureName(const std::string& kind, bool earned);

    ui::ScrollView* meDalScrollView() const { return scroll_.get(); }
    ui::ImageView* medalImageView(int slot) const { return pictures_.at(slot - 1).get(); }
    ui::Label* medalLabel(int slot) const { return counts_.at(slot - 1).get(); }
    const foundation::Json& medalArr() const { return medalArr_; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ScrollView> scroll_;
    std::array<std::shared_ptr<ui::ImageView>, kSlots> pictures_;
    std::array<std::shared_ptr<ui::Label>, kSlots> counts_;
    std::map<std::string, std::string> medalNameDic_, medalNameHighLightDic_;
    bool prepared_ = false;
    ShowDescription showMedalDescView_;
    foundation::Json medalArr_ = foundation::Json::array();
};

}  // namespace experts
