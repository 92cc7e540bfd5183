#pragma once
// One opportunity of the business list: its number, name, creation time,
// the creator's avatar and one unread badge for both of its rooms.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class AvatarLoader;

namespace business {

// The badge of an unread count: hidden below 1; the picture and frame by
// the count's width; "99+" from 100.
struct ListBadge {
    bool hidden = true;
    std::string picture;
    ui::Rect frame;
    std::string text;
};
ListBadge listBadge(std::int64_t count);

class TDBusinessListCell : public ui::TableViewCell {
  public:
    static constexpr double kHeight = 60;
    static const char* getIdentifier() { return "businessListCell"; }

    explicit TDBusinessListCell(AvatarLoader* avatars);

    void setProjectForCell(const foundation::Json& record);
    void setBadgeViewNum(std::int64_t count);

    ui::Label* businessNum() const { return number_.get(); }
    ui::Label* businessName() const { return name_.get(); }
    ui::Label* businessTime() const { return time_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::ImageView* badgeIcon() const { return badgeIcon_.get(); }
    ui::Label* badgeNum() const { return badgeNum_.get(); }

    void layoutSubviews() override;

  private:
    AvatarLoader* avatars_;
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> number_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> badgeIcon_;
    std::shared_ptr<ui::Label> badgeNum_;
};

}  // namespace business
