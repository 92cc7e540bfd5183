#pragma once
// The list of a conversation's people that drops down from under the
// navigation title: avatar, name and department per row; a tap below the
// list asks the host to close it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class TDShowInfoMemberListView : public ui::View,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 60;
    static constexpr double kSlideDuration = 0.5;

    TDShowInfoMemberListView();
    ~TDShowInfoMemberListView() override;

    // Places the list on `host`, hidden above it.
    void initWithInfoMemberViewByList(std::vector<foundation::Json> members, ui::View& host);
    // Toggles the list; false (nothing changes) while a slide runs.
    bool showOrHiddenInfoMemberView();
    void hiddenInfoMemberView();
    bool getMemberViewIsShowOrHidden() const;
    void refreshMemberViewByList(std::vector<foundation::Json> members);
    const std::vector<foundation::Json>& memberList() const { return members_; }
    ui::TableView* tableView() const { return table_.get(); }

    std::function<void()> handleHiddenViewEvent;
    std::function<void(const foundation::Json& member)> handleSelectMember;

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    double listHeight(double hostHeight) const;
    void autoLayoutSubViews();

    ui::View* host_ = nullptr;
    std::vector<foundation::Json> members_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> gesView_;
    bool isShowingAnimation_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
