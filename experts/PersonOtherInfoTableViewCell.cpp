/*
 * Shows medal records in nine slots built once by the constructor. initMedalData has to run before
 * relayoutMedalImageViewList, because it fills the tables that turn a record's kind into a picture
 * name. The relayout keeps the records in medalArr_, and a later tap finds its slot from the tag
 * of the view it hit and reads the description from the record at that position.
 */
#include "experts/PersonOtherInfoTableViewCell.h"

#include <algorithm>
#include <climits>

#include "platform/foundation/JsonText.h"
#include "platform/media/ImageResources.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"

namespace experts {

using foundation::Json;

namespace {

// Kind codes in the order of their pictures: kind i has "medal_i_0" (not yet
// earned) and "medal_i_1" (earned).
constexpr const char* kKinds[] = {"SL", "SM", "TR", "GS", "NX", "HD", "YY", "WRM", "ZG"};

// 455 / 9 is about 50.6 points a slot, so a 36-point picture has roughly 7.3 free on either side.
constexpr double kSlotWidth =
    PersonOtherInfoTableViewCell::kFullContentWidth / PersonOtherInfoTableViewCell::kSlots;
constexpr double kPictureSide = 36;

// The deepest visible view of `view` under `point` (in its coordinates),
// pictures and labels included, which take no touches of their own.
ui::View* deepestView(ui::View& view, ui::Point point) {
    const auto& subviews = view.subviews();
    // Goes from the last subview to the first, since later ones are drawn on top and the topmost
    // should win. When none contains the point, the view itself is the answer.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        ui::View& sub = **it;
        if (sub.isHidden())
            continue;
        const ui::Point local = view.convertPoint(point, &sub);
        if (sub.bounds().contains(local))
            return deepestView(sub, local);
    }
    return &view;
}

}  // namespace

// The number in the name is the position in kKinds plus one: "TR", the third, gives "medal_3_1"
// when earned and "medal_3_0" when not.
std::optional<std::string> PersonOtherInfoTableViewCell::pictureName(const std::string& kind,
                                                                     bool earned) {
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (kind == kKinds[i])
            return "medal_" + std::to_string(i + 1) + (earned ? "_1" : "_0");
    }
    return std::nullopt;
}

PersonOtherInfoTableViewCell::PersonOtherInfoTableViewCell()
    : ui::TableViewCell(Style::Default, "PersonOtherInfoTableViewCell") {
    setSelectionStyle(SelectionStyle::None);
    scroll_ = std::make_shared<ui::ScrollView>();
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setAlwaysBounceHorizontal(false);
    for (int k = 1; k <= kSlots; ++k) {
        auto picture = std::make_shared<ui::ImageView>();
        picture->setTag(kPictureTag + k);
        picture->setContentMode(ui::ContentMode::ScaleAspectFit);
        auto count = std::make_shared<ui::Label>();
        count->setTag(kCountTag + k);
        count->setFont(ui::Font::system(12));
        count->setTextColor(ui::Color::rgb255(120, 120, 120));
        count->setTextAlignment(ui::TextAlignment::Center);
        count->setText("0");
        scroll_->addSubview(picture);
        scroll_->addSubview(count);
        pictures_[k - 1] = std::move(picture);
        counts_[k - 1] = std::move(count);
    }
    contentView()->addSubview(scroll_);
}

void PersonOtherInfoTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    scroll_->setFrame(contentView()->bounds());
    const double height = scroll_->bounds().height();
    // The 20 is the 2-point gap plus the 18-point count under the picture. A height of 100 gives
    // top 22 and the count at 60 to 78, centred as a block; below 56 the top stays at 0.
    const double top = std::max(0.0, (height - kPictureSide - 20) / 2);
    for (int k = 1; k <= kSlots; ++k) {
        const double left = (k - 1) * kSlotWidth;
        pictures_[k - 1]->setFrame(
            {left + (kSlotWidth - kPictureSide) / 2, top, kPictureSide, kPictureSide});
        counts_[k - 1]->setFrame({left, top + kPictureSide + 2, kSlotWidth, 18});
    }
}

void PersonOtherInfoTableViewCell::initMedalData() {
    for (const auto& count : counts_)
        count->setText("0");
    // Only the counts are reset on later calls. A second recogniser would report each tap twice.
    if (prepared_)
        return;
    prepared_ = true;
    scroll_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& tap) {
            tapShowMedalDesc(tap.locationInView(scroll_.get()));
        }));
    for (const char* kind : kKinds) {
        // The kinds come from kKinds itself, so pictureName has a value to dereference here.
        medalNameDic_[kind] = *pictureName(kind, false);
        medalNameHighLightDic_[kind] = *pictureName(kind, true);
    }
}

void PersonOtherInfoTableViewCell::relayoutMedalImageViewList(const Json& medals) {
    // Anything but an array becomes an empty one, so no slot is filled and no tap finds a record.
    medalArr_ = medals.is_array() ? medals : Json::array();
    const std::size_t filled = std::min<std::size_t>(medalArr_.size(), kSlots);
    for (std::size_t i = 0; i < filled; ++i) {
        const Json& record = medalArr_[i];
        // A count beyond an int is no count a person earns; it still reads
        // as earned.
        const std::int64_t raw = foundation::jsonMemberInteger(record, "NUM").value_or(0);
        // Clamping first keeps the cast from changing the sign: 3000000000 becomes 2147483647 and
        // still counts as earned. A NUM that can't be read is 0, shown as not earned.
        const int n = static_cast<int>(std::clamp<std::int64_t>(raw, INT_MIN, INT_MAX));
        const std::string kind = foundation::jsonMemberTextOr(record, "TYPE");
        const auto& names = n >= 1 ? medalNameHighLightDic_ : medalNameDic_;
        auto name = names.find(kind);
        // A kind missing from the table gets an empty image, which replaces a picture left from
        // earlier records; its count is still shown.
        pictures_[i]->setImage(name == names.end()
                                   ? ui::Image()
                                   : media::ImageResources::shared().imageNamed(name->second));
        counts_[i]->setText(std::to_string(n));
    }
    if (filled == kSlots)
        scroll_->setContentSize({kFullContentWidth, scroll_->bounds().height()});
}

void PersonOtherInfoTableViewCell::tapShowMedalDesc(ui::Point point) {
    const int tag = deepestView(*scroll_, point)->tag();
    if (tag == kNoSlotTag)
        return;
    int slot = 0;
    // The higher base is tested first because count tags also pass the picture test: 2003 must
    // give slot 3, not 1003.
    if (tag >= kCountTag)
        slot = tag - kCountTag;
    else if (tag >= kPictureTag)
        slot = tag - kPictureTag;
    else
        return;
    // Slots count from 1 and records from 0, so slot 3 reads record 2. With four records, a tap on
    // slots 5 to 9 does nothing.
    if (slot < 1 || static_cast<std::size_t>(slot) > medalArr_.size() || !showMedalDescView_)
        return;
    showMedalDescView_(
        foundation::jsonMemberString(medalArr_[static_cast<std::size_t>(slot - 1)], "DESC"));
}

}  // namespace experts
