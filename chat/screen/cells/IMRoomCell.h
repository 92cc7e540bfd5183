#pragma once
// IMRoomCell: the rows that belong to no one's bubble. Notices sit in a small
// dark rounded backing centred in the row (room membership changes and the
// notices of questions, short processes, projects and expert groups); voice
// call records show a caption, the two parties' avatars and a phone between
// them. The record's direction field tells the kind: "3" a notice with
// left-aligned lines, "5001" and "10035001" notices with centred lines, "4" a
// call record ("Call_Make", "Call_accept" or "Call_missed" in the big URL).

#include <memory>
#include <optional>
#include <string>

#include "chat/screen/cells/ChatCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class IMRoomCell : public ChatCell {
  public:
    // Row heights of a call record.
    static constexpr double kCallRowHeight = 71;
    static constexpr double kCallRowHeightWithoutDate = 51;
    static constexpr double kNoticeMaxWidth = 220;
    static constexpr double kNoticeMaxHeight = 200;

    explicit IMRoomCell(std::string reuseIdentifier = "IMRoomCell");

    void beganToLayout() override;

    ui::View* backView() const { return back_.get(); }
    ui::Label* roomLabel() const { return roomLabel_.get(); }
    ui::ImageView* leftImageView() const { return left_.get(); }
    ui::ImageView* rightImageView() const { return right_.get(); }
    ui::ImageView* makeCallImageView() const { return phone_.get(); }
    // The notice label of the last layout; null for other kinds.
    ui::Label* noticeLabel() const { return notice_.get(); }
    // Made only when the question state is "2" (the question can be acted on).
    const std::shared_ptr<ui::TapGestureRecognizer>& singleTap() const { return singleTap_; }
    const std::optional<std::string>& td_status() const { return tdStatus_; }

  private:
    void layoutNotice(double width);
    void layoutCall(double width);

    std::shared_ptr<ui::View> back_;
    std::shared_ptr<ui::Label> roomLabel_;
    std::shared_ptr<ui::ImageView> left_;
    std::shared_ptr<ui::ImageView> right_;
    std::shared_ptr<ui::ImageView> phone_;
    std::shared_ptr<ui::Label> notice_;
    std::shared_ptr<ui::TapGestureRecognizer> singleTap_;
    std::optional<std::string> tdStatus_;
};
