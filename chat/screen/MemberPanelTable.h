#pragma once
// The table both member panels of the chat screen show: one section, one
// row of a fixed height per member record, rows reused by identifier and
// always as wide as the table. A panel says how a row looks (`fillRow`) and
// what a choice does (`selectMember`); the rows and their set-up live here
// once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace chatscreen {

class MemberPanelTable : public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    // Makes a new row for the identifier (filled afterwards).
    using MakeRow = std::function<std::shared_ptr<ui::TableViewCell>(const std::string& identifier)>;
    // Shows `member` in a row (new or reused).
    using FillRow = std::function<void(ui::TableViewCell& row, const foundation::Json& member)>;
    using SelectMember =
        std::function<void(ui::TableView& table, const ui::IndexPath& path, const foundation::Json& member)>;

    MemberPanelTable(std::string identifier, double rowHeight, MakeRow makeRow, FillRow fillRow,
                     SelectMember selectMember);
    ~MemberPanelTable() override;
    MemberPanelTable(const MemberPanelTable&) = delete;
    MemberPanelTable& operator=(const MemberPanelTable&) = delete;

    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    const std::vector<foundation::Json>& members() const { return members_; }
    // Replaces the rows and reloads the table.
    void setMembers(std::vector<foundation::Json> members);

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView& table, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    const foundation::Json* memberAt(const ui::IndexPath& path) const;

    std::string identifier_;
    double rowHeight_;
    MakeRow makeRow_;
    FillRow fillRow_;
    SelectMember selectMember_;
    std::vector<foundation::Json> members_;
    std::shared_ptr<ui::TableView> table_;
};

// The dimmed area beside or below a panel; a tap on it runs `tapped`, which
// reaches its panel through the panel's handle.
std::shared_ptr<ui::View> makePanelTapArea(std::function<void()> tapped);

// A panel as large as `host` slides from just above it down into view
// (`down`), or from the top back up above it, ease-out over `seconds`.
void slidePanelOverHost(ui::View& panel, const ui::View& host, bool down, double seconds);

}  // namespace chatscreen
