#pragma once
// The room member drawer: the conversation's people by name in a panel
// that the chat screen slides in from the right edge. Choosing a member, or
// tapping the strip beside the drawer, is reported through one handler
// (with the member, or with nothing). The drawer does not move itself.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "chat/screen/MemberPanelTable.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Alive.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

class TDShowRoomMemeberView : public ui::View {
  public:
    static constexpr double kRowHeight = 50;
    static constexpr double kDrawerWidth = 200;

    TDShowRoomMemeberView();
    ~TDShowRoomMemeberView() override;

    // Covers `host` and stops the drawer `diffHeight` above its bottom (the
    // host's input bar); placed on the host, rows loaded.
    void initWithDataSource(std::vector<foundation::Json> members, ui::View& host,
                            double diffHeight);
    // The strip beside the drawer was tapped.
    void tapBgViewAction();

    std::function<void(const std::optional<foundation::Json>& member)> handleHiddenViewEvent;

    const std::vector<foundation::Json>& dataSource() const { return rows_.members(); }
    ui::TableView* tableView() const { return rows_.tableView().get(); }
    ui::View* showContentView() const { return content_.get(); }
    ui::View* gesView() const { return gesView_.get(); }

  private:
    // First, as the rows' blocks are made with it; the destructor ends it
    // before anything else goes.
    ui::Lifetime lifetime_;
    chatscreen::MemberPanelTable rows_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::View> gesView_;
};
