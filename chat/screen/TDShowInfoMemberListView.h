#pragma once
// The list of a conversation's people that drops down from under the
// navigation title: avatar, name, department, a call, a text message and a
// chat per row (TDShowInfoMemListCell); choosing a row and a row's chat are
// the host's (the person card, a one-to-one chat); a tap below the list
// asks the host to close it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/screen/MemberPanelTable.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class MySingleton;

class TDShowInfoMemberListView : public ui::View {
  public:
    static constexpr double kRowHeight = 60;
    static constexpr double kSlideDuration = 0.5;

    // `app` places the rows' calls and text messages.
    explicit TDShowInfoMemberListView(MySingleton& app);
    ~TDShowInfoMemberListView() override;

    // Places the list on `host`, hidden above it.
    void initWithInfoMemberViewByList(std::vector<foundation::Json> members, ui::View& host);
    // Toggles the list; false (nothing changes) while a slide runs.
    bool showOrHiddenInfoMemberView();
    void hiddenInfoMemberView();
    bool getMemberViewIsShowOrHidden() const;
    void refreshMemberViewByList(std::vector<foundation::Json> members);
    const std::vector<foundation::Json>& memberList() const { return rows_.members(); }
    ui::TableView* tableView() const { return rows_.tableView().get(); }

    std::function<void()> handleHiddenViewEvent;
    std::function<void(const foundation::Json& member)> handleSelectMember;
    // A row's chat control: the member's mobile.
    std::function<void(const std::string& mobile)> handleSendIMMsgEvent;

  private:
    double listHeight(double hostHeight) const;
    void autoLayoutSubViews();

    ui::View* host_ = nullptr;
    // First, as the rows' blocks are made with it; the destructor ends it
    // before anything else goes.
    ui::Lifetime lifetime_;
    chatscreen::MemberPanelTable rows_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::View> gesView_;
    bool isShowingAnimation_ = false;
};
