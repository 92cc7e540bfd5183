#pragma once
// The row of a business task (one of the seven business stages of a
// project), drawn in two places: the task list, filled from a task record,
// where the whole row opens the detail; and the project room, filled from a
// task-stage notice, where its open button hands the row index back to the
// room.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "store/messages/MessageInfo.h"

namespace projects {

class TDNPTaskCell : public ui::TableViewCell {
  public:
    static constexpr double kListRowHeight = 130;
    // The open button's tag is the row index plus this.
    static constexpr int kOpenTagOffset = 1234500;

    TDNPTaskCell();
    static const char* getIdentifier() { return "NPTaskCell"; }

    // A task-list row from its task record (LIFECIRCLE, FINISH_TIME,
    // ALLAUDITOR_NAME, ALLATTACHES_NAME).
    void setProjectForTaskCell(const foundation::Json& task);
    // The project room's row of a task-stage notice; its open button calls
    // `openTask`.
    static std::shared_ptr<TDNPTaskCell> roomRow(const MessageInfo& row,
                                                 std::function<void()> openTask);
    // A room row: the stage notice, then the row's index.
    void setMInfo(MessageInfo info) { mInfo_ = std::move(info); }
    const MessageInfo& mInfo() const { return mInfo_; }
    void setProjectForCell(int row);
    // Receives the row index when the open button is tapped.
    void setGotoTaskDetail(std::function<void(int row)> block) { gotoTaskDetail_ = std::move(block); }
    void getSelectNum(const ui::Button& button);

    ui::View* backView() const { return backView_.get(); }
    ui::View* infoView() const { return infoView_.get(); }
    ui::Label* statusLabel() const { return statusLabel_.get(); }
    ui::Label* timeLabel() const { return timeLabel_.get(); }
    ui::Label* handleLabel() const { return handleLabel_.get(); }
    ui::Label* fileNameLabel() const { return fileNameLabel_.get(); }
    ui::Button* clickBtn() const { return clickBtn_.get(); }
    ui::Label* isShowLabel() const { return isShowLabel_.get(); }
    // The date line over a room row, when it shows one.
    ui::View* dateLine() const { return dateLine_.get(); }

    void layoutSubviews() override;

  private:
    void fill(const std::string& stage, const std::string& time, const std::string& handlers,
              const std::string& files);

    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::Label> statusLabel_;
    std::shared_ptr<ui::Label> timeCaption_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> handleCaption_;
    std::shared_ptr<ui::Label> handleLabel_;
    std::shared_ptr<ui::Label> fileNameLabel_;
    std::shared_ptr<ui::Button> clickBtn_;
    std::shared_ptr<ui::Label> isShowLabel_;
    std::shared_ptr<ui::View> dateLine_;
    MessageInfo mInfo_;
    std::function<void(int)> gotoTaskDetail_;
    bool inRoom_ = false;
};

}  // namespace projects
