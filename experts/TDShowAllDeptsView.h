#pragma once
// The panel of all top-level departments that drops down over the
// find-expert screen from its right navigation button: two departments to
// a row, the current one in green. Picking one tells the screen, which
// closes the panel and moves the directory's root there; a tap on the dimmed
// area below the list asks the screen to close it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace experts {

// One row of the panel: a department on the left half, maybe one on the right.
class TDShowDeptsCell : public ui::TableViewCell {
  public:
    static constexpr const char* kIdentifier = "TDShowDeptsCellIdentifier";
    TDShowDeptsCell();

    // Entries with `deptid` and `deptname`; no second entry hides the right half.
    void setFirstInfo(const foundation::Json& first, const foundation::Json* second);
    void setName1(const std::optional<std::string>& name1,
                  const std::optional<std::string>& name2);
    void updateLightStatusByFirst(bool firstLight, bool secondLight);
    void tapFirstBtnAction();
    void tapSecondBtnAction();

    std::string currentDeptId;
    std::function<void(const std::string& deptId)> handleDidSelectDeptEvent;

    ui::Button* firstHalf() const { return first_.get(); }
    ui::Button* secondHalf() const { return second_.get(); }
    void layoutSubviews() override;

  private:
    foundation::Json firstInfo_;
    std::optional<foundation::Json> secondInfo_;
    std::shared_ptr<ui::Button> first_;
    std::shared_ptr<ui::Button> second_;
    std::shared_ptr<ui::View> line_;
};

class TDShowAllDeptsView : public ui::View,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 44;
    static constexpr double kSlideSeconds = 0.5;
    // How long after a pick the rows are drawn again with the new current one.
    static constexpr double kRefillDelay = 1;

    TDShowAllDeptsView();

    // Stores the entries and the host, stands just above the host (closed)
    // and fills the list.
    void initWithDataSource(std::vector<foundation::Json> entries, ui::View& supView);
    // Stores the entries and refills the list, leaving the panel where it is.
    void setDataSource_old(std::vector<foundation::Json> entries);
    // Opens a closed panel or closes an open one; false while a slide runs.
    bool showOrHiddenAllDeptsView();
    bool isOpen() const { return frame().y() >= 0; }
    bool isShowingAnimation() const { return isShowingAnimation_; }

    void autoLayoutSubViews();
    void onlyShowContentView();
    void tapBgViewAction();

    const std::string& currentDeptId() const { return currentDeptId_; }
    void setCurrentDeptId(std::string id) { currentDeptId_ = std::move(id); }
    // The entries paired for the rows: one or two each.
    const std::vector<std::vector<foundation::Json>>& newDataSource() const { return rows_; }

    std::function<void(const std::string& deptId)> handleDidSelectDeptEvent;
    std::function<void()> handleHiddenViewEvent;

    ui::TableView* tableView() const { return table_.get(); }
    ui::View* gesView() const { return gesView_.get(); }

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table,
                                                  const ui::IndexPath& path) override;
    double heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;

  private:
    void pair();
    double contentHeight() const { return kRowHeight * static_cast<double>(rows_.size()); }
    ui::Rect hostBounds() const;

    bool isShowingAnimation_ = false;
    std::string currentDeptId_;
    std::vector<foundation::Json> dataSource_;
    std::vector<std::vector<foundation::Json>> rows_;
    ui::View* supView_ = nullptr;
    std::shared_ptr<ui::View> bgView_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> gesView_;
};

}  // namespace experts
