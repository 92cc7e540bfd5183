#pragma once
// IMListCell: a row of the conversation list. It holds the conversation's
// picture (one avatar, or up to four member avatars of a room), the title,
// the summary of the newest message, its time, the member count, the unread
// badge and the small marks of a failed send, a video conference and an
// intercom call. The list fills every element; the cell itself only places
// and draws the unread badge.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class IMListCell : public ui::TableViewCell {
  public:
    static constexpr double kRowHeight = 65;
    // The badge text is centred on this x before its per-size shift.
    static constexpr double kBadgeCentreX = 55;
    // Between a room's name and its member count beside it.
    static constexpr double kNumGap = 6;

    explicit IMListCell(std::string reuseIdentifier = "ListCell");

    // The unread count: hidden at 0, "99+" from 100, its picture by size.
    void showBadge(std::int64_t count);
    // A count as the store keeps it (the row's text): its integer value.
    void showBadge(std::string_view count);
    // "99+" from 100, else the decimal number.
    static std::string badgeText(std::int64_t count);

    ui::ImageView* avatarImageView() const { return avatar_.get(); }
    ui::ImageView* roomView() const { return roomView_.get(); }
    // 1 to 4; null for any other index.
    ui::ImageView* avatarImageView(int index) const;
    ui::Label* labelTitle() const { return title_.get(); }
    ui::Label* labelSubtitle() const { return subtitle_.get(); }
    ui::Label* labelTime() const { return time_.get(); }
    ui::Label* labelNum() const { return num_.get(); }
    ui::ImageView* badgeImageView() const { return badgeImage_.get(); }
    ui::Label* badgeLabel() const { return badgeLabel_.get(); }
    ui::ImageView* tanhaoIcon() const { return tanhao_.get(); }
    ui::ImageView* videoConfIcon() const { return videoConf_.get(); }
    ui::ImageView* interPhoneIcon() const { return interPhone_.get(); }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ImageView> avatar_;
    std::shared_ptr<ui::ImageView> roomView_;
    std::shared_ptr<ui::ImageView> avatars_[4];
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> subtitle_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Label> num_;
    std::shared_ptr<ui::ImageView> badgeImage_;
    std::shared_ptr<ui::Label> badgeLabel_;
    std::shared_ptr<ui::ImageView> tanhao_;
    std::shared_ptr<ui::ImageView> videoConf_;
    std::shared_ptr<ui::ImageView> interPhone_;
};
