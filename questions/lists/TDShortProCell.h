#pragma once
// TDShortProCell: the row of the user's own work items, questions and short
// processes alike, and of expert groups drawn the same way. It shows the
// title with the serial number, the handler, a time, a status text whose
// colour tells the state, the handler's avatar and the room's unread count.
// The host decides the row height (kRowHeight) and what a tap does.

#include <memory>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class AvatarLoader;

namespace questions {

// The kinds of work-item rows and list pages.
enum ListKind : int {
    kOpenQuestions = 1,
    kClosedQuestions = 2,
    kClosedExpertGroups = 3,
    kOpenExpertGroups = 4,
    kOpenShortProcesses = 5,
    kClosedShortProcesses = 6,
};

// The status text and its colour; an empty text means the status is hidden.
struct RowStatus {
    std::string text;
    ui::Color color;
    friend bool operator==(const RowStatus&, const RowStatus&) = default;
};

// The status of a short-process row by `sp_status` and `current_handler_id`.
RowStatus shortProcessRowStatus(const foundation::Json& record);
// The status of a question row (kinds 1 and 2) or an expert-group row (3, 4).
RowStatus questionRowStatus(const foundation::Json& record, int kind);
// An expert group's `question_time` as the row shows it against `now`.
std::string expertGroupRowTime(const std::string& time, foundation::Date now);

class TDShortProCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "TDShortProCellCellIdentifier";
    static constexpr double kRowHeight = 66;

    explicit TDShortProCell(AvatarLoader& avatars, std::string reuseIdentifier = kReuseIdentifier);

    // Stores the record and the kind and fills the row for kinds 1 to 6;
    // any other kind is stored and nothing is drawn.
    void setCellInfo(const foundation::Json& info, int type);

    const foundation::Json& cellInfo() const { return cellInfo_; }
    int msgListType() const { return msgListType_; }

    ui::ImageView* statusImageView() const { return statusImageView_.get(); }
    ui::Label* nameLabel() const { return nameLabel_.get(); }
    ui::Label* serialLabel() const { return serialLabel_.get(); }
    ui::Label* timesLabel() const { return timesLabel_.get(); }
    ui::Label* statusNameLabel() const { return statusNameLabel_.get(); }
    ui::View* badgeView() const { return badgeView_.get(); }
    ui::ImageView* badgeImageView() const { return badgeImageView_.get(); }
    ui::Label* badgeLabel() const { return badgeLabel_.get(); }
    ui::View* orderView() const { return orderView_.get(); }

    void layoutSubviews() override;

  private:
    void fillCommon(const std::string& titleKey, const std::string& handlerKey,
                    const std::string& avatarKey, bool checkHandlerPresence);
    void showStatus(const RowStatus& status);
    void placeStatus(bool businessOrder);

    AvatarLoader& avatars_;
    foundation::Json cellInfo_ = foundation::Json::object();
    int msgListType_ = 0;
    std::shared_ptr<ui::ImageView> statusImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> serialLabel_;
    std::shared_ptr<ui::Label> timesLabel_;
    std::shared_ptr<ui::Label> statusNameLabel_;
    std::shared_ptr<ui::View> badgeView_;
    std::shared_ptr<ui::ImageView> badgeImageView_;
    std::shared_ptr<ui::Label> badgeLabel_;
    std::shared_ptr<ui::Label> orderView_;
};

}  // namespace questions
